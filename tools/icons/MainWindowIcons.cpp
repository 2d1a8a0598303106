// Icons of the effect dialog's main window: the preview tools (hand, zoom,
// adjustment) in their normal, hovered and selected forms, the zoom steps,
// the five split views, the sharing and help buttons, the arrows of the
// collapsible panes, the batch buttons, the search field's magnifier and
// clear mark, and the picture a strip item shows until its thumbnail exists.

#include "tools/icons/IconCatalogue.h"

#include <QPainterPath>
#include <QPolygonF>

namespace {

using didora::icons::IconInk;

/// Hovered buttons draw in white, selected tools in the accent blue.
QColor HoverInk()
{
    return QColor(0xff, 0xff, 0xff);
}
QColor SelectedInk()
{
    return QColor(0x7c, 0xc4, 0xff);
}

QPen RoundPen(const QColor& colour, double width)
{
    QPen pen(colour, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

/// An open hand seen from its palm: four fingers, a thumb and the palm.
void Hand(QPainter& p, const QColor& ink)
{
    p.setPen(RoundPen(ink, 1.6));
    p.setBrush(Qt::NoBrush);
    QPainterPath hand;
    hand.moveTo(7.5, 13.5);
    hand.lineTo(7.5, 6.5);
    hand.arcTo(QRectF(7.5, 4.5, 3, 3), 180, -180);
    hand.lineTo(10.5, 11.5);
    hand.moveTo(10.5, 11);
    hand.lineTo(10.5, 4.5);
    hand.arcTo(QRectF(10.5, 3, 3, 3), 180, -180);
    hand.lineTo(13.5, 11);
    hand.moveTo(13.5, 11);
    hand.lineTo(13.5, 5.5);
    hand.arcTo(QRectF(13.5, 4, 3, 3), 180, -180);
    hand.lineTo(16.5, 11.5);
    hand.moveTo(16.5, 11.5);
    hand.lineTo(16.5, 8);
    hand.arcTo(QRectF(16.5, 6.5, 3, 3), 180, -180);
    hand.lineTo(19.5, 15);
    hand.cubicTo(19.5, 19, 17, 21.5, 13.5, 21.5);
    hand.cubicTo(10.5, 21.5, 9, 20, 7.5, 17.5);
    hand.lineTo(4.5, 13);
    hand.cubicTo(3.8, 11.8, 5.6, 10.8, 6.5, 12);
    hand.lineTo(7.5, 13.5);
    p.drawPath(hand);
}

/// A magnifying glass; `mark` 0 none, 1 plus, 2 minus.
void Glass(QPainter& p, const QColor& ink, int mark)
{
    const QPointF centre(10, 10);
    p.setBrush(Qt::NoBrush);
    p.setPen(RoundPen(ink, 2.0));
    p.drawEllipse(centre, 6, 6);
    p.setPen(RoundPen(ink, 3.2));
    p.drawLine(QPointF(14.6, 14.6), QPointF(20.5, 20.5));
    p.setPen(RoundPen(ink, 1.8));
    if (mark >= 1)
        p.drawLine(QPointF(7, 10), QPointF(13, 10));
    if (mark == 1)
        p.drawLine(QPointF(10, 7), QPointF(10, 13));
}
void ZoomTool(QPainter& p, const QColor& ink)
{
    Glass(p, ink, 0);
}
void ZoomIn(QPainter& p, const QColor& ink)
{
    Glass(p, ink, 1);
}
void ZoomOut(QPainter& p, const QColor& ink)
{
    Glass(p, ink, 2);
}

/// The adjustment tool: a round handle on a cross of guide lines.
void Adjust(QPainter& p, const QColor& ink)
{
    p.setPen(RoundPen(ink, 1.4));
    p.drawLine(QPointF(3, 12), QPointF(8, 12));
    p.drawLine(QPointF(16, 12), QPointF(21, 12));
    p.drawLine(QPointF(12, 3), QPointF(12, 8));
    p.drawLine(QPointF(12, 16), QPointF(12, 21));
    p.setPen(RoundPen(ink, 1.8));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(12, 12), 4, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(QPointF(12, 12), 1.6, 1.6);
}

/// A picture frame split into before (hatched) and after (plain) halves;
/// `side` 0 none, 1 before on top, 2 left, 3 bottom, 4 right.
void Split(QPainter& p, int side)
{
    const QRectF frame(3.5, 5.5, 17, 13);
    p.setPen(RoundPen(IconInk(), 1.2));
    p.setBrush(QColor(0x8a, 0xa8, 0xc8));
    p.drawRect(frame);
    if (side == 0)
        return;
    QRectF before = frame;
    switch (side) {
    case 1:
        before.setBottom(frame.center().y());
        break;
    case 2:
        before.setRight(frame.center().x());
        break;
    case 3:
        before.setTop(frame.center().y());
        break;
    default:
        before.setLeft(frame.center().x());
        break;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x5a, 0x5a, 0x5a));
    p.drawRect(before.adjusted(0.6, 0.6, -0.6, -0.6));
    p.setPen(RoundPen(IconInk(), 1.0));
    if (side == 1 || side == 3)
        p.drawLine(QPointF(frame.left(), frame.center().y()), QPointF(frame.right(), frame.center().y()));
    else
        p.drawLine(QPointF(frame.center().x(), frame.top()), QPointF(frame.center().x(), frame.bottom()));
}

/// Two dots side by side, the sharing service's mark.
void TwoDots(QPainter& p, bool active)
{
    p.setPen(Qt::NoPen);
    p.setBrush(active ? QColor(0x00, 0x63, 0xdc) : IconInk());
    p.drawEllipse(QPointF(7.5, 12), 4.5, 4.5);
    p.setBrush(active ? QColor(0xff, 0x00, 0x84) : IconInk().darker(130));
    p.drawEllipse(QPointF(16.5, 12), 4.5, 4.5);
}

/// A question mark made of strokes (the generator has no fonts).
void QuestionMark(QPainter& p, const QRectF& box, const QColor& ink, double width)
{
    p.setPen(RoundPen(ink, width));
    p.setBrush(Qt::NoBrush);
    const double w = box.width();
    const double h = box.height();
    QPainterPath mark;
    mark.moveTo(box.left() + w * 0.30, box.top() + h * 0.32);
    mark.cubicTo(box.left() + w * 0.30, box.top() + h * 0.12, box.left() + w * 0.70, box.top() + h * 0.12,
                 box.left() + w * 0.70, box.top() + h * 0.32);
    mark.cubicTo(box.left() + w * 0.70, box.top() + h * 0.47, box.left() + w * 0.50, box.top() + h * 0.50,
                 box.left() + w * 0.50, box.top() + h * 0.64);
    p.drawPath(mark);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(QPointF(box.left() + w * 0.5, box.top() + h * 0.82), width * 0.65, width * 0.65);
}

void Help(QPainter& p, const QColor& ink)
{
    p.setPen(RoundPen(ink, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(12, 12), 9, 9);
    QuestionMark(p, QRectF(6, 5, 12, 14), ink, 2.0);
}

/// A filled arrow head pointing along `direction` (0 left, 1 right, 2 up,
/// 3 down) in a 10 x 10 icon.
void PaneArrow(QPainter& p, int direction, const QColor& ink)
{
    QPolygonF head;
    switch (direction) {
    case 0:
        head << QPointF(2.5, 5) << QPointF(7.5, 1.5) << QPointF(7.5, 8.5);
        break;
    case 1:
        head << QPointF(7.5, 5) << QPointF(2.5, 1.5) << QPointF(2.5, 8.5);
        break;
    case 2:
        head << QPointF(5, 2.5) << QPointF(1.5, 7.5) << QPointF(8.5, 7.5);
        break;
    default:
        head << QPointF(5, 7.5) << QPointF(1.5, 2.5) << QPointF(8.5, 2.5);
        break;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPolygon(head);
}

/// A batch button's arrow (16 x 16): `right` or left.
void BatchArrow(QPainter& p, bool right)
{
    p.setPen(RoundPen(IconInk(), 2.2));
    p.setBrush(Qt::NoBrush);
    QPolygonF chevron;
    if (right)
        chevron << QPointF(5.5, 3) << QPointF(11, 8) << QPointF(5.5, 13);
    else
        chevron << QPointF(10.5, 3) << QPointF(5, 8) << QPointF(10.5, 13);
    p.drawPolyline(chevron);
}

} // namespace

/// The 24-pixel button icon `name` drawn by `draw(p, ink)` in the plain ink,
/// and as "<name>-active" in the hover ink.
#define MAIN_WINDOW_BUTTON_ICON(id, name, draw)                                                                        \
    DIDORA_ICON(id, name, 24, 24)                                                                                      \
    {                                                                                                                  \
        draw(p, IconInk());                                                                                            \
    }                                                                                                                  \
    DIDORA_ICON(id##_active, name "-active", 24, 24)                                                                   \
    {                                                                                                                  \
        draw(p, HoverInk());                                                                                           \
    }
/// A preview tool's icon: the button icon and, as "<name>-activated", the
/// chosen tool in the selected ink.
#define MAIN_WINDOW_TOOL_ICON(id, name, draw)                                                                          \
    MAIN_WINDOW_BUTTON_ICON(id, name, draw)                                                                            \
    DIDORA_ICON(id##_activated, name "-activated", 24, 24)                                                             \
    {                                                                                                                  \
        draw(p, SelectedInk());                                                                                        \
    }

MAIN_WINDOW_TOOL_ICON(hand_24, "hand-24", Hand)
MAIN_WINDOW_TOOL_ICON(zoom_tool_24, "zoom-tool-24", ZoomTool)
MAIN_WINDOW_TOOL_ICON(inpreview_24, "inpreview-24", Adjust)
MAIN_WINDOW_BUTTON_ICON(zoom_in_24, "zoom-in-24", ZoomIn)
MAIN_WINDOW_BUTTON_ICON(zoom_out_24, "zoom-out-24", ZoomOut)

DIDORA_ICON(split_none_24, "split-none-24", 24, 24)
{
    Split(p, 0);
}
DIDORA_ICON(split_top_24, "split-top-24", 24, 24)
{
    Split(p, 1);
}
DIDORA_ICON(split_left_24, "split-left-24", 24, 24)
{
    Split(p, 2);
}
DIDORA_ICON(split_bottom_24, "split-bottom-24", 24, 24)
{
    Split(p, 3);
}
DIDORA_ICON(split_right_24, "split-right-24", 24, 24)
{
    Split(p, 4);
}

DIDORA_ICON(flickr_24, "flickr-24", 24, 24)
{
    TwoDots(p, false);
}
DIDORA_ICON(flickr_24_active, "flickr-24-active", 24, 24)
{
    TwoDots(p, true);
}
MAIN_WINDOW_BUTTON_ICON(help_24, "help-24", Help)

/// The arrow of a collapsible pane pointing `direction` (0 left, 1 right,
/// 2 up, 3 down), and as "<name>-hover" in the hover ink.
#define PANE_ARROW_ICONS(id, name, direction)                                                                          \
    DIDORA_ICON(id, name, 10, 10)                                                                                      \
    {                                                                                                                  \
        PaneArrow(p, direction, IconInk());                                                                            \
    }                                                                                                                  \
    DIDORA_ICON(id##_hover, name "-hover", 10, 10)                                                                     \
    {                                                                                                                  \
        PaneArrow(p, direction, HoverInk());                                                                           \
    }

PANE_ARROW_ICONS(pane_arrow_left, "pane-arrow-left", 0)
PANE_ARROW_ICONS(pane_arrow_right, "pane-arrow-right", 1)
PANE_ARROW_ICONS(pane_arrow_up, "pane-arrow-up", 2)
PANE_ARROW_ICONS(pane_arrow_down, "pane-arrow-down", 3)

DIDORA_ICON(batch_next, "batch-next", 16, 16)
{
    BatchArrow(p, true);
}
DIDORA_ICON(batch_previous, "batch-previous", 16, 16)
{
    BatchArrow(p, false);
}
DIDORA_ICON(batch_select_all, "batch-select-all", 16, 16)
{
    p.setPen(RoundPen(IconInk(), 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(2.5, 2.5, 7, 7));
    p.drawRect(QRectF(6.5, 6.5, 7, 7));
    p.setBrush(IconInk());
    p.drawRect(QRectF(6.5, 6.5, 3, 3));
}

DIDORA_ICON(search, "search", 14, 14)
{
    p.setPen(RoundPen(QColor(0x70, 0x70, 0x70), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(5.8, 5.8), 3.8, 3.8);
    p.setPen(RoundPen(QColor(0x70, 0x70, 0x70), 2.0));
    p.drawLine(QPointF(8.8, 8.8), QPointF(12.3, 12.3));
}

DIDORA_ICON(clear, "clear", 14, 14)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x88, 0x88, 0x88));
    p.drawEllipse(QRectF(1, 1, 12, 12));
    p.setPen(RoundPen(Qt::white, 1.6));
    p.drawLine(QPointF(4.6, 4.6), QPointF(9.4, 9.4));
    p.drawLine(QPointF(9.4, 4.6), QPointF(4.6, 9.4));
}

DIDORA_ICON(question, "question", 64, 64)
{
    p.setPen(RoundPen(QColor(0x9a, 0x9a, 0x9a), 2.0));
    p.setBrush(QColor(0xe4, 0xe4, 0xe4));
    p.drawRoundedRect(QRectF(4, 4, 56, 56), 6, 6);
    QuestionMark(p, QRectF(18, 12, 28, 40), QColor(0x80, 0x80, 0x80), 5.0);
}
