#pragma once
// The editable text of the effect dialog's zoom combo box: shows the preview's
// zoom as a percentage ("50%", "66.7%") and lets the user type another one,
// held to a number of 1 to 3200 percent with at most one decimal point and a
// trailing "%". Keys are filtered as they are typed, pasted text is cleaned,
// and on Return or Enter and on losing the keyboard focus the typed zoom is
// committed to the combo box: the item carrying that zoom becomes current,
// or a custom item is inserted for it (at most one custom item exists at a
// time). The owner turns
// the combo box's current item into the preview's zoom; a zoom set elsewhere
// comes in through newZoomValue and is shown without being reported back.
//
// The field's parent must be a QComboBox (QComboBox::setLineEdit makes it so)
// whose items carry their zoom factor as a double under Qt::UserRole, in
// ascending order; the box should not insert typed texts itself
// (QComboBox::NoInsert). With another parent the field still filters and
// formats its text but commits nothing.
//
// Control+Z and Control+Y typed in the field go to the combo box's parent as
// unaccepted key events do (the window's undo and redo), never to the field's
// own text undo. UI thread only.

#include <QLineEdit>
#include <QSet>
#include <QString>

namespace didora {

/// The text of a zoom factor: z x 100 with one decimal and "%", the decimal
/// left out when it is 0 ("100%", "66.7%", "8.3%", "3200%").
QString FormatZoomPercent(double zoom);

/// Whether `text` without its '%' characters reads (C locale, surrounding
/// blanks and exponents allowed) as a number from 1 to 3200 inclusive.
bool IsValidZoomText(const QString& text);

/// The zoom factor `text` asks for: its number without '%' divided by 100
/// and clamped to 0.01..32; `fallback` when the text is not a finite number.
double ParseZoomText(const QString& text, double fallback);

/// `text` unchanged when IsValidZoomText holds; otherwise the
/// FormatZoomPercent text of what it asks for. A text that is a number as a
/// whole is read as that number (one too large or too small to represent
/// gives `fallback`); any other text is first cleared of letters and
/// punctuation other than '.', so "abc 250 %" asks for 250 percent.
QString SanitizeZoomText(const QString& text, double fallback);

class ZoomLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit ZoomLineEdit(QWidget* parent = nullptr);

    /// The zoom factor last shown or committed (1.0 at start).
    double Zoom() const { return zoom; }
    /// Combo box index of the custom item this field inserted; -1 when none.
    int CustomItemIndex() const { return customItemIndex; }

signals:
    /// Declared for the owner's wiring to the view's setZoomLevel; the field
    /// itself reports a typed zoom through the combo box's current item.
    void NewZoomLevelTypedIn(double zoom);

public slots:
    /// Shows the SanitizeZoomText form of the text.
    void setText(const QString& newText);
    /// Pastes as QLineEdit does, then replaces the whole text by its
    /// SanitizeZoomText form.
    void paste();
    /// Shows a zoom set elsewhere: remembers it (unclamped) and makes the
    /// combo box's matching item current, all without signals.
    void newZoomValue(double newZoom);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    /// Reads the typed zoom (the last one when it cannot be read) and
    /// commits it to the combo box.
    void CommitTypedZoom();
    /// Makes the combo box item of `z` current, inserting a custom item for
    /// it (and dropping the previous custom item) when none carries it.
    void SelectZoomInCombo(double z);
    bool IsAllowedKey(int key) const;

    double zoom = 1.0;
    /// Low 16 bits of the Qt key codes whose text may be typed although it is
    /// not a digit.
    QSet<quint16> AllowedKeys;
    int customItemIndex = -1;
    double customItemZoom = 0.0;
};

} // namespace didora
