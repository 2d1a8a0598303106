#pragma once
// The outline of a shadow as the in-preview control sees it: the four corners
// of a ShadowGeometry ('SHip') in image pixels over the reference rectangle
// (selection or image), corners written back into the value, the shadow's
// centre offset read and set as a direction and a distance, and the corners a
// handle drag produces under the modifier keys.
//
// A drop shadow keeps four corner offsets in size units (percent of the
// reference diagonal or pixels); it stays an axis-parallel rectangle: any
// write that would slant it sets all eight offsets to 0, so the shadow lies
// under the object. A perspective shadow keeps its corners as fractions of
// the rectangle's width and height. Which description is read or written
// follows `dropShadow`; switching kinds never converts one into the other.
//
// With an empty reference rectangle (no image) the corners are all (0, 0),
// the centre offset is 0 in direction 0, and every write leaves the value as
// it is. A write whose result would not be finite also leaves it as it is.
// Pure functions; UI thread by use.

#include "effects/Shadow/ShadowGeometry.h"
#include "image/core/Rect.h"
#include "ui/inpreview/Quadrilateral.h"

#include <QPointF>
#include <Qt>

namespace didora::shadowoutline {

/// Each corner at the reference corner of the same name moved by its offset.
Quadrilateral Corners(const shadow::ShadowGeometry& g, const Rect& reference);

/// Writes the corners into the description in force. Drop offsets are
/// stored in percent when the first offset is in percent, else in pixels;
/// their modes stay (an unknown mode becomes percent, 50).
void SetFromCorners(shadow::ShadowGeometry& g, const Rect& reference, const Quadrilateral& corners);

struct CentreOffset {
    double direction = 0.0; ///< degrees, 0 right, 90 up on the screen
    double distance = 0.0;  ///< in the unit of the first drop offset
};

/// How far the corners' average lies from the reference rectangle's. A
/// distance in percent is kept within 0..maxAdaptiveDistance.
CentreOffset CenterOffset(const shadow::ShadowGeometry& g, const Rect& reference);
/// The same with the distance in `mode` (percent for 'FSad', else pixels),
/// converted as ApplyCenterOffset converts it back.
CentreOffset CenterOffsetIn(const shadow::ShadowGeometry& g, const Rect& reference, int mode);

/// Moves the outline so that its centre offset becomes `target` pixels.
void SetCenterOffset(shadow::ShadowGeometry& g, const QPointF& target, const Rect& reference);

/// The panel's direction and distance put into the value. A distance below
/// 1e-7 counts as 0.1 so that the direction is kept; a drop shadow's offsets
/// all take the distance's unit first, their numbers unchanged.
void ApplyCenterOffset(shadow::ShadowGeometry& g, double direction, MultiModeValue distance, const Rect& reference);

/// The corners after dragging handle `handle` (a QuadHandle) to `position`.
/// Drop: from the current corners, corners keep the aspect, sides stay put.
/// Perspective: from `pressCorners` (the outline when the handle was
/// pressed), by modifiers: Shift+Control predominant direction, Shift
/// side-normal (sides) or aspect (corners), Control both ends, none free.
Quadrilateral DraggedCorners(const shadow::ShadowGeometry& g, const Rect& reference, const Quadrilateral& pressCorners,
                             int handle, const QPointF& position, Qt::KeyboardModifiers modifiers);

} // namespace didora::shadowoutline
