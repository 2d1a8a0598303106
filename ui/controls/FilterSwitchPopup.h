#pragma once
// The effect chooser that the effect switch (FilterSwitchControl) opens: a
// popup window with the effects as icons in two columns, "Shape" and
// "Texture" (ShapeEffectCodes and TextureEffectCodes; Squint stands in
// neither, so it is never offered). A click on an icon reports its code
// (FilterModeChanged) and fades the popup out; Texture Noise cannot be
// chosen while the host's current image is CMYK (its icon is greyed when the
// columns are built, and a click on it is ignored, asked again at each
// click).
//
// ShowAt places the popup below its button, or aligned with the button's
// right edge and above it where the screen's available area ends; it fades
// in over 150 ms. Hiding emits FilterModeChanged(-1). While shown the popup
// watches the window that was active at its first showing: moving,
// resizing, dragging over or pressing the title bar of that window hides it
// at once. The popup keeps the time since it was last hidden (or made), so
// that the switch does not reopen it on the very click that closed it.
//
// The style sheet selects the class as "didora--FilterSwitchPopup" and the
// lists by their name "filterSwitchIconList". UI thread only.

#include <QDialog>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

class QListWidget;
class QListWidgetItem;
class QPropertyAnimation;

namespace didora {

/// The codes of the "Shape" column, in order.
const QVector<int>& ShapeEffectCodes();
/// The codes of the "Texture" column, in order.
const QVector<int>& TextureEffectCodes();

/// The translated display name of an effect code ("Unknown" for a code the
/// effect set does not hold) and its 50 x 50 icon
/// ":/icons/filter_icons/<untranslated name without blanks>.png" (null for
/// such a code).
void EffectNameAndIcon(int code, QString& name, QPixmap& icon);

/// True when the host's current image is CMYK, where Texture Noise cannot run.
bool HostImageIsCmyk();

class FilterSwitchPopup : public QDialog {
    Q_OBJECT
public:
    /// Milliseconds on a monotonic clock.
    using Clock = std::function<qint64()>;

    /// A popup window of `parent`, hidden; `iconSize` is the size of the
    /// effect pictures.
    FilterSwitchPopup(QWidget* parent, const QSize& iconSize);
    ~FilterSwitchPopup() override;

    /// Shows the popup next to a button whose corners are the global points
    /// `topLeft` and `bottomRight`: the columns are built at the first call,
    /// the selection is cleared, the popup is placed (Placement) on the
    /// available area of the screen that holds its parent and fades in.
    void ShowAt(const QPoint& topLeft, const QPoint& bottomRight);

    /// Builds the two columns, once (ShowAt does at its first call).
    void BuildColumns();

    /// Where a popup of `size` goes for a button with these corners on an
    /// available screen area `available`: below the button at its left edge;
    /// aligned with the button's right edge where the left edge would let
    /// it reach the area's right edge, unless that crosses the area's left
    /// edge; above the button where below would reach the bottom edge,
    /// unless that crosses the top edge.
    static QPoint Placement(const QRect& available, const QPoint& topLeft, const QPoint& bottomRight,
                            const QSize& size);

    /// Milliseconds since the popup was last hidden or closed (or made).
    qint64 HiddenForMs() const;
    /// False while shown and for 300 ms after hiding: a press then is the one
    /// that closed the popup.
    bool MayOpen() const;
    bool IsShown() const { return visible; }
    /// The two lists, Shape first (empty before the first ShowAt).
    const QVector<QListWidget*>& Lists() const { return lists; }
    QPropertyAnimation* FadeAnimation() const { return fadeAnimation.get(); }
    /// Replaces the clock the hidden time is read from (tests).
    void SetClock(Clock clock);

signals:
    /// The chosen effect code, or -1 when the popup hides.
    void FilterModeChanged(int p_CurrentFilterMode);
    /// Declared for the window; nothing emits it.
    void FilterChanged(int p_NewFilterID);

public slots:
    void OnItemClicked(QListWidgetItem* item);
    void OnShowHideAnimationFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void AddEffectColumn(QWidget* column, const QString& title, const QSize& textSize, const QVector<int>& codes);
    void Fade(double from, double to);
    void RestartHiddenClock();

    bool built = false;
    QSize iconSize;
    QVector<QListWidget*> lists;
    std::shared_ptr<QPropertyAnimation> fadeAnimation;
    bool visible = false;
    Clock clock;
    qint64 hiddenSince = 0;
    bool filterInstalled = false;
};

} // namespace didora
