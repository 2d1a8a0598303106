/*
 * Paints two colours one above the other and tells a click from a drag. A press is remembered with
 * its position; then either a move far enough starts a drag and clears it, or the release is taken
 * as a click. A click only emits colorReverted, while a drop changes currentColor itself before
 * emitting colorDropped.
 */
#include "ui/controls/KWColorShowLabel.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include <cstdlib>

namespace didora {

namespace {

/// The colour a drag carries, invalid when it carries none.
QColor DraggedColor(const QMimeData* mime)
{
    if (!mime || !mime->hasColor())
        return QColor();
    return qvariant_cast<QColor>(mime->colorData());
}

} // namespace

KWColorShowLabel::KWColorShowLabel(const KWColor& initial, QWidget* parent)
    : QFrame(parent), currentColor(initial), startingColor(initial)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setAcceptDrops(true);
}

KWColorShowLabel::~KWColorShowLabel() = default;

void KWColorShowLabel::SetCurrentColor(const KWColor& color)
{
    currentColor = color;
    update();
}

void KWColorShowLabel::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    const QRect content = contentsRect();
    // Both halves get the same height: with 58 content rows, 0 to 28 show the current and 29 to 57
    // the starting colour. mouseReleaseEvent has to use the same split.
    const int half = content.height() / 2;
    QPainter painter(this);
    painter.fillRect(QRect(content.left(), content.top(), content.width(), half), currentColor.ToQColor());
    painter.fillRect(QRect(content.left(), content.top() + half, content.width(), half), startingColor.ToQColor());
}

void KWColorShowLabel::mousePressEvent(QMouseEvent* event)
{
    pressed = true;
    pressX = event->pos().x();
    pressY = event->pos().y();
}

void KWColorShowLabel::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressed)
        return;
    // The sum of the horizontal and vertical distance must exceed Qt's threshold, so a slightly
    // unsteady click does not become a drag.
    const int distance = std::abs(event->pos().x() - pressX) + std::abs(event->pos().y() - pressY);
    if (distance <= QApplication::startDragDistance())
        return;
    auto* mime = new QMimeData;
    mime->setColorData(currentColor.ToQColor());
    QPixmap picture(30, 20);
    picture.fill(currentColor.ToQColor());
    {
        QPainter painter(&picture);
        painter.setPen(Qt::black);
        painter.drawRect(0, 0, 29, 19);
    }
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(picture);
    // exec blocks until the drag ends, so pressed is cleared first; a release that still reaches
    // the widget is then no click.
    pressed = false;
    drag->exec(Qt::CopyAction);
}

void KWColorShowLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (!pressed)
        return;
    pressed = false;
    const QRect content = contentsRect();
    const int half = content.height() / 2;
    const int y = event->pos().y();
    // Only the row of the release counts. The whole KWColor is sent, so a CMYK starting colour
    // returns as CMYK.
    if (y >= content.top() + half && y <= content.top() + 2 * half - 1)
        emit colorReverted(startingColor);
}

void KWColorShowLabel::dragEnterEvent(QDragEnterEvent* event)
{
    if (DraggedColor(event->mimeData()).isValid())
        event->accept();
    else
        event->ignore();
}

void KWColorShowLabel::dragLeaveEvent(QDragLeaveEvent* event)
{
    Q_UNUSED(event);
}

void KWColorShowLabel::dropEvent(QDropEvent* event)
{
    const QColor color = DraggedColor(event->mimeData());
    if (!color.isValid()) {
        event->ignore();
        return;
    }
    currentColor = KWColor(color);
    update();
    emit colorDropped(qRgb(color.red(), color.green(), color.blue()));
    event->accept();
}

} // namespace didora
