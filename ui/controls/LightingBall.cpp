/*
 * Draws a shaded ball lit by the current lighting model and turns mouse positions on it into a
 * light direction and inclination. A press or drag goes to LightFromPoint, which emits
 * lightChanged, stores the two angles and asks for a repaint; a release emits lightChangingDidEnd.
 * SetState replaces the whole model without a signal. Each paint renders the ball afresh from that
 * model.
 */
#include "ui/controls/LightingBall.h"

#include "engines/LightSource.h"
#include "surfaces/SurfaceShading.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace didora {

namespace {

constexpr double kTwoPi = 6.283185308;
constexpr double kDegreesPerRadian = 57.29577951;

/// 128 moved toward 200 by `factor`, the step truncated.
unsigned char BaseGrey(double factor)
{
    // The enabled ball's 0.2 gives 128 + 14 = 142, the disabled one's 0.75 gives 128 + 54 = 182.
    return static_cast<unsigned char>(128 + static_cast<int>((200 - 128) * factor));
}

} // namespace

LightingBall::LightingBall(QWidget* parent) : QWidget(parent)
{
    setFixedSize(60, 60);
}

LightingBall::~LightingBall() = default;

void LightingBall::SetState(const LightingModel& model)
{
    state = model;
    update();
}

void LightingBall::LightFromPoint(const QPointF& point)
{
    const double cx = (width() - 1) / 2.0;
    const double cy = (height() - 1) / 2.0;
    const double radius = width() / 2.0;
    const double dx = point.x() - cx;
    const double dy = point.y() - cy;
    const double r = std::sqrt(dx * dx + dy * dy);
    // The sphere's height over the point as a share of the radius: 1 at the centre, 0 from the rim
    // outwards, so a drag may leave the ball.
    const double q = r < radius ? std::sqrt(radius * radius - r * r) / radius : 0.0;

    double t = 0.0;
    if (!(r < 1e-5)) // also a point that is no number
        t = std::acos(std::clamp(dx / r, -1.0, 1.0));
    // acos covers only half a turn, and y grows downwards: straight above the centre is 90
    // degrees, straight below it 360 - 90 = 270.
    double direction = (point.y() > cy ? kTwoPi - t : t) * kDegreesPerRadian;
    // atan of +inf at the very centre is a right angle.
    double inclination = std::atan(25.0 * q / r) * kDegreesPerRadian;
    if (!std::isfinite(direction))
        direction = 0.0;
    // Written as a negation so that a result that is no number also ends at the minimum.
    if (!(inclination >= minimumInclination))
        inclination = minimumInclination;
    else
        inclination = std::min(inclination, maximumInclination);

    // Emitted before the state changes. If a directly connected slot answers with SetState, the
    // two angles are then set over that model and its other fields stay.
    emit lightChanged(direction, inclination);
    state.direction = direction;
    state.inclination = inclination;
    update();
}

void LightingBall::mousePressEvent(QMouseEvent* event)
{
    LightFromPoint(event->localPos());
}

void LightingBall::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() != Qt::NoButton)
        LightFromPoint(QPointF(event->pos()));
}

void LightingBall::mouseReleaseEvent(QMouseEvent* event)
{
    Q_UNUSED(event);
    emit lightChangingDidEnd();
}

QImage LightingBall::RenderBall() const
{
    const int w = width();
    const int h = height();
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    // Pixels outside the circle are skipped below and keep this transparency.
    image.fill(Qt::transparent);

    const bool enabled = isEnabled();
    const unsigned char grey = BaseGrey(enabled ? 0.2 : 0.75);
    const PixelFormat format(ColorModelRGB, 3, true);
    const LightSource<double> light(state, format);
    const double cx = (w - 1) / 2.0;
    const double cy = (h - 1) / 2.0;
    const double radius = w / 2.0;

    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const double dx = x - cx;
            const double dy = y - cy;
            const double r = std::sqrt(dx * dx + dy * dy);
            if (r > radius)
                continue;
            Pixel<unsigned char> pixel(format);
            pixel.SetColorSamples(grey);
            *pixel.AlphaSample() = 255;
            // The skip above keeps the root's argument from going negative. The slope of this
            // height is (-dx / z, -dy / z), which the shading takes as the surface gradient.
            const double z = std::sqrt(radius * radius - r * r);
            // The rim itself (z = 0) has no finite gradient: it keeps the base.
            if (enabled && z > 0.0)
                LightPlaneShade(pixel, Vector2<double>(-dx / z, -dy / z), light);
            int alpha = 255;
            // The outer 1.5 pixels fade out to smooth the edge: 0.75 inside the rim, alpha is 127.
            if (r > radius - 1.5)
                alpha = static_cast<int>(255.0 * std::clamp((radius - r) / 1.5, 0.0, 1.0));
            const unsigned char* s = pixel.ColorSamples();
            // The image format needs colours multiplied by alpha; adding 127 rounds to nearest, so
            // 142 at alpha 127 becomes 71.
            const auto premultiplied = [alpha](int v) { return (v * alpha + 127) / 255; };
            row[x] = qRgba(premultiplied(s[0]), premultiplied(s[1]), premultiplied(s[2]), alpha);
        }
    }
    return image;
}

void LightingBall::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.drawImage(0, 0, RenderBall());
}

} // namespace didora
