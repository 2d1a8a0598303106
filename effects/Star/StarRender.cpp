/*
 * Prepares a star once per render and then draws it cell by cell from that shared, read-only
 * state. PrepareStar derives the radii and centre, builds the outline, takes the gradient depth
 * from it and fills the colour table. DrawStarCell picks the row loop for the kind of star; the
 * loop turns each pixel into the star's frame, measures its distance to the outline, converts that
 * distance or the radius into a table index, and composites the colour over the cell. The table
 * and the pixel that reads it must share one format, starFormat.
 */
#include "effects/Star/StarRender.h"

#include "effects/Star/StarEdgeDistance.h"
#include "effects/framework/EffectTaskHelpers.h"
#include "engines/ColorGradient.h"
#include "engines/ColorGradientData.h"
#include "engines/ColorGradientEvaluator.h"
#include "image/core/Numeric.h"
#include "image/core/Pixel.h"
#include "image/core/SampleTraits.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace didora::star {

namespace {

constexpr double kTurn = 6.283185307;
constexpr int32_t kTableSize = 65536;

/// x kept to 0..1; NaN gives 0.
inline double Unit01(double x)
{
    // NaN fails the first comparison and ends at 0.0. std::clamp would pass it on, and converting
    // it to an integer index would be undefined.
    return x > 0.0 ? (x < 1.0 ? x : 1.0) : 0.0;
}

// Reads p.settings and p.starFormat, so both must be final before the call; the sample count sets
// the size of the table and the stride of each entry.
template <typename T>
void FillTable(StarPrepared<T>& p)
{
    constexpr int32_t kMax = SampleTraits<T>::kMax;
    const Settings& s = p.settings;
    const double o = Unit01(s.opacity * 0.01);
    const int32_t samples = p.starFormat.samplesPerPixel;
    p.table.assign(static_cast<size_t>(kTableSize) * samples, T(0));
    Pixel<T> entry(p.starFormat);
    if (s.singleColor) {
        if constexpr (std::is_same<T, unsigned char>::value)
            s.starColor.ToPixel8(entry);
        else
            s.starColor.ToPixel16(entry);
        *entry.AlphaSample() = static_cast<T>(o * kMax);
        for (int32_t i = 0; i < kTableSize; ++i)
            std::memcpy(&p.table[static_cast<size_t>(i) * samples], entry.data, sizeof(T) * samples);
        return;
    }
    ColorGradientData data;
    data.FromString(s.gradient);
    ColorGradient gradient;
    gradient.FromData(data);
    ColorGradientEvaluator evaluator(p.starFormat);
    evaluator.SetGradient(gradient);
    for (int32_t i = 0; i < kTableSize; ++i) {
        // Spreads 65536 entries over the 65537 locations 0..65536 so that both ends are reached:
        // entry 32767 reads location 32767, entry 32768 reads 32769, and entry 65535 reads 65536.
        const int32_t location = static_cast<int32_t>(std::floor(i / 65535.0 * 65536.0 + 0.5));
        if constexpr (std::is_same<T, unsigned char>::value)
            evaluator.EvaluateToPixel8(location, entry);
        else
            evaluator.EvaluateToPixel16(location, entry);
        *entry.AlphaSample() = static_cast<T>(*entry.AlphaSample() * o);
        std::memcpy(&p.table[static_cast<size_t>(i) * samples], entry.data, sizeof(T) * samples);
    }
}

// A template argument of DrawRows, so the choice of distance measure is settled at compile time
// rather than for each pixel.
enum class Kind { Classic, Curvy, Irregular };

/// The rows of one cell for one kind of star: every pixel within the
/// bounding radius measured against the outline, coloured from the table
/// and composited over the cell.
template <typename T, Kind kKind>
void DrawRows(const StarPrepared<T>& p, Image<T>& cell, AbortTester& abort, ProgressUpdateSink& progress)
{
    constexpr int32_t kMax = SampleTraits<T>::kMax;
    const Rect r = cell.Bounds();
    const int32_t samples = p.starFormat.samplesPerPixel;
    const int32_t edges = 2 * p.sides;
    const double rotation = (0.001 - p.rotation) * 0.017453292;
    const double B = p.boundingRadius;
    const bool radiate = p.settings.radiate;
    const SingleChannelImage<T>* mask = p.bypassMask ? nullptr : p.mask;
    const Rect maskRect = mask ? mask->Bounds() : Rect();
    Pixel<T> star(p.starFormat);
    // Stays valid for the whole loop because star.data is only written through, never pointed
    // elsewhere as out.data is.
    T* alpha = star.AlphaSample();
    Pixel<T> out(cell.format);
    for (int32_t y = r.top; y < r.bottom; ++y) {
        abort.ThrowIfAborted();
        progress.SetProgress(0.8 + 0.2 * (y - r.top) / r.Height());
        // Rows wholly beyond the bounding circle hold nothing of the star.
        if (std::fabs(y - p.cy) > B)
            continue;
        for (int32_t x = r.left; x < r.right; ++x) {
            Vector2<double> v(x - p.cx, y - p.cy);
            // Keeps the vector from having zero length when the centre falls exactly on a pixel,
            // since the sector lookup below needs a direction.
            if (kKind != Kind::Irregular && std::sqrt(v.x * v.x + v.y * v.y) < 1.0)
                v.x = 0.01;
            double radius, angle;
            ToPolar(v, radius, angle);
            if (radius > B)
                continue;
            // Turns the pixel into the star's frame, where tip 0 lies at angle 0: in a star
            // rotated by 30 degrees, a pixel at 30 degrees is looked up at 0.001 degrees.
            angle += rotation;
            if (angle >= kTurn)
                angle -= kTurn;
            if (angle < 0.0)
                angle += kTurn;
            angle = std::clamp(angle, 0.0, kTurn);
            const Vector2<double> q = Vector2<double>::FromPolar(radius, angle);
            double d;
            if constexpr (kKind == Kind::Irregular) {
                bool inside = false;
                d = p.closed.SignedDistance(q, 1, &inside);
                if (!inside)
                    continue;
            } else {
                // Each edge fills an equal sector, so the angle alone selects it: with 10 edges,
                // 1.0 radian gives 1.59 and so edge 1. The divisor is slightly above kTurn, so a
                // full turn gives just under 10 and stays on edge 9.
                const int32_t k =
                    std::clamp(static_cast<int32_t>(std::floor(angle / 6.283185308 * edges)), 0, edges - 1);
                const StarEdge& edge = p.outline->edges[static_cast<size_t>(k)];
                d = kKind == Kind::Classic ? ClassicEdgeDistance(edge, q) : CurvyEdgeDistance(edge, q);
                if (d == 0.0)
                    continue;
            }
            // Without radiate the outline takes the last entry and the depth the first: d = 10 at
            // depth 40 gives 0.75 and index 49151. Unit01 keeps the index inside the table even
            // when a divisor is 0.
            const double f = radiate ? Unit01(radius / p.outerRadius) : 1.0 - Unit01(d / p.depth);
            const int32_t index = static_cast<int32_t>(std::floor(f * 65535.0));
            std::memcpy(star.data, &p.table[static_cast<size_t>(index) * samples], sizeof(T) * samples);
            // Softens the rim by fading alpha over the first 1.2 pixels inside the outline: at d =
            // 0.6 an alpha of 255 becomes 128. The entry is copied afresh for each pixel, so the
            // scaling does not build up.
            if (d < 1.2) {
                const double a = std::floor(d / 1.2 * *alpha + 0.5);
                *alpha = static_cast<T>(a > kMax ? kMax : (a > 0.0 ? a : 0.0));
            }
            if (!p.bypassMask && mask) {
                if (!maskRect.ContainsPoint(x, y))
                    continue;
                // With both factors at most kMax, the product below is at most 32768 x 32768,
                // which fits in 32 bits.
                const int32_t m = std::min<int32_t>(*mask->SampleAddress(x, y), kMax);
                *alpha = static_cast<T>(static_cast<int32_t>(*alpha) * m / kMax);
            }
            out.data = cell.PixelAddress(x, y);
            out.CompositeOver(star, out);
        }
    }
}

} // namespace

template <typename T>
std::shared_ptr<const StarPrepared<T>> PrepareStar(const Settings& settings, const RenderContext<T>& context,
                                                   const RenderPreferences& preferences, const PixelFormat& format)
{
    const auto prepared = std::make_shared<StarPrepared<T>>();
    StarPrepared<T>& p = *prepared;
    p.settings = settings;
    const Settings& s = p.settings;
    const double scale = TaskPixelScale(context);
    const Rect& reference = context.referenceRect;
    const StarGeometry& g = s.geometry;

    // Keeps the cosine below well above zero and the outline non-empty, which the later call to
    // front() needs.
    p.sides = std::clamp(s.sides, 3, 50);
    const int32_t n = p.sides;
    p.classic = s.starType == kClassic;
    p.irregular = s.starType == kIrregular;
    const double b = g.RadiusPixels(reference, scale);
    const double step = kTurn / (2 * n);
    const double c = std::cos(step);
    // Indentation 0 puts the valleys on the straight line between tips, giving a regular polygon;
    // 100 puts them at a fifth of the radius. With 5 sides, radius 100 and indentation 70, l is
    // 38.27.
    const double l = b * c + s.indentation * 0.01 * (0.2 * b - b * c);
    p.outerRadius = b;
    p.innerRadius = l;
    p.boundingRadius = b / c;
    p.rotation = g.rotation;

    const Vector2<double> offset =
        Vector2<double>::FromPolar(g.OffsetDistancePixels(reference, scale), g.offsetAngle * 0.017453292);
    const Rect& selection = context.scaledSelectionRect;
    p.cx = (selection.right - selection.left - 1) * 0.5 + selection.left + offset.x;
    p.cy = (selection.bottom - selection.top - 1) * 0.5 + selection.top + offset.y;

    const double t = std::tan(step);
    double gapWidth = 0.0, tipWidth = 0.0, bulge = 0.0, irregularity = 0.0, alternation = 0.0;
    if (!p.classic) {
        // l * t is the half width of a sector at the valley radius, so a gap of 100 makes the
        // floor's half width 0.45 of that. Flat tips work the same way at radius b.
        gapWidth = 0.0045 * l * t * s.gap;
        tipWidth = 0.0045 * b * t * s.flattenTips;
        // Maps -50..50 to -1..1. A polygon with neither indentation nor flat tips keeps its
        // straight sides whatever the bulge setting.
        if (s.indentation != 0 || s.flattenTips != 0)
            bulge = s.bulge * 0.02;
    }
    if (p.irregular) {
        // Settings 1 to 100 map to 0.0595 to 1.0, while 0 leaves the tips even.
        if (s.irregularity >= 1)
            irregularity = 0.05 + s.irregularity * 0.0095;
        alternation = s.alternation * 0.01;
    }
    p.outline.reset(new StarOutline(n, l, b, gapWidth, tipWidth, bulge, irregularity, s.seed, alternation));

    const StarEdge& first = p.outline->edges.front();
    if (p.classic) {
        const Vector2<double> along(first.valley.x - first.tip.x, first.valley.y - first.tip.y);
        // The distance from the centre to the side's line. Classic edges are all alike, so the
        // first one serves for all.
        p.depth = DistanceToLine(Vector2<double>(), first.valley, along);
    } else if (p.irregular) {
        p.depth = 1e300;
        for (const StarEdge& e : p.outline->edges)
            p.depth = std::min(p.depth, std::sqrt(e.valley.x * e.valley.x + e.valley.y * e.valley.y));
        // Appended in edge order, so that each edge starts where the previous one ended and the
        // list forms one closed outline.
        for (const StarEdge& e : p.outline->edges)
            p.closed.AppendList(e.curves);
    } else {
        p.depth = l;
    }

    p.starFormat = format;
    p.starFormat.hasAlpha = true;
    // Must follow the alpha flag and precede FillTable, which sizes its entries by this count.
    p.starFormat.UpdateSamplesPerPixel();
    FillTable(p);

    p.bypassMask = context.layerTransparencyIsMask || (context.purpose == 0 && preferences.outputOnNewLayer == 2);
    // A borrowed pointer: the mask image has to outlive every cell drawn from this preparation.
    p.mask = context.scaledMask;
    return prepared;
}

template <typename T>
void DrawStarCell(const StarPrepared<T>& p, Image<T>& cell, AbortTester& abort, ProgressUpdateSink& progress)
{
    if (p.irregular)
        DrawRows<T, Kind::Irregular>(p, cell, abort, progress);
    else if (p.classic)
        DrawRows<T, Kind::Classic>(p, cell, abort, progress);
    else
        DrawRows<T, Kind::Curvy>(p, cell, abort, progress);
    // The row loop stops short of 1.0, since its last row reports the progress at that row's
    // start.
    progress.SetProgress(1.0);
}

// The template bodies exist only here, so these instantiations back the extern declarations in the
// header; a further sample type needs an entry in both places.
template std::shared_ptr<const StarPrepared<unsigned char>>
PrepareStar<unsigned char>(const Settings&, const RenderContext<unsigned char>&, const RenderPreferences&,
                           const PixelFormat&);
template std::shared_ptr<const StarPrepared<unsigned short>>
PrepareStar<unsigned short>(const Settings&, const RenderContext<unsigned short>&, const RenderPreferences&,
                            const PixelFormat&);
template void DrawStarCell<unsigned char>(const StarPrepared<unsigned char>&, Image<unsigned char>&, AbortTester&,
                                          ProgressUpdateSink&);
template void DrawStarCell<unsigned short>(const StarPrepared<unsigned short>&, Image<unsigned short>&, AbortTester&,
                                           ProgressUpdateSink&);

} // namespace didora::star
