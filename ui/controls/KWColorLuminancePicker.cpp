/*
 * Paints a vertical gradient with a pointer and turns mouse rows into values of one colour
 * component. ColorForValue combines a value with the two other components, for newColor and,
 * unless hue dominates, for the gradient. Setters drop the cached picture and paintEvent renders
 * it again. After a change of component the matching values arrive through setCurrentColor, so
 * needCurrentColor has to be connected.
 */
#include "ui/controls/KWColorLuminancePicker.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <qdrawutil.h>

#include <algorithm>
#include <cmath>

namespace didora {

namespace {

/// A component value carried as float, as an int of its range; values that
/// are no number count as 0.
int ComponentInt(float v)
{
    // NaN is the one value unequal to itself. The clamp precedes the cast because casting a float
    // outside int's range is undefined.
    if (!(v == v))
        return 0;
    return static_cast<int>(std::clamp(v, -1.0f, 360.0f));
}

/// A strip value 0..255 as degrees of hue.
int HueDegrees(int v)
{
    // Both ends are reached: 0 gives 0, 128 gives 181 (180.7 rounded) and 255 gives 360.
    return static_cast<int>(std::floor(v * 360.0 / 255.0 + 0.5));
}

} // namespace

KWColorLuminancePicker::KWColorLuminancePicker(QWidget* parent) : QWidget(parent)
{
}

KWColorLuminancePicker::~KWColorLuminancePicker() = default;

int KWColorLuminancePicker::Travel() const
{
    // PickAt and paintEvent divide by this, so a widget of 13 rows or fewer must not give 0.
    return std::max(1, height() - 13);
}

void KWColorLuminancePicker::DropCache()
{
    cachedImage = QPixmap();
}

QColor KWColorLuminancePicker::ColorForValue(int e) const
{
    const int v = dominant == DominantHue ? HueDegrees(e) : e;
    return ColorOfComponents(dominant, v, ComponentInt(first.value), ComponentInt(second.value));
}

QColor KWColorLuminancePicker::CurrentColor() const
{
    return ColorForValue(value);
}

void KWColorLuminancePicker::setDominantColorComponent(int component)
{
    // The component and the ids must be stored before the signal, because a direct connection runs
    // setCurrentColor before emit returns, and that reads them.
    dominant = component;
    SetOtherIds(component, first, second);
    emit needCurrentColor();
    DropCache();
    update();
}

void KWColorLuminancePicker::setDominantValue(int v)
{
    if (v == value)
        return;
    value = std::clamp(v, 0, 255);
    DropCache();
    update();
}

void KWColorLuminancePicker::setNonDominantComponentValues(KWColorComponentValue firstValue,
                                                           KWColorComponentValue secondValue)
{
    first = firstValue;
    second = secondValue;
    DropCache();
    update();
    emit newColor(CurrentColor());
}

void KWColorLuminancePicker::setCurrentColor(const QColor& color)
{
    if (TakeOtherComponents(color, dominant, first, second)) {
        if (dominant == DominantHue) {
            // A grey's hue fraction is -1, which puts the strip at 0.
            value = std::clamp(static_cast<int>(std::floor(color.hsvHueF() * 255.0 + 0.5)), 0, 255);
        } else {
            value = ComponentOf(color, dominant);
        }
    }
    DropCache();
    update();
}

void KWColorLuminancePicker::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    const int w = width();
    const int h = height();
    const int d = Travel();
    const QSize imageSize(w - 11, h - 10);
    if (imageSize.isEmpty())
        return;
    if (cachedImage.size() != imageSize) {
        QImage image(imageSize, QImage::Format_RGB32);
        for (int i = 0; i < imageSize.height(); ++i) {
            // Row 6 gives 255 and the cap holds the rows above it there. At a height of 270, d is
            // 257 and row 134 gives 255 - 32640 / 257 = 128.
            const int e = std::min(255 - (255 * (i - 6)) / d, 255);
            const QColor c =
                dominant == DominantHue ? HsvColor(HueDegrees(std::max(0, e)), 255, 255) : ColorForValue(e);
            const QRgb rgb = c.isValid() ? c.rgb() : qRgb(0, 0, 0);
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(i));
            std::fill(row, row + imageSize.width(), rgb);
        }
        cachedImage = QPixmap::fromImage(image);
    }
    QPainter painter(this);
    painter.drawPixmap(1, 6, cachedImage);
    const QRect panel(QPoint(0, 4), QPoint(w - 10, h - 5));
    qDrawShadePanel(&painter, panel, palette(), true, 1, nullptr);

    // This reverses the formula in PickAt: value 255 puts the tip at row 6, value 0 at row d + 6.
    const int t = (255 - value) * d / 255;
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setBrush(Qt::white);
    painter.drawPolygon(QPolygon(QVector<QPoint>{QPoint(w - 9, t + 6), QPoint(w - 2, t + 13), QPoint(w - 2, t - 1)}));
}

void KWColorLuminancePicker::PickAt(int y)
{
    // 1530 is 255 * 6, so row 6 gives 255. A drag past either end is limited: the cap handles the
    // top, the clamp below handles the bottom.
    const int e = std::min(255 - (255 * y - 1530) / Travel(), 255);
    if (e != value) {
        value = std::clamp(e, 0, 255);
        DropCache();
        update();
    }
    emit newDominantValue(dominant == DominantHue ? HueDegrees(value) : value);
    emit newColor(CurrentColor());
}

void KWColorLuminancePicker::mousePressEvent(QMouseEvent* event)
{
    PickAt(event->pos().y());
}

void KWColorLuminancePicker::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() != Qt::NoButton)
        PickAt(event->pos().y());
}

} // namespace didora
