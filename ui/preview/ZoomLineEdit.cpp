#include "ui/preview/ZoomLineEdit.h"

#include "ui/controls/SignalBlockScope.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace didora {
namespace {

constexpr double kMinimumZoom = 0.01;
constexpr double kMaximumZoom = 32.0;
constexpr double kMinimumPercent = 1.0;
constexpr double kMaximumPercent = 3200.0;

QString WithoutPercentSigns(const QString& text)
{
    QString copy = text;
    copy.remove(QLatin1Char('%'));
    return copy;
}

/// Characters a cleaned zoom text loses: Latin letters and the punctuation a
/// number never holds. Digits, '.', blanks and other characters stay.
bool IsRefusedCharacter(QChar c)
{
    static const QString kPunctuation =
        QStringLiteral("!#$%&()+,/:;=?[]^{}~-@`*_|<>'\"\\") + QChar(0x0097) + QChar(0x00AB) + QChar(0x00BB);
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || kPunctuation.contains(c);
}

/// A text that is one decimal number as a whole (sign, digits with at most
/// one point, exponent, surrounding blanks), whether or not it is
/// representable as a double.
bool IsNumberShaped(const QString& text)
{
    static const QRegularExpression kNumber(
        QStringLiteral("^\\s*[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?\\s*$"));
    return kNumber.match(text).hasMatch();
}

} // namespace

QString FormatZoomPercent(double zoom)
{
    const double percent = zoom * 100.0;
    const QString text = QStringLiteral("%1%").arg(percent, 0, 'f', 1);
    if (text.endsWith(QLatin1String(".0%")))
        return QStringLiteral("%1%").arg(std::floor(percent + 0.5), 0, 'f', 0);
    return text;
}

bool IsValidZoomText(const QString& text)
{
    bool ok = false;
    double value = WithoutPercentSigns(text).toDouble(&ok);
    if (!ok)
        value = 0.0;
    return value >= kMinimumPercent && value <= kMaximumPercent;
}

double ParseZoomText(const QString& text, double fallback)
{
    bool ok = false;
    const double value = WithoutPercentSigns(text).toDouble(&ok);
    // toDouble reads "nan" and "inf" as numbers; neither is a zoom.
    if (!ok || !std::isfinite(value))
        return fallback;
    return std::clamp(value / 100.0, kMinimumZoom, kMaximumZoom);
}

QString SanitizeZoomText(const QString& text, double fallback)
{
    if (IsValidZoomText(text))
        return text;
    const QString number = WithoutPercentSigns(text);
    // A whole number is taken as it stands: cleaning "1e309" of its letter
    // would turn an unreadable number into 1309 percent.
    if (IsNumberShaped(number))
        return FormatZoomPercent(ParseZoomText(number, fallback));
    QString cleaned;
    cleaned.reserve(text.size());
    for (QChar c : text) {
        if (!IsRefusedCharacter(c))
            cleaned.append(c);
    }
    return FormatZoomPercent(ParseZoomText(cleaned, fallback));
}

ZoomLineEdit::ZoomLineEdit(QWidget* parent) : QLineEdit(parent)
{
    for (int key :
         {int(Qt::Key_Escape), int(Qt::Key_Backspace), int(Qt::Key_Return), int(Qt::Key_Enter), int(Qt::Key_Delete),
          int(Qt::Key_Left), int(Qt::Key_Up), int(Qt::Key_Right), int(Qt::Key_Down), int(Qt::Key_Period)})
        AllowedKeys.insert(static_cast<quint16>(key & 0xffff));
}

bool ZoomLineEdit::IsAllowedKey(int key) const
{
    return AllowedKeys.contains(static_cast<quint16>(key & 0xffff));
}

void ZoomLineEdit::setText(const QString& newText)
{
    QLineEdit::setText(SanitizeZoomText(newText, zoom));
}

void ZoomLineEdit::paste()
{
    QLineEdit::paste();
    QLineEdit::setText(SanitizeZoomText(text(), zoom));
}

void ZoomLineEdit::newZoomValue(double newZoom)
{
    SignalBlockScope fieldBlock(this);
    SignalBlockScope comboBlock(qobject_cast<QComboBox*>(parentWidget()));
    zoom = newZoom;
    SelectZoomInCombo(newZoom);
}

void ZoomLineEdit::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const auto swallow = [event] { event->accept(); };

    // Undo and redo belong to the window: the event goes on from the combo
    // box's parent as an unaccepted key event would.
    if (!event->isAutoRepeat() && (event->modifiers() & Qt::ControlModifier) &&
        (key == Qt::Key_Z || key == Qt::Key_Y)) {
        QWidget* combo = parentWidget();
        if (QWidget* target = combo ? combo->parentWidget() : nullptr) {
            QKeyEvent forwarded(event->type(), key, event->modifiers(), event->text(), event->isAutoRepeat(),
                                event->count());
            QCoreApplication::sendEvent(target, &forwarded);
        }
        swallow();
        return;
    }
    // Return and Enter apply the typed zoom as leaving the field does; the
    // field keeps the focus and the key goes no further.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        CommitTypedZoom();
        selectAll();
        swallow();
        return;
    }
    // The text control's own paste would bypass the cleaning.
    if (event->matches(QKeySequence::Paste)) {
        paste();
        swallow();
        return;
    }
    if (event->text().isEmpty()) {
        QLineEdit::keyPressEvent(event);
        return;
    }

    const QChar ch = event->text().at(0);
    const bool digit = (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) || (ch.unicode() > 127 && ch.isNumber());
    if (!digit && !IsAllowedKey(key))
        return swallow();
    if (ch == QLatin1Char('.') && text().contains(QLatin1Char('.')))
        return swallow();

    if (!text().contains(QLatin1Char('%'))) {
        SignalBlockScope block(this);
        setText(text() + QLatin1Char('%'));
        setCursorPosition(text().length() - 1);
    } else {
        if (!hasSelectedText()) {
            if (cursorPosition() == text().length()) {
                if (key != Qt::Key_Backspace)
                    return swallow();
                setCursorPosition(text().length() - 1);
            }
        } else if (selectedText().endsWith(QLatin1Char('%'))) {
            setSelection(selectionStart(), selectedText().length() - 1);
        }
        if (cursorPosition() == text().length() - 1 && key == Qt::Key_Delete && !hasSelectedText())
            return swallow();
    }

    // A typed digit is checked as if it stood at the end of the text.
    if (!hasSelectedText() && !IsAllowedKey(key) && !IsValidZoomText(text() + event->text()))
        return swallow();
    QLineEdit::keyPressEvent(event);
}

void ZoomLineEdit::focusOutEvent(QFocusEvent* event)
{
    CommitTypedZoom();
    QLineEdit::focusOutEvent(event);
}

void ZoomLineEdit::CommitTypedZoom()
{
    zoom = ParseZoomText(text(), zoom);
    SelectZoomInCombo(zoom);
}

void ZoomLineEdit::SelectZoomInCombo(double z)
{
    auto* combo = qobject_cast<QComboBox*>(parentWidget());
    if (!combo) {
        customItemIndex = -1;
        customItemZoom = 0.0;
        return;
    }
    const int existing = combo->findData(z);
    if (existing >= 0) {
        combo->setCurrentIndex(existing);
        return;
    }

    int place = combo->count();
    for (int i = 0; i < combo->count(); ++i) {
        if (!(combo->itemData(i).toDouble() < z)) {
            place = i;
            break;
        }
    }
    combo->insertItem(place, FormatZoomPercent(z), z);
    combo->setCurrentIndex(place);
    if (customItemIndex != -1) {
        const int previous = combo->findData(customItemZoom);
        if (previous >= 0 && previous != place) {
            combo->removeItem(previous);
            if (previous < place)
                --place;
        }
    }
    customItemIndex = place;
    customItemZoom = z;
}

} // namespace didora
