#pragma once
// The parameter control of one colour: a label, the colour square
// (ColorControlSwatch, which opens the colour dialog) and a drop-down button
// whose menu offers the eyedropper, the host's foreground and background
// colours, black, white and the six most recently picked colours
// (ColorHistory, shared by every colour control of the program).
//
// The value travels as the KWColor text form. A pushed value (SetValueWithKey)
// is read as such a text: one that does not parse shows RGB 192, 192, 192,
// components outside their model's ranges are taken at the nearest end; it
// is shown without emitting and without touching the history.
//
// A colour the user chooses is put into the swatch, then reported as
// valueChanged(colour), ValueChanged(key, text) and AddUndoStep(); a colour
// from the dialog or the eyedropper then joins the history. Controls embedded
// in other controls edit no parameter of their own (key 0 or -1): their owner
// listens to valueChanged and shows values with SetColor.
//
// Eyedropper: once chosen from the menu, mouse moves anywhere show the colour
// under the cursor in the swatch (nothing is emitted), presses reach no
// widget, and the next release takes the colour there. Under X11 the pointer
// is grabbed so that any window of the desktop can be picked. Hiding or
// destroying the control ends it without picking and restores the cursor.
//
// UI thread only.

#include "image/core/KWColor.h"
#include "ui/controls/ColorComponents.h"
#include "ui/controls/ParameterControl.h"

#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QRgb>

class QAction;
class QLabel;
class QToolButton;

namespace didora {

class ColorControlSwatch;

class ColorControl : public ParameterControl {
    Q_OBJECT
public:
    /// The host's colours are asked for once, here.
    ColorControl(int key, const QString& label, const QString& toolTip, bool offerEyedropper);
    ~ColorControl() override;

    QVector<int> ParameterKeys() const override;

    /// A copy of the swatch's colour.
    KWColor CurrentColor() const;
    /// Shows `color`; emits nothing, leaves the history.
    void SetColor(const KWColor& color);

    /// Makes a new menu (current host colours and history) and puts it on
    /// the button; the menu button's press does this before the menu opens.
    void BuildMenu();
    /// A 16 x 16 icon: black border, white ring, the colour inside.
    static QIcon MakeColorMenuIcon(const KWColor& color);

    bool EyedropperActive() const { return eyedropperActive; }
    QMenu* Menu() const { return menu; }
    ColorControlSwatch* Swatch() const { return swatch; }
    QToolButton* MenuButton() const { return menuButton; }
    QLabel* Label() const { return label; }
    int Key() const { return key; }

public slots:
    void SetValueWithKey(int in_key, QVariant val) override;
    void SwatchColorPicked(const didora::KWColor& color);
    void EyedropperSelected();
    void ForegroundSelected();
    void BackgroundSelected();
    void WhiteSelected();
    void BlackSelected();
    void ColorHistorySelected();
    void EyeDropperColorSelected(QRgb color);

signals:
    /// The eyedropper picked a screen colour.
    void colorSelected(QRgb color);
    /// The user chose a colour.
    void valueChanged(didora::KWColor color);
    void AddUndoStep();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    /// Steps 1 to 4 of taking a colour: swatch, valueChanged, ValueChanged, undo.
    void TakeColor(const KWColor& color);
    void AddToHistory(const KWColor& color);
    void RefreshHistoryIcons();
    /// Ends the eyedropper: filter, pointer grab and cursor go; the swatch
    /// shows `shown`.
    void StopEyedropper(const KWColor& shown);

    int key;
    QAction* historyActions[6] = {};
    KWColor foregroundColor;
    KWColor backgroundColor;
    KWColor white;
    KWColor black;
    QLabel* label = nullptr;
    ColorControlSwatch* swatch = nullptr;
    QToolButton* menuButton = nullptr;
    QPointer<QMenu> menu; ///< owned; no parent
    bool eyedropperActive = false;
    bool eyedropperOffered = false;
    KWColor colorBeforeEyedropper;
};

} // namespace didora
