#pragma once
// Reads the colour of one pixel on the screen for the eyedropper.
//
// Under X11 (and a virtual X display) the pixel comes from the desktop: any
// window, of any program. Wayland lets no program read the desktop; there,
// and wherever the desktop cannot be read, the pixel comes from this
// program's own window under the point. Tests put a source of their own in
// place of the screen. UI thread only.

#include <QPoint>
#include <QRgb>

#include <functional>
#include <optional>

namespace didora {

/// The colour at a point in global screen coordinates; nothing when no
/// window of this program lies there and the desktop cannot be read.
using ScreenPixelSource = std::function<std::optional<QRgb>(const QPoint& global)>;

/// The colour at `global` from the current source.
std::optional<QRgb> ReadScreenPixel(const QPoint& global);

/// Replaces the source (an empty function restores the screen); returns the
/// one it replaced.
ScreenPixelSource SetScreenPixelSource(ScreenPixelSource source);

/// The platform lets programs read only their own windows (Wayland).
bool ScreenReadsOwnWindowsOnly();

} // namespace didora
