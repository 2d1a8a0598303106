/*
 * Renders a gradient of two colour components and lets the mouse move a ring over it. AcrossValue
 * and DownValue turn pixels into component values, both for rendering and for PickAt; paintEvent
 * does the reverse to place the ring. The picture does not depend on the ring's pair, but a change
 * of the dominant component or its value must end in DropCache. A pick is reported as a pair of
 * components, without a colour.
 */
#include "ui/controls/KWColorPicker.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace didora {

KWColorPicker::KWColorPicker(QWidget* parent) : QFrame(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

KWColorPicker::~KWColorPicker() = default;

QSize KWColorPicker::sizeHint() const
{
    const int side = 260 + 2 * frameWidth();
    return QSize(side, side);
}

bool KWColorPicker::HueAcross() const
{
    return dominant == DominantSaturation || dominant == DominantBrightness;
}

int KWColorPicker::AcrossValue(int x, int width) const
{
    // A field one pixel wide has the start of the range only.
    const int span = std::max(1, width - 1);
    // Integer division rounds down, and both edges are reached: at a width of 260 the span is 259,
    // so for hue x = 129 gives 179 and x = 259 gives 360.
    return x * (HueAcross() ? 360 : 255) / span;
}

int KWColorPicker::DownValue(int y, int height) const
{
    // Row 0 gives 255 and the last row 0; at a height of 260, row 129 gives 255 - 127 = 128.
    return 255 - y * 255 / std::max(1, height - 1);
}

void KWColorPicker::DropCache()
{
    cachedImage = QPixmap();
}

void KWColorPicker::setDominantColorComponent(int component)
{
    dominant = component;
    SetOtherIds(component, first, second);
    // The cache is not dropped here: the answer to this signal comes through setCurrentColor,
    // which drops it and repaints. Without that connection the old gradient would stay.
    emit needCurrentColor();
}

void KWColorPicker::setDominantValue(int value)
{
    dominantValue = value;
    DropCache();
    update();
}

void KWColorPicker::setCurrentColor(const QColor& color)
{
    if (TakeOtherComponents(color, dominant, first, second))
        dominantValue = ComponentOf(color, dominant);
    DropCache();
    update();
}

void KWColorPicker::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    DropCache();
    update();
}

void KWColorPicker::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event); // the frame
    const QRect content = contentsRect();
    const int w = content.width();
    const int h = content.height();
    if (w <= 0 || h <= 0)
        return;
    if (cachedImage.size() != QSize(w, h)) {
        QImage image(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            const int down = DownValue(y, h);
            for (int x = 0; x < w; ++x) {
                const QColor c = ColorOfComponents(dominant, dominantValue, AcrossValue(x, w), down);
                row[x] = c.isValid() ? c.rgb() : qRgb(0, 0, 0);
            }
        }
        cachedImage = QPixmap::fromImage(image);
    }
    QPainter painter(this);
    painter.drawPixmap(content.topLeft(), cachedImage);

    int mx = 0;
    int my = 0;
    int firstId = 0;
    int secondId = 0;
    if (OtherComponents(dominant, firstId, secondId)) {
        // The reverse of AcrossValue and DownValue: with w = 260, hue 180 gives 129.5, cut to 129
        // by the cast. NaN is replaced first, because clamp would pass it on and its cast to int
        // is undefined.
        const double across = (w - 1) * static_cast<double>(first.value) / (HueAcross() ? 360.0 : 255.0);
        const double down = (h - 1) * (255.0 - static_cast<double>(second.value)) / 255.0;
        // The values come from the field itself or from a colour; kept on
        // the field all the same before they become pixel positions.
        mx = static_cast<int>(std::clamp(std::isnan(across) ? 0.0 : across, -1.0, static_cast<double>(w)));
        my = static_cast<int>(std::clamp(std::isnan(down) ? 0.0 : down, -1.0, static_cast<double>(h)));
    }
    const QPointF centre = QPointF(content.topLeft()) + QPointF(mx, my);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // Black outside white keeps the ring visible on light and dark colours.
    painter.setPen(Qt::black);
    painter.drawEllipse(QRectF(centre.x() - 7.0, centre.y() - 7.0, 14.0, 14.0));
    painter.setPen(Qt::white);
    painter.drawEllipse(QRectF(centre.x() - 6.0, centre.y() - 6.0, 12.0, 12.0));
}

void KWColorPicker::PickAt(const QPoint& widgetPosition)
{
    const QRect content = contentsRect();
    const int w = content.width();
    const int h = content.height();
    // An empty area must return here, since std::clamp requires an upper bound no lower than its
    // lower bound of 0.
    if (w <= 0 || h <= 0)
        return;
    const QPoint p = widgetPosition - content.topLeft();
    const int x = std::clamp(p.x(), 0, w - 1);
    const int y = std::clamp(p.y(), 0, h - 1);
    const float across = static_cast<float>(AcrossValue(x, w));
    const float down = static_cast<float>(DownValue(y, h));
    if (across != first.value || down != second.value) {
        first.value = across;
        second.value = down;
        update();
    }
    emit newNonDominantValues(first, second);
}

void KWColorPicker::mousePressEvent(QMouseEvent* event)
{
    PickAt(event->pos());
}

void KWColorPicker::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() != Qt::NoButton)
        PickAt(event->pos());
}

} // namespace didora
