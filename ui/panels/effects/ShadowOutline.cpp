/*
 * Converts a shadow's eight stored numbers to four corners and back, and derives the centre offset
 * from them. Index order is x then y for top-left, top-right, bottom-left and bottom-right
 * throughout, so even indices hold x. Writes run through EditFinite, which edits a copy and keeps
 * it only if its numbers are finite, and drop writes finish with RepairDrop. ApplyCenterOffset
 * turns direction and distance into a pixel target for SetCenterOffset, while DraggedCorners only
 * computes corners and leaves storing them to SetFromCorners.
 */
#include "ui/panels/effects/ShadowOutline.h"

#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/SizeUnits.h"
#include "ui/inpreview/InPreviewGeometry.h"
#include "ui/inpreview/QuadrilateralConstrainers.h"

#include <algorithm>
#include <cmath>

namespace didora::shadowoutline {

namespace {

using shadow::ShadowGeometry;

// One factor for both directions of the drop conversions here: a distance turned into pixels by
// one value and back by another would not return to the same number.
float DropFactor()
{
    return AdaptiveScaleFactor(FourCC("SHpa"));
}

double Width(const Rect& r)
{
    // The cast comes first, so the subtraction runs in double and cannot overflow an integer type.
    return static_cast<double>(r.right) - r.left;
}

double Height(const Rect& r)
{
    return static_cast<double>(r.bottom) - r.top;
}

/// The eight corner offsets in pixels, x and y of topLeft, topRight,
/// bottomLeft, bottomRight, each from the reference corner of its name.
void PixelOffsets(const Quadrilateral& q, const Rect& r, double out[8])
{
    // Moving the whole outline by (10, 5) gives 10, 5 four times over; any other pattern means
    // that the size or shape differs from the reference.
    out[0] = q.p0.x() - r.left;
    out[1] = q.p0.y() - r.top;
    out[2] = q.p1.x() - r.right;
    out[3] = q.p1.y() - r.top;
    out[4] = q.p2.x() - r.left;
    out[5] = q.p2.y() - r.bottom;
    out[6] = q.p3.x() - r.right;
    out[7] = q.p3.y() - r.bottom;
}

bool AllFinite(const ShadowGeometry& g)
{
    // Both descriptions are checked, whichever is in force, so a non-finite number in the idle one
    // also makes an edit be refused.
    for (int i = 0; i < 8; ++i)
        if (!std::isfinite(g.dropOffsets[i].value) || !std::isfinite(g.perspectiveFactors[i]))
            return false;
    return true;
}

/// Unknown modes become percent 50; then a drop outline that is no longer an
/// axis-parallel rectangle (its offsets compared exactly) drops to zero
/// offsets, modes kept.
void RepairDrop(ShadowGeometry& g)
{
    // This must precede the rectangle test, since a replaced number takes part in it: if only
    // offset 1 had an unknown mode, it becomes 50, no longer matches an offset 3 of 10, and all
    // eight go to zero.
    for (MultiModeValue& v : g.dropOffsets) {
        if (v.mode != kScalingModeAdaptive && v.mode != kScalingModeFixed) {
            v.mode = kScalingModeAdaptive;
            v.value = 50.0;
        }
    }
    // The pairs are the y of both top corners, the x of both left, the x of both right and the y
    // of both bottom corners. Exact comparison works because equal pixel offsets pass through the
    // same conversion and come out equal.
    const MultiModeValue* o = g.dropOffsets;
    const bool rectangle =
        o[1].value == o[3].value && o[0].value == o[4].value && o[2].value == o[6].value && o[5].value == o[7].value;
    if (!rectangle)
        for (MultiModeValue& v : g.dropOffsets)
            v.value = 0.0;
}

/// The value after `edit` when every number in it is finite; else unchanged.
template <class Edit>
void EditFinite(ShadowGeometry& g, Edit edit)
{
    ShadowGeometry next = g;
    edit(next);
    if (AllFinite(next))
        g = next;
}

// C selects the constraint at compile time. The quadrilateral is built anew from `base` for each
// call, so nothing carries over from the previous mouse move except what the caller passes in.
template <class C>
Quadrilateral DragWith(const Quadrilateral& base, int handle, const QPointF& position)
{
    ConstrainedDragQuadrilateral<C> quad(base);
    return quad.Drag(QuadrilateralDrag{handle, position});
}

bool IsSideHandle(int handle)
{
    // Relies on the side handles being numbered consecutively from right to top.
    return handle >= RightSide && handle <= TopSide;
}

} // namespace

Quadrilateral Corners(const ShadowGeometry& g, const Rect& reference)
{
    Quadrilateral q;
    if (reference.IsEmpty())
        return q;
    const shadow::ShadowQuad c = g.Corners(reference, reference, 1.0);
    q.p0 = QPointF(c.topLeft.x, c.topLeft.y);
    q.p1 = QPointF(c.topRight.x, c.topRight.y);
    q.p2 = QPointF(c.bottomLeft.x, c.bottomLeft.y);
    q.p3 = QPointF(c.bottomRight.x, c.bottomRight.y);
    return q;
}

void SetFromCorners(ShadowGeometry& g, const Rect& reference, const Quadrilateral& corners)
{
    if (reference.IsEmpty())
        return;
    double px[8];
    PixelOffsets(corners, reference, px);
    EditFinite(g, [&](ShadowGeometry& n) {
        if (!n.dropShadow) {
            // Even entries are divided by the width, odd ones by the height: 50 pixels on a width
            // of 200 is stored as 0.25. The empty check above keeps the divisors from being zero.
            for (int i = 0; i < 8; ++i)
                n.perspectiveFactors[i] = px[i] / (i % 2 == 0 ? Width(reference) : Height(reference));
            return;
        }
        // The first offset's mode decides the unit for all eight. It is read before RepairDrop,
        // which has to come last because it judges the new numbers.
        const bool percent = n.dropOffsets[0].mode == kScalingModeAdaptive;
        for (int i = 0; i < 8; ++i)
            n.dropOffsets[i].value = percent ? PixelsToAdaptive(reference, 1.0f, DropFactor(), px[i]) : px[i];
        RepairDrop(n);
    });
}

CentreOffset CenterOffset(const ShadowGeometry& g, const Rect& reference)
{
    return CenterOffsetIn(g, reference, g.dropOffsets[0].mode);
}

CentreOffset CenterOffsetIn(const ShadowGeometry& g, const Rect& reference, int mode)
{
    CentreOffset result;
    if (reference.IsEmpty())
        return result;
    double dx = 0.0;
    double dy = 0.0;
    if (!g.dropShadow) {
        const double* f = g.perspectiveFactors;
        // The mean of the four corner offsets is the distance between the two centres. With x
        // factors of 0.1 and a width of 200, dx is 0.25 * 0.4 * 200 = 20 pixels.
        dx = 0.25 * (f[0] + f[2] + f[4] + f[6]) * Width(reference);
        dy = 0.25 * (f[1] + f[3] + f[5] + f[7]) * Height(reference);
    }
    if (g.dropShadow || !std::isfinite(dx) || !std::isfinite(dy)) {
        // Drop offsets, and factors too large to sum, as the corners lie
        // (each kept within the finite range the render uses).
        double px[8];
        PixelOffsets(Corners(g, reference), reference, px);
        dx = 0.25 * (px[0] + px[2] + px[4] + px[6]);
        dy = 0.25 * (px[1] + px[3] + px[5] + px[7]);
    }
    result.direction = InPreviewGeometry::DirectionOf(dx, dy);
    result.distance = std::sqrt(dx * dx + dy * dy);
    if (mode == kScalingModeAdaptive) {
        const float factor = g.dropShadow ? DropFactor() : 1.0f;
        const double percent = PixelsToAdaptive(reference, 1.0f, factor, result.distance);
        // Limits only the reported distance; the stored offsets are not touched.
        result.distance = percent < 0.0 ? 0.0 : std::min<double>(g.maxAdaptiveDistance, percent);
    }
    return result;
}

void SetCenterOffset(ShadowGeometry& g, const QPointF& target, const Rect& reference)
{
    if (reference.IsEmpty())
        return;
    EditFinite(g, [&](ShadowGeometry& n) {
        if (!n.dropShadow) {
            double* f = n.perspectiveFactors;
            const double w = Width(reference);
            const double h = Height(reference);
            // The missing shift as a fraction of the width: a mean of 0.1 on a width of 200 lies
            // at 20 pixels, so a target of 50 gives (50 - 20) / 200 = 0.15. Adding the same amount
            // to each x factor keeps the outline's shape.
            const double ex = (target.x() - 0.25 * (f[0] + f[2] + f[4] + f[6]) * w) / w;
            const double ey = (target.y() - 0.25 * (f[1] + f[3] + f[5] + f[7]) * h) / h;
            for (int i = 0; i < 8; i += 2) {
                f[i] += ex;
                f[i + 1] += ey;
            }
            return;
        }
        double px[8];
        PixelOffsets(Corners(n, reference), reference, px);
        double mx = target.x() - 0.25 * (px[0] + px[2] + px[4] + px[6]);
        double my = target.y() - 0.25 * (px[1] + px[3] + px[5] + px[7]);
        // Only the difference still to be moved is converted, because the stored offsets it is
        // added to are already in percent.
        if (n.dropOffsets[0].mode == kScalingModeAdaptive) {
            mx = PixelsToAdaptive(reference, 1.0f, DropFactor(), mx);
            my = PixelsToAdaptive(reference, 1.0f, DropFactor(), my);
        }
        for (int i = 0; i < 8; i += 2) {
            // Equal offsets receive equal shifts and so stay exactly equal, which lets a proper
            // rectangle pass RepairDrop unchanged.
            n.dropOffsets[i].value += mx;
            n.dropOffsets[i + 1].value += my;
        }
        RepairDrop(n);
    });
}

void ApplyCenterOffset(ShadowGeometry& g, double direction, MultiModeValue distance, const Rect& reference)
{
    // Without a rectangle there is no diagonal, width or height to convert
    // with: the value stays as it is, as it does for a handle drag.
    if (reference.IsEmpty() || !std::isfinite(direction) || !std::isfinite(distance.value))
        return;
    // Negative distances end up here too: -5 becomes 0.1 in its own unit.
    if (distance.value < 1e-7)
        distance.value = 0.1;
    ShadowGeometry next = g;
    // The modes must change before SetCenterOffset runs, since it reads the first one to choose
    // the unit of its shift.
    if (next.dropShadow)
        for (MultiModeValue& v : next.dropOffsets)
            v.mode = distance.mode;
    const float factor = next.dropShadow ? DropFactor() : 1.0f;
    const double d = MultiModeValueToPixels(reference, 1.0f, factor, distance);
    SetCenterOffset(next, InPreviewGeometry::OffsetAt(direction, d), reference);
    if (AllFinite(next))
        g = next;
}

Quadrilateral DraggedCorners(const ShadowGeometry& g, const Rect& reference, const Quadrilateral& pressCorners,
                             int handle, const QPointF& position, Qt::KeyboardModifiers modifiers)
{
    if (g.dropShadow) {
        const Quadrilateral base = Corners(g, reference);
        if (IsSideHandle(handle))
            return base;
        // The base is recomputed from the value at each move, so `pressCorners` and the modifiers
        // play no part for a drop shadow.
        return DragWith<AspectRatioConstrainerWithCorner>(base, handle, position);
    }
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const bool control = modifiers.testFlag(Qt::ControlModifier);
    // The order of these tests matters: the combined case has to come before the Shift cases,
    // which would otherwise catch it, and the side case before plain Shift, which then serves the
    // corners alone.
    if (shift && control)
        return DragWith<PredominantDirectionConstrainer>(pressCorners, handle, position);
    if (shift && IsSideHandle(handle))
        return DragWith<SideDragNormalDirectionOnlyConstrainer>(pressCorners, handle, position);
    if (shift)
        return DragWith<AspectRatioConstrainerWithCorner>(pressCorners, handle, position);
    if (control)
        return DragWith<BothEndsGetLongerConstrainer>(pressCorners, handle, position);
    return DragWith<NullConstrainer>(pressCorners, handle, position);
}

} // namespace didora::shadowoutline
