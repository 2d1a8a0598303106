/*
 * Lets the user choose a colour parameter through a swatch, a menu of fixed and recent colours, or
 * an eyedropper that reads the screen. Each choice ends in TakeColor, which shows the colour and
 * publishes it; SetColor and SetValueWithKey only hand a colour to the swatch. The eyedropper is a
 * mode: EyedropperSelected installs an application-wide event filter, eventFilter follows the
 * pointer, and StopEyedropper undoes it on release, hiding or destruction. The recent colours are
 * shared through ColorHistory, which the constructor acquires and the destructor releases.
 */
#include "ui/controls/ColorControl.h"

#include "ui/controls/ColorControlSwatch.h"
#include "ui/controls/ColorHistory.h"
#include "ui/controls/HostColors.h"
#include "ui/controls/ScreenPixel.h"
#include "ui/controls/UiIcons.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>

namespace didora {

namespace {

KWColor ScreenColor(QRgb rgb)
{
    return KWColor(static_cast<unsigned char>(qRed(rgb)), static_cast<unsigned char>(qGreen(rgb)),
                   static_cast<unsigned char>(qBlue(rgb)));
}

} // namespace

ColorControl::ColorControl(int key_, const QString& labelText, const QString& toolTip, bool offerEyedropper)
    : key(key_), white(255, 255, 255), black(0, 0, 0), eyedropperOffered(offerEyedropper)
{
    // Comes before BuildMenu, which reads the history for its entries.
    ColorHistory::Acquire();
    foregroundColor = HostForegroundColor();
    backgroundColor = HostBackgroundColor();

    setToolTip(toolTip);
    label = new QLabel(labelText);
    swatch = new ColorControlSwatch;
    connect(swatch, &ColorControlSwatch::ColorPicked, this, &ColorControl::SwatchColorPicked);

    menuButton = new QToolButton;
    menuButton->setObjectName(QStringLiteral("colorControlButton"));
    menuButton->setIcon(UiIcon(QStringLiteral("color-picker-menu")));
    BuildMenu();
    menuButton->setPopupMode(QToolButton::InstantPopup);
    menuButton->setStyleSheet(QStringLiteral("QToolButton#colorControlButton {padding-left:9px;padding-right:11px;"
                                             "padding-top:3px;padding-bottom:3px;}"));
    menuButton->installEventFilter(this);

    auto* row = new QHBoxLayout(this);
    row->addWidget(label);
    row->addWidget(swatch);
    row->addWidget(menuButton);
    row->setAlignment(Qt::AlignLeft);
    row->setContentsMargins(0, 0, 0, 0);

    connect(this, &ColorControl::colorSelected, this, &ColorControl::EyeDropperColorSelected);
}

ColorControl::~ColorControl()
{
    // The override cursor belongs to the application and would stay after this widget, so a
    // running eyedropper is ended first. The menu has no parent and setMenu does not take
    // ownership, so it is deleted by hand.
    StopEyedropper(colorBeforeEyedropper);
    delete menu.data();
    ColorHistory::Release();
}

QVector<int> ColorControl::ParameterKeys() const
{
    return QVector<int>{key};
}

KWColor ColorControl::CurrentColor() const
{
    return swatch->Color();
}

void ColorControl::SetColor(const KWColor& color)
{
    swatch->SetColor(color);
}

void ColorControl::SetValueWithKey(int in_key, QVariant val)
{
    if (in_key != key)
        return;
    KWColor color;
    color.FromString(val.toString());
    color.Clamp();
    swatch->SetColor(color);
}

// Draws nested squares: a black one of 16 pixels, a white one of 14 and the colour in 12, so that
// a black or white entry still shows an outline. The inner scope ends the painter before the
// pixmap becomes an icon.
QIcon ColorControl::MakeColorMenuIcon(const KWColor& color)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::black);
    {
        QPainter painter(&pixmap);
        painter.fillRect(pixmap.rect().adjusted(1, 1, -1, -1), Qt::white);
        painter.fillRect(pixmap.rect().adjusted(2, 2, -2, -2), color.ToQColor());
    }
    return QIcon(pixmap);
}

void ColorControl::BuildMenu()
{
    auto* built = new QMenu;
    if (eyedropperOffered) {
        QAction* eyedropper = built->addAction(UiIcon(QStringLiteral("eyedropper")), tr("Eyedropper"), this,
                                               &ColorControl::EyedropperSelected);
        if (ScreenReadsOwnWindowsOnly()) {
            eyedropper->setToolTip(tr("Picks colors from this program's windows only: this desktop lets no "
                                      "program read the screen"));
            built->setToolTipsVisible(true);
        }
    }
    built->addSeparator();
    built->addAction(MakeColorMenuIcon(foregroundColor), tr("Foreground Color"), this,
                     &ColorControl::ForegroundSelected);
    built->addAction(MakeColorMenuIcon(backgroundColor), tr("Background Color"), this,
                     &ColorControl::BackgroundSelected);
    built->addSeparator();
    built->addAction(MakeColorMenuIcon(black), tr("Black"), this, &ColorControl::BlackSelected);
    built->addAction(MakeColorMenuIcon(white), tr("White"), this, &ColorControl::WhiteSelected);
    built->addSeparator();
    for (int i = 0; i < ColorHistory::kSize; ++i) {
        QAction* entry = built->addAction(MakeColorMenuIcon(ColorHistory::Entry(i)), tr("History %1").arg(i), this,
                                          &ColorControl::ColorHistorySelected);
        entry->setData(i);
        historyActions[i] = entry;
    }
    // The button gets the new menu before the old one goes, and the old one is deleted later
    // rather than at once, since events for it may still be under way.
    menuButton->setMenu(built);
    QMenu* replaced = menu.data();
    menu = built;
    if (replaced)
        replaced->deleteLater();
}

// The two value signals differ: valueChanged carries the colour, ValueChanged the key and the
// text. The undo step comes last, once the new value is out.
void ColorControl::TakeColor(const KWColor& color)
{
    swatch->SetColor(color);
    emit valueChanged(color);
    emit ValueChanged(key, QVariant(color.ToString()));
    emit AddUndoStep();
}

void ColorControl::AddToHistory(const KWColor& color)
{
    ColorHistory::Add(color);
    RefreshHistoryIcons();
}

void ColorControl::RefreshHistoryIcons()
{
    for (int i = 0; i < ColorHistory::kSize; ++i) {
        if (historyActions[i])
            historyActions[i]->setIcon(MakeColorMenuIcon(ColorHistory::Entry(i)));
    }
}

// Colours from the swatch and the eyedropper enter the history; those taken from the menu do not.
void ColorControl::SwatchColorPicked(const KWColor& color)
{
    TakeColor(color);
    AddToHistory(color);
}

void ColorControl::EyeDropperColorSelected(QRgb color)
{
    TakeColor(ScreenColor(color));
}

void ColorControl::ForegroundSelected()
{
    TakeColor(foregroundColor);
}

void ColorControl::BackgroundSelected()
{
    TakeColor(backgroundColor);
}

void ColorControl::WhiteSelected()
{
    TakeColor(white);
}

void ColorControl::BlackSelected()
{
    TakeColor(black);
}

void ColorControl::ColorHistorySelected()
{
    const auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    bool ok = false;
    const int index = action->data().toInt(&ok);
    if (ok && index >= 0 && index < ColorHistory::kSize)
        TakeColor(ColorHistory::Entry(index));
}

void ColorControl::EyedropperSelected()
{
    if (eyedropperActive)
        return;
    eyedropperActive = true;
    colorBeforeEyedropper = swatch->Color();
    // Installed on the application so that mouse events for any of its widgets pass through
    // eventFilter first.
    qApp->installEventFilter(this);
    const QCursor cursor = UiCursor(QStringLiteral("eyedropper"), 0, 15);
    QApplication::setOverrideCursor(cursor);
    // Without the pointer, a press on another program's window never comes
    // back to this one.
    if (!ScreenReadsOwnWindowsOnly() && isVisible())
        grabMouse(cursor);
}

void ColorControl::StopEyedropper(const KWColor& shown)
{
    if (!eyedropperActive)
        return;
    // Cleared first, so that a hide event or a second call arriving during the clean-up returns at
    // once.
    eyedropperActive = false;
    qApp->removeEventFilter(this);
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
    QApplication::restoreOverrideCursor();
    swatch->SetColor(shown);
}

void ColorControl::hideEvent(QHideEvent* event)
{
    StopEyedropper(colorBeforeEyedropper);
    ParameterControl::hideEvent(event);
}

bool ColorControl::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // A fresh menu is built on each press, so it shows colours that other controls have added to
    // the shared history. Returning false lets the press go on to the button, which then opens
    // that menu.
    if (watched == menuButton && type == QEvent::MouseButtonPress) {
        BuildMenu();
        return false;
    }
    if (!eyedropperActive)
        return false;
    switch (type) {
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Only a preview: the swatch follows the pointer and nothing is published. A spot that
        // cannot be read keeps the last colour.
        if (const std::optional<QRgb> pixel = ReadScreenPixel(mouse->globalPos()))
            swatch->SetColor(ScreenColor(*pixel));
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const std::optional<QRgb> pixel = ReadScreenPixel(mouse->globalPos());
        // Nowhere to read a colour: the eyedropper ends without one.
        StopEyedropper(pixel ? ScreenColor(*pixel) : colorBeforeEyedropper);
        // The mode is over before the signal goes out, so receivers run without the mouse grab and
        // the filter. colorSelected reaches TakeColor through the constructor's connection, and
        // the history follows after that.
        if (pixel) {
            emit colorSelected(*pixel);
            AddToHistory(ScreenColor(*pixel));
        }
        return true;
    }
    // Swallowed so that the press does not operate the widget under the pointer; the release does
    // the picking.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        return true;
    default:
        return false;
    }
}

} // namespace didora
