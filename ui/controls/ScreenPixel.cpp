/*
 * Finds the colour at a global screen point by trying sources in order. A source installed with
 * SetScreenPixelSource replaces the screen entirely; otherwise the desktop is grabbed where the
 * platform allows it, and this program's own window under the point is the fallback. Each step
 * hands on an empty optional when it has no pixel.
 */
#include "ui/controls/ScreenPixel.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <utility>

namespace didora {

namespace {

std::optional<QRgb> FirstPixel(const QPixmap& pixmap)
{
    if (pixmap.isNull())
        return std::nullopt;
    const QImage image = pixmap.toImage();
    if (image.isNull())
        return std::nullopt;
    // On a scaled display the 1 x 1 grab can hold several device pixels; the top left one counts.
    return image.pixel(0, 0);
}

std::optional<QRgb> DesktopPixel(const QPoint& global)
{
    QScreen* screen = QGuiApplication::screenAt(global);
    if (!screen)
        return std::nullopt;
    // The desktop's root window spans every screen of the display: its
    // coordinates are global ones.
    return FirstPixel(screen->grabWindow(0, global.x(), global.y(), 1, 1));
}

std::optional<QRgb> OwnWindowPixel(const QPoint& global)
{
    QWidget* under = QApplication::widgetAt(global);
    if (!under)
        return std::nullopt;
    QWidget* window = under->window();
    // Renders the whole window's content at that point, child widgets included, without reading
    // the screen.
    return FirstPixel(window->grab(QRect(window->mapFromGlobal(global), QSize(1, 1))));
}

std::optional<QRgb> ScreenSource(const QPoint& global)
{
    if (!ScreenReadsOwnWindowsOnly()) {
        if (const std::optional<QRgb> pixel = DesktopPixel(global))
            return pixel;
    }
    return OwnWindowPixel(global);
}

ScreenPixelSource& CurrentSource()
{
    // Starts empty, which ReadScreenPixel takes to mean the real screen.
    static ScreenPixelSource source;
    return source;
}

} // namespace

std::optional<QRgb> ReadScreenPixel(const QPoint& global)
{
    const ScreenPixelSource& source = CurrentSource();
    const std::optional<QRgb> pixel = source ? source(global) : ScreenSource(global);
    if (!pixel)
        return std::nullopt;
    // Rebuilt through qRgb, which sets alpha to 255, so callers get an opaque colour from every
    // source.
    return qRgb(qRed(*pixel), qGreen(*pixel), qBlue(*pixel));
}

ScreenPixelSource SetScreenPixelSource(ScreenPixelSource source)
{
    return std::exchange(CurrentSource(), std::move(source));
}

bool ScreenReadsOwnWindowsOnly()
{
    // A prefix test, since the platform name can carry a suffix, as in "wayland-egl".
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace didora
