/*
 * Turns a left press into an immediate jump of the handle and then lets QSlider handle the same
 * press as the start of a drag. Painting is done in separate passes, so that a centre mark can go
 * between groove and handle.
 */
#include "ui/controls/CustomSlider.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>

namespace didora {

CustomSlider::CustomSlider(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent)
{
}

CustomSlider::~CustomSlider() = default;

void CustomSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
        const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
        int spanStart = 0;
        int spanLength = 0;
        int click = 0;
        // Half a handle is taken off each end because the value follows the handle's centre. With
        // a groove from 0 to 99 and a handle 10 wide, the span starts at 5 and is 89 long: a click
        // at 5 gives one end of the range, a click at 94 the other, and clicks further out are
        // held to those ends.
        if (orientation() == Qt::Horizontal) {
            spanStart = groove.left() + handle.width() / 2;
            spanLength = groove.right() - handle.width() / 2 - spanStart;
            click = event->pos().x();
        } else {
            spanStart = groove.top() + handle.height() / 2;
            spanLength = groove.bottom() - handle.height() / 2 - spanStart;
            click = event->pos().y();
        }
        setValue(
            QStyle::sliderValueFromPosition(minimum(), maximum(), click - spanStart, spanLength, option.upsideDown));
        event->accept();
    }
    // The handle is under the pointer now: QSlider starts an ordinary drag.
    QSlider::mousePressEvent(event);
}

void CustomSlider::mouseReleaseEvent(QMouseEvent* event)
{
    // buttons() holds what is still down after this release, so the released button itself is not
    // in it. The signal goes out before QSlider ends its drag.
    if (!(event->buttons() & Qt::LeftButton))
        emit mouseWasReleased();
    QSlider::mouseReleaseEvent(event);
}

void CustomSlider::mouseDoubleClickEvent(QMouseEvent* event)
{
    // QSlider is not called, so the second press does not move the handle; the first press already
    // has.
    Q_UNUSED(event);
    emit doubleClicked();
}

void CustomSlider::wheelEvent(QWheelEvent* event)
{
    // An ignored wheel event goes on to the parent widget.
    event->ignore();
}

void CustomSlider::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_SliderGroove;
    style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
    if (minimum() == -maximum()) {
        const int w = width();
        const int h = height();
        // In the text colour: black on a light palette, light on the dark style.
        painter.setPen(QPen(palette().color(QPalette::WindowText), 1));
        painter.drawLine(w / 2 - 1, 3, w / 2 - 1, h / 2 - 5);
    }
    // Drawn last so that the handle covers the centre mark.
    option.subControls = QStyle::SC_SliderHandle;
    style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
}

} // namespace didora
