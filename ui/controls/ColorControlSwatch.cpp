/*
 * Paints one colour and edits it through a modal dialog. A left press arms the swatch; the next
 * release disarms it and, if it is of the left button, opens the dialog. The result goes into the
 * colour field before ColorPicked is emitted, so a listener that reads Color() finds the new
 * value.
 */
#include "ui/controls/ColorControlSwatch.h"

#include "ui/controls/KWColorDialog.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace didora {

ColorControlSwatch::ColorControlSwatch(QWidget* parent) : QWidget(parent)
{
    setFixedSize(32, 24);
}

ColorControlSwatch::~ColorControlSwatch() = default;

void ColorControlSwatch::SetColor(const KWColor& c)
{
    color = c;
    update();
}

void ColorControlSwatch::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setPen(isEnabled() ? QColor(Qt::black) : QColor(0x99, 0x99, 0x99));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(0, 0, width() - 1, height() - 1);
    // In the 32 x 24 square the fill covers x 2 to 29 and y 2 to 21, one pixel clear of the
    // outline.
    if (isEnabled())
        painter.fillRect(QRect(QPoint(2, 2), QPoint(width() - 3, height() - 3)), color.ToQColor());
}

void ColorControlSwatch::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        pressed = true;
}

void ColorControlSwatch::mouseReleaseEvent(QMouseEvent* event)
{
    const bool open = pressed && event->button() == Qt::LeftButton;
    pressed = false;
    if (open)
        OpenColorDialog();
}

void ColorControlSwatch::OpenColorDialog()
{
    if (dialogOpen)
        return;
    dialogOpen = true;
    // The dialog's nested event loop may see this swatch, or the window that
    // parents the dialog, closed and destroyed.
    QPointer<ColorControlSwatch> self(this);
    QPointer<KWColorDialog> dialog = new KWColorDialog(color, QApplication::activeWindow());
    dialog->exec();
    // A dialog destroyed with its parent window leaves a null pointer and counts as cancelled.
    const bool cancelled = !dialog || dialog->WasCancelled();
    const KWColor result = cancelled ? color : dialog->ResultColor();
    delete dialog.data();
    if (!self)
        return;
    dialogOpen = false;
    color = result;
    if (!cancelled) {
        emit ColorPicked(color);
        update();
    }
}

} // namespace didora
