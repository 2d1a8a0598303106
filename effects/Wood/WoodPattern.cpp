/*
 * Computes the colour and height of a procedural wood surface one pixel at a time. Construction
 * turns the settings and area into constants: a frame with the grain's angle and ring spacing, a
 * log axis, up to fifteen knots, two noise fields and a field of boards. Evaluate shifts the pixel
 * by its board, turns it into the wood frame, converts its distance from the axis into a ring
 * phase, lets knots push that phase, and lays grain on top. Lengths are worked out in
 * full-resolution pixels and divided by pixelScale once, so a smaller render shows the same wood.
 */
#include "effects/Wood/WoodPattern.h"

#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/SizeUnits.h"
#include "engines/PeriodicPulse.h"
#include "image/core/Numeric.h"
#include "image/core/RandomGenerator.h"
#include "image/core/Vector2.h"

#include <algorithm>
#include <cmath>

namespace didora::wood {

namespace {

Vector3<double> UnitOrX(const Vector3<double>& v)
{
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length < 1e-10)
        return Vector3<double>(1.0, 0.0, 0.0);
    return Vector3<double>(v.x / length, v.y / length, v.z / length);
}

/// |v - d (v . d)| for v = (x, y, 0) - c: the distance of the point from the
/// line through c along the unit vector d.
double DistanceFromLine(double x, double y, const Vector3<double>& c, const Vector3<double>& d)
{
    const double vx = x - c.x;
    const double vy = y - c.y;
    const double vz = -c.z;
    const double along = vx * d.x + vy * d.y + vz * d.z;
    const double ex = vx - d.x * along;
    const double ey = vy - d.y * along;
    const double ez = vz - d.z * along;
    return std::sqrt(ex * ex + ey * ey + ez * ez);
}

/// ((right - left - 1) x 0.5 + left, (bottom - top - 1) x 0.5 + top).
DoublePoint AreaCentre(const Rect& r)
{
    // Pixel indices end at right - 1, so an area of 60 columns from 0 centres on 29.5, midway
    // between pixels 29 and 30.
    return DoublePoint((r.right - r.left - 1) * 0.5 + r.left, (r.bottom - r.top - 1) * 0.5 + r.top);
}

/// The ring spacing in full-resolution pixels, at least one pixel: a spacing
/// of 0 would turn every ring phase into NaN.
double RingSpacing(const Settings& settings, const Rect& reference)
{
    const double s =
        MultiModeValueToPixels(reference, 1.0f, AdaptiveScaleFactor(kRingThickness), settings.ringThickness);
    return std::max(s, 1.0);
}

GrainFrame FrameOf(const Settings& settings, const WoodArea& area)
{
    return FitGrainFrame(RingSpacing(settings, area.reference), settings.orientation, settings.boards,
                         settings.seamless, area.full.Width(), area.full.Height());
}

IntPoint TileOf(const WoodArea& area, bool exchanged)
{
    return exchanged ? IntPoint(area.full.Height(), area.full.Width())
                     : IntPoint(area.full.Width(), area.full.Height());
}

/// Whether the grain field's tile is exchanged: seamless and an angle
/// farther than 0.001 from both 0 and pi.
bool GrainTileExchanged(const Settings& settings, double b)
{
    // The tolerance absorbs the rounded degree factor: 180 degrees becomes 3.14159256, not exactly
    // pi.
    return settings.seamless && std::fabs(b) > 0.001 && std::fabs(b - 3.141592654) > 0.001;
}

double GrainCellHeight(const Settings& settings, double s)
{
    // Grain scales with the rings: size 40 gives 0.4 x 0.25 + 0.05 = 0.15 of the spacing, 4.65 px
    // for rings 31 px apart. Size 0 still leaves 0.05 of it.
    return (settings.grainSize / 100.0 * 0.25 + 0.05) * s;
}

double BoardPixels(const Rect& reference, int32_t code, const MultiModeValue& value)
{
    return MultiModeValueToPixels(reference, 1.0f, AdaptiveScaleFactor(code), value);
}

} // namespace

void WoodRingAxis::Set(const Vector3<double>& centreFull, const Vector3<double>& directionIn, double spacing,
                       double pixelScale)
{
    // Only lengths are scaled; the direction is the same at every scale.
    centre = Vector3<double>(centreFull.x / pixelScale, centreFull.y / pixelScale, centreFull.z / pixelScale);
    direction = UnitOrX(directionIn);
    ringUnit = spacing / pixelScale;
}

void WoodKnot::Set(const Vector3<double>& centreFull, const Vector3<double>& directionIn, double unitFull, double ratio,
                   double pixelScale)
{
    centre = Vector3<double>(centreFull.x / pixelScale, centreFull.y / pixelScale, centreFull.z / pixelScale);
    direction = UnitOrX(directionIn);
    unitLength = unitFull / pixelScale;
    radiusRatio = ratio;
}

double WoodKnot::Contribution(double x, double y, double& darkness, double& flatness) const
{
    // A knot of no size adds nothing (the limit of the terms below).
    if (!(radiusRatio * unitLength > 0.0)) {
        // The negated test also brings a NaN size here. Both outputs must be set, since Evaluate
        // reads them after every call.
        darkness = 0.0;
        flatness = 0.0;
        return 0.0;
    }
    const double q = DistanceFromLine(x, y, centre, direction) / (radiusRatio * unitLength);
    darkness = (1.0 - SmoothStep(1.2, 1.4, q)) * 0.7;
    flatness = (1.0 - SmoothStep(1.0, 1.7, q)) * 0.9;
    return std::exp(-(q * q)) * radiusRatio;
}

GrainFrame FitGrainFrame(double spacing, int32_t orientation, bool boards, bool seamless, double areaWidth,
                         double areaHeight)
{
    GrainFrame f;
    f.spacing = spacing;
    if (boards) {
        // Boards lie only at quarter turns: 130 degrees rounds to 90, 140 to 180. This branch
        // returns before the seamless fit, so the spacing stays as passed.
        const int32_t c = RoundToInt(orientation / 90.0);
        const int64_t degrees = static_cast<int64_t>(c) * 90;
        f.angle = static_cast<double>(degrees) * 0.017453292;
        f.swap = degrees == 90 || degrees == 270;
        return f;
    }
    f.angle = orientation * 0.017453292;
    if (!seamless)
        return f;
    const double b = f.angle;
    const double s = spacing;
    const double aw = areaWidth;
    const double ah = areaHeight;
    // A tile repeats only if whole numbers of rings cross its width (m) and height (t), so both
    // are rounded and angle and spacing derived back from them. For 800 x 600 at 30 degrees and
    // spacing 31, 12.9 and 16.8 become 13 and 17, giving about 29.8 degrees and 30.6 px.
    const int32_t m = RoundToInt(std::sin(b) * aw / s);
    const int32_t t = RoundToInt(std::cos(b) * ah / s);
    // The number of rings across is kept at least 1: an area thinner than
    // half a ring would otherwise divide by 0.
    if (m == 0) {
        f.spacing = ah / std::max(1, RoundToInt(ah / s));
        f.angle = 0.0;
    } else if (t != 0) {
        f.angle = std::atan(ah * m / (t * aw));
        f.spacing = aw * std::sin(f.angle) / m;
    } else {
        f.spacing = aw / std::max(1, RoundToInt(aw / s));
        f.angle = 1.570796327;
    }
    return f;
}

// Members initialise in the order the class declares them, not the order written here. The frame
// must therefore precede everything that reads its angle or spacing, and boardX and boardY must
// precede boardField.
WoodPattern::WoodPattern(const Settings& settings, const WoodArea& area)
    : frame(FrameOf(settings, area)), seamless(settings.seamless), boards(settings.boards), seed(settings.seed),
      grainThreshold(1.7 - 0.014 * settings.grainDensity), grainOpacity(settings.grainOpacity / 100.0),
      boardSpread(settings.boardVariation / 100.0 * 0.75),
      boardX(BoardPixels(area.reference, kBoardWidth, settings.boardWidth)),
      boardY(BoardPixels(area.reference, kBoardLength, settings.boardLength)), renderWidth(area.render.Width()),
      pixelScale(area.pixelScale), renderCentre(AreaCentre(area.render)), angleCos(std::cos(frame.angle)),
      angleSin(std::sin(frame.angle)),
      variation(DoublePoint(15.0 * frame.spacing, 15.0 * frame.spacing), settings.variationAmount / 40.0, settings.seed,
                (settings.variationRoughness * 0.01) / (settings.variationAmount * 0.01 + 1.0), area.pixelScale,
                settings.seamless, TileOf(area, false), true),
      grain(DoublePoint(settings.grainAspect * GrainCellHeight(settings, frame.spacing),
                        GrainCellHeight(settings, frame.spacing)),
            1.0, settings.seed, area.pixelScale, settings.seamless,
            TileOf(area, GrainTileExchanged(settings, frame.angle)), true),
      boardField(DoublePoint(boardX, boardY), BrickField::kBoards, settings.seed, area.pixelScale, settings.seamless,
                 TileOf(area, settings.seamless && frame.swap))
{
    const double k = area.pixelScale;
    const double s = frame.spacing;
    if (settings.seamless) {
        boardX = boardField.cellWidth;
        boardY = boardField.rowHeight;
    }

    // A far axis (nearly straight rings) for tiles and boards. A tile repeats
    // along the grain, so its axis lies parallel to the picture: tilted, it
    // would move the rings along the grain by a part of a ring over the tile,
    // and that part would show as a step at the tile's seam.
    const double m0 = (settings.seamless || settings.boards) ? area.full.Height() * 200.0 : AreaCentre(area.full).y;
    const double tilt = settings.seamless ? 0.0 : settings.cutOffset * 0.002;
    // At cut offset 0 the axis lies in the picture plane. Offset 100 with spacing 31 puts it 310
    // px, ten rings, off the plane and, unless seamless, tilts it by 0.2.
    axis.Set(Vector3<double>(0.0, m0, settings.cutOffset * 0.1 * s), Vector3<double>(1.0, 0.0, tilt), s, k);

    // The order of draws is part of the picture: point, direction, then size for each knot. Adding
    // a draw or reordering them moves the knots of every stored seed, while raising the count
    // leaves the earlier knots in place.
    RandomGenerator random(settings.seed);
    knotCount = std::clamp(settings.knotCount, 0, kKnotTableSize);
    // This unit cancels out of the knot's radius, halfKnot x f, and only sets how many rings the
    // knot adds. With spacing 31 it is 6.2 px, so a 50 px radius adds about 8 rings at the centre.
    const double u0 = std::max(1.5, 0.2 * s);
    const double halfKnot =
        MultiModeValueToPixels(area.reference, 1.0f, AdaptiveScaleFactor(kKnotSize), settings.knotSize) * 0.5;
    const DoublePoint fullCentre = AreaCentre(area.full);
    for (int32_t i = 0; i < knotCount; ++i) {
        const DoublePoint p = random.NextPointInRect(area.full);
        Vector2<double> turned(p.x - fullCentre.x, p.y - fullCentre.y);
        turned.Rotate(frame.angle);
        // The knot's axis stands at 45 degrees to the picture, so its round section shows as an
        // ellipse about 1.4 times longer than wide.
        Vector3<double> direction(1.0, 0.0, 1.0);
        direction.RotateXY(random.NextDoubleInRange(0.0, 6.283185308));
        const double f = random.NextDoubleInRange(0.8, 1.2);
        knots[i].Set(Vector3<double>(turned.x + fullCentre.x, turned.y + fullCentre.y, 0.0), direction, u0,
                     halfKnot * f / u0, k);
    }
}

void WoodPattern::BoardAt(int32_t x, int32_t y, BrickCell& cell) const
{
    // Must agree with the exchanged tile given to boardField in the constructor; otherwise
    // seamless boards would not meet at the tile's edges.
    if (frame.swap)
        boardField.CellAt(DoublePoint(y, x), cell);
    else
        boardField.CellAt(DoublePoint(x, y), cell);
}

// Seeding a local generator from the board's id gives all pixels of a board the same shift without
// shared state, so the result does not depend on the order pixels are rendered in.
BoardShift WoodPattern::ShiftAt(int32_t x, int32_t y) const
{
    BrickCell cell;
    BoardAt(x, y, cell);
    // Seed arithmetic wraps.
    RandomGenerator random(static_cast<int32_t>(static_cast<uint32_t>(cell.brickId) + static_cast<uint32_t>(seed)));
    BoardShift shift;
    shift.brightness = random.NextDoubleInRange(-boardSpread, boardSpread);
    shift.dx = random.NextDoubleTo(renderWidth);
    // The range is in full-resolution pixels and needs dividing; dx is drawn from the render width
    // and is already in render pixels.
    shift.dy = random.NextDoubleInRange(-10.0 * frame.spacing, 10.0 * frame.spacing) / pixelScale;
    return shift;
}

// The flags compile out the board and knot work. Knots needs a knotCount of at least 1: with none,
// L and M would stay at -1 and distort both results.
template <bool Boards, bool Knots>
WoodSample WoodPattern::Evaluate(int32_t x, int32_t y) const
{
    double X = x;
    double Y = y;
    double R = 0.0;
    if (Boards) {
        const BoardShift shift = ShiftAt(x, y);
        R = shift.brightness;
        X = x + shift.dx;
        Y = y + shift.dy;
    }

    // The wood frame: turned by b about the centre of the area.
    const double px = X - renderCentre.x;
    const double py = Y - renderCentre.y;
    const double qx = px * angleCos - py * angleSin + renderCentre.x;
    const double qy = py * angleCos + px * angleSin + renderCentre.y;

    const double r = DistanceFromLine(qx, qy, axis.centre, axis.direction);
    // The variation is sampled in picture coordinates, matching its unexchanged tile, while the
    // grain below uses the turned point. The constant keeps K positive against a far axis: 200
    // heights of 600 px are about 3900 rings of 31 px.
    double K = variation.ValueAtPoint(DoublePoint(X, Y)) + 100000.0 - r / axis.ringUnit;

    double L = -1.0;
    double M = -1.0;
    if (Knots) {
        for (int32_t i = 0; i < knotCount; ++i) {
            double darkness, flatness;
            K += knots[i].Contribution(qx, qy, darkness, flatness);
            // Phases of overlapping knots add up, but darkness and flatness take the strongest
            // knot, so an overlap is no darker than a single knot.
            L = std::max(L, darkness);
            M = std::max(M, flatness);
        }
    }

    const double N = PeriodicSmoothPulse(0.0, 0.2, 0.2, 0.8, 1.0, K);
    double color = N;
    double height = N;
    if (Knots) {
        // Flatness pulls the relief towards 0.5: at 0.9, a ring height of 1 becomes 0.55.
        height = N + (0.5 - N) * M;
        color = N + 0.7 * (0.5 - N) * L + L;
    }

    const double P = grainThreshold;
    // Density 32 makes P 1.252, so noise below 0.252 draws no grain and noise of 1 draws it at
    // full opacity.
    const double g =
        ClampDouble((grain.ValueAtPoint(DoublePoint(qx, qy)) + 1.0 - P) / (2.0 - P), 0.0, 1.0) * grainOpacity;
    WoodSample out;
    // Grain pulls the colour towards 1, also from above, where a knot can lift it. Board variation
    // has no hard range, so 1 + R can turn negative; the floor catches that. Height leaves R out,
    // so a board's brightness does not alter its relief.
    out.color = static_cast<float>(std::max(0.0, (1.0 + R) * (color + (1.0 - color) * g)));
    out.height = static_cast<float>(height + (1.0 - height) * g);
    return out;
}

// The template's body is in this source file, so other files can link only to the combinations
// instantiated here.
template WoodSample WoodPattern::Evaluate<false, false>(int32_t, int32_t) const;
template WoodSample WoodPattern::Evaluate<false, true>(int32_t, int32_t) const;
template WoodSample WoodPattern::Evaluate<true, false>(int32_t, int32_t) const;
template WoodSample WoodPattern::Evaluate<true, true>(int32_t, int32_t) const;

} // namespace didora::wood
