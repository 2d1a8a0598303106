#include "effects/ReptileSkin/ReptileScaleDrawing.h"

#include "effects/framework/EffectTaskHelpers.h"
#include "effects/framework/core/AbortTester.h"
#include "effects/framework/parameters/LayerFillValue.h"
#include "engines/LightSource.h"
#include "engines/LightingModel.h"
#include "image/core/Numeric.h"
#include "image/core/Pixel.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/SampleTraits.h"
#include "surfaces/SurfaceShading.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

namespace didora::reptileskin {

namespace {

/// Scales one task may visit, and samples its profile stamp may hold.
constexpr int64_t kMaxScales = int64_t(1) << 26;
/// Edge of the parts of a cell drawn one after another, each with scratch
/// planes of its own size.
constexpr int32_t kPartEdge = 384;

/// The rectangle (floor, floor, ceil + 1, ceil + 1) holding every pixel whose
/// offset lies in [-hx, hx] x [-hy, hy]; empty for non-finite extents.
Rect PixelBox(double hx, double hy)
{
    if (!(std::isfinite(hx) && std::isfinite(hy)) || hx < 0.0 || hy < 0.0)
        return Rect();
    const int32_t x = SaturatingToInt(std::ceil(hx));
    const int32_t y = SaturatingToInt(std::ceil(hy));
    return Rect(-x, -y, x + 1, y + 1);
}

/// A double image over a rectangle that reads 0 outside it.
class Plane {
public:
    /// An empty plane in `memory` (whatever it holds).
    explicit Plane(std::vector<double>&& memory) : m_values(std::move(memory)) { Reset(Rect()); }
    /// Zeros over `area`, in the memory the plane already has where it is
    /// large enough (the parts of a cell are mostly of one size).
    void Reset(const Rect& area)
    {
        m_area = area.IsEmpty() ? Rect() : area;
        m_values.assign(static_cast<size_t>(m_area.Area()), 0.0);
    }
    /// The plane's memory, for another plane; the plane is left empty.
    std::vector<double> Release()
    {
        m_area = Rect();
        return std::move(m_values);
    }
    const Rect& Area() const { return m_area; }
    double Get(int32_t x, int32_t y) const { return m_area.ContainsPoint(x, y) ? m_values[Index(x, y)] : 0.0; }
    /// (x, y) inside the area.
    double& At(int32_t x, int32_t y) { return m_values[Index(x, y)]; }

private:
    size_t Index(int32_t x, int32_t y) const
    {
        return static_cast<size_t>(y - m_area.top) * static_cast<size_t>(m_area.Width()) +
               static_cast<size_t>(x - m_area.left);
    }
    Rect m_area;
    std::vector<double> m_values;
};

/// The colour of the scales: solid, or the source's.
struct SkinColor {
    bool fromSource = false;
    KWColor solid;
    double edgeFactor = 1.0; ///< 1.75 - 1.5 (10 + edge shading) / 20
};

template <typename T>
class ScaleDrawer {
public:
    ScaleDrawer(const Settings& settings, const RenderContext<T>& context, double pixelScale,
                const ReptileSkinLayout& layout, Image<T>& cell, AbortTester& abort, ProgressUpdateSink& progress);

    ~ScaleDrawer()
    {
        m_layout.Scratch().Give(m_heights.Release());
        m_layout.Scratch().Give(m_coverage.Release());
    }
    ScaleDrawer(const ScaleDrawer&) = delete;
    ScaleDrawer& operator=(const ScaleDrawer&) = delete;

    void Draw();

private:
    static constexpr int32_t kMax = SampleTraits<T>::kMax;

    template <bool Snake, bool FromSource>
    void DrawParts();
    template <bool Snake, bool FromSource>
    void Walk(double from, double to);
    template <bool Snake, bool FromSource>
    void DrawScale(const DoublePoint& g, int64_t column, int64_t row);

    DoublePoint ToImage(const DoublePoint& g) const
    {
        const double dx = g.x - m_center.x;
        const double dy = g.y - m_center.y;
        return DoublePoint(m_center.x + (m_cos * dx + m_sin * dy), m_center.y + (-m_sin * dx + m_cos * dy));
    }
    DoublePoint ToLattice(double x, double y) const
    {
        const double dx = x - m_center.x;
        const double dy = y - m_center.y;
        return DoublePoint(m_center.x + (m_cos * dx - m_sin * dy), m_center.y + (m_sin * dx + m_cos * dy));
    }
    /// The mask value at p and whether p lies in the mask's rectangle.
    bool MaskAt(const IntPoint& p, int32_t& value) const
    {
        if (m_maskImage) {
            if (!m_maskImage->Bounds().ContainsPoint(p))
                return false;
            value = *m_maskImage->PixelAddress(p.x, p.y);
            return true;
        }
        if (!m_sourceBounds.ContainsPoint(p))
            return false;
        value = kMax;
        return true;
    }

    const Settings& m_settings;
    const RenderContext<T>& m_context;
    const ReptileSkinLayout& m_layout;
    Image<T>& m_cell;
    AbortTester& m_abort;
    ProgressUpdateSink& m_progress;

    ReptileScaleGrid m_grid;
    bool m_seamless = false;
    bool m_drawWhole = false;
    Rect m_selection; ///< R, the selection rectangle at render scale
    double m_cos = 1.0;
    double m_sin = 0.0;
    DoublePoint m_center;
    const ScaleStamp& m_stamp;
    double m_height = 1.0; ///< H
    DoubleRect m_gridRect;
    Rect m_cellRegion; ///< where this task draws
    Rect m_region;     ///< the part of m_cellRegion being drawn
    DoubleRect m_regionBox;
    double m_reachX = 0.0; ///< M, N: a footprint's half extents in lattice space
    double m_reachY = 0.0;
    Rect m_input;     ///< O
    Rect m_stampRect; ///< the footprint about a scale's centre pixel
    Rect m_coverBox;  ///< offsets from a centre pixel where a scale can cover
    bool m_writeFootprint = false;
    Rect m_window; ///< where pass 2 reads the scratch planes
    Plane m_heights;
    Plane m_coverage;
    /// Statistics measured in this task that another chunk might measure
    /// differently (some of the scale's pixels lay beyond this task's source).
    std::unordered_map<uint64_t, ScaleStatistics> m_statistics;
    Rect m_frame; ///< the source frame at render scale

    const SingleChannelImage<T>* m_maskImage = nullptr;
    Rect m_sourceBounds;
    const Image<T>* m_source = nullptr;
    SkinColor m_color;
    PixelFormat m_format;
    LightSource<double> m_light;
    ShadingColors m_shading;
    double m_lightBoost = 0.0;
    Pixel<T> m_base;
    Pixel<T> m_edge;
};

template <typename T>
ScaleDrawer<T>::ScaleDrawer(const Settings& settings, const RenderContext<T>& context, double pixelScale,
                            const ReptileSkinLayout& layout, Image<T>& cell, AbortTester& abort,
                            ProgressUpdateSink& progress)
    : m_settings(settings), m_context(context), m_layout(layout), m_cell(cell), m_abort(abort), m_progress(progress),
      m_stamp(layout.Stamp()), m_heights(layout.Scratch().Take()), m_coverage(layout.Scratch().Take()),
      m_format(cell.format), m_light(LightingModel(settings.lighting), cell.format), m_shading(m_light, cell.format),
      m_base(cell.format), m_edge(cell.format)
{
    m_seamless = settings.seamless;
    m_drawWhole = settings.DrawWhole();
    m_selection = context.scaledSelectionRect;
    const double theta = LatticeAngle(settings);
    m_cos = std::cos(theta);
    m_sin = std::sin(theta);
    m_grid = GridFor(settings, context.referenceRect, m_selection, pixelScale);
    m_height = m_stamp.Height();
    const Rect& R = m_selection;
    m_center = DoublePoint((R.right - R.left - 1) * 0.5 + R.left, (R.bottom - R.top - 1) * 0.5 + R.top);

    m_source = context.source.get();
    m_sourceBounds = m_source ? m_source->Bounds() : Rect();
    m_maskImage = context.scaledMask;
    m_frame = context.scaledFilterRect.AtOrigin();

    const LayerFillValue fill(settings.skinColor, true);
    m_color.fromSource = fill.mode == kLayerFillMode2;
    m_color.solid = fill.Color(0);
    m_color.edgeFactor = 1.75 - 1.5 * (10.0 + settings.edgeShading) / 20.0;
    m_lightBoost = settings.lightBoost * 0.005;
}

template <typename T>
void ScaleDrawer<T>::Draw()
{
    if (!m_grid.IsUsable())
        return;
    const Rect& R = m_selection;
    const double M = m_stamp.Reach().x;
    const double N = m_stamp.Reach().y;
    const double theta = LatticeAngle(m_settings);

    m_gridRect = DoubleRect(R.left, R.top, R.right, R.bottom);
    m_gridRect.RotateAboutCenter(theta);
    m_gridRect.InflateXY(M, N);

    m_cellRegion = m_drawWhole ? m_cell.Bounds() : Rect::Intersection(R, m_cell.Bounds());
    if (m_cellRegion.IsEmpty())
        return;
    m_reachX = M;
    m_reachY = N;

    m_input = (m_seamless ? R : m_sourceBounds).Inflated(1);

    m_stampRect = m_stamp.Footprint();

    // Offsets from a centre pixel where a scale can cover anything: its
    // coverage reach, warped by the warp's amplitude (plus the rounding of
    // a float sample), turned into image axes, plus the rounding of the
    // centre.
    const DoublePoint cover = m_grid.CoverageReach();
    const double warp = m_settings.distortion / 100.0 * 1.5 * m_grid.cellSize + 1.0;
    const double hx = cover.x + warp;
    const double hy = cover.y + warp;
    const double ac = std::fabs(m_cos);
    const double as = std::fabs(m_sin);
    m_coverBox = PixelBox(ac * hx + as * hy + 1.5, as * hx + ac * hy + 1.5);
    // Pass 2 reads a covered pixel's four neighbours. When the cover box lies
    // inside the footprint those were all written by the scale itself;
    // otherwise pass 1 writes the whole footprint as the lattice lays it.
    m_writeFootprint = !m_coverBox.IsInside(m_stampRect);

    if (m_color.fromSource) {
        if (m_grid.isSnake)
            DrawParts<true, true>();
        else
            DrawParts<false, true>();
    } else {
        m_base = ColorToPixel<T>(m_color.solid, m_format);
        m_edge = m_base;
        T* b = m_base.ColorSamples();
        T* e = m_edge.ColorSamples();
        for (int32_t j = 0; j < m_format.colorChannels; ++j)
            e[j] = UnitSample<T>(Clamp01(static_cast<double>(b[j]) / kMax * m_color.edgeFactor));
        if (m_grid.isSnake)
            DrawParts<true, false>();
        else
            DrawParts<false, false>();
    }
}

template <typename T>
template <bool Snake, bool FromSource>
void ScaleDrawer<T>::DrawParts()
{
    // Every scale that reaches a pixel is visited, in the same order, by
    // every region that holds the pixel, and reads only values it wrote
    // itself around it: the parts give the pixels the whole region gives.
    const double theta = LatticeAngle(m_settings);
    const std::vector<Rect> parts = m_cellRegion.SplitIntoTiles(kPartEdge);
    for (size_t i = 0; i < parts.size(); ++i) {
        m_region = parts[i];
        m_regionBox = DoubleRect(m_region.left, m_region.top, m_region.right, m_region.bottom);
        m_regionBox.RotateAbout(theta, m_center);
        m_regionBox.InflateXY(m_reachX, m_reachY);
        m_window = Rect::Intersection(m_region.Inflated(1), m_input);
        m_heights.Reset(m_window);
        m_coverage.Reset(m_window);
        Walk<Snake, FromSource>(static_cast<double>(i) / parts.size(), static_cast<double>(i + 1) / parts.size());
    }
    m_progress.SetProgress(1.0);
}

template <typename T>
template <bool Snake, bool FromSource>
void ScaleDrawer<T>::Walk(double from, double to)
{
    const double periodX = m_grid.periodX;
    const double periodY = m_grid.periodY;
    const int32_t rows = CeilToInt((m_gridRect.bottom - m_gridRect.top) / periodY) + 1;
    const int32_t half = rows / 2;
    const int32_t firstCol = FloorToInt((m_regionBox.left - m_gridRect.left) / periodX);
    const int32_t lastCol = CeilToInt((m_regionBox.right - m_gridRect.left) / periodX);
    const int32_t firstRow = FloorToInt((m_regionBox.top - m_gridRect.top) / periodY);
    const int32_t lastRow = CeilToInt((m_regionBox.bottom - m_gridRect.top) / periodY);
    if (lastCol < firstCol || rows < 1)
        return;

    // Rows in visiting order: the odd rows (i < half visits row 2i + 1), then
    // the even ones (i >= half visits row 2i - 2 half), each top to bottom,
    // only those inside [firstRow, lastRow].
    const int64_t lastOdd = 2 * static_cast<int64_t>(half) - 1;
    const int64_t lastEven = 2 * (static_cast<int64_t>(rows) - 1) - 2 * static_cast<int64_t>(half);
    auto countIn = [&](int64_t from, int64_t to) { return to < from ? int64_t(0) : (to - from) / 2 + 1; };
    const int64_t lowOdd = std::max<int64_t>(firstRow | 1, 1);
    const int64_t highOdd = std::min<int64_t>(lastRow, lastOdd);
    const int64_t lowEven = std::max<int64_t>(firstRow + (firstRow & 1), 0);
    const int64_t highEven = std::min<int64_t>(lastRow, lastEven);
    const int64_t columns = static_cast<int64_t>(lastCol) - firstCol + 1;
    if (columns * (countIn(lowOdd, highOdd) + countIn(lowEven, highEven)) > kMaxScales)
        throw std::bad_alloc();

    const double span = static_cast<double>(lastCol) - firstCol;
    for (int64_t n = lastCol; n >= firstCol; --n) {
        m_progress.SetProgress(from + (to - from) * (span > 0.0 ? (lastCol - n) / span : 0.0));
        m_abort.ThrowIfAborted();
        for (int pass = 0; pass < 2; ++pass) {
            const int64_t from = pass == 0 ? lowOdd : lowEven;
            const int64_t to = pass == 0 ? highOdd : highEven;
            for (int64_t q = from; q <= to; q += 2) {
                m_abort.ThrowIfAborted();
                const DoublePoint g(periodX * (n + 0.5 * static_cast<double>(q % 2)) + m_gridRect.left,
                                    q * periodY + m_gridRect.top);
                DrawScale<Snake, FromSource>(g, n, q);
            }
        }
    }
}

template <typename T>
template <bool Snake, bool FromSource>
void ScaleDrawer<T>::DrawScale(const DoublePoint& g, int64_t column, int64_t row)
{
    const DoublePoint gi = ToImage(g);
    const IntPoint centre(RoundToInt(gi.x), RoundToInt(gi.y));
    Rect F = m_stampRect;
    F.Offset(centre);
    F.Inflate(1);
    const Rect footprint = F;
    const Rect P1 = Rect::Intersection(F, m_input);
    if (!m_seamless) {
        F = Rect::Intersection(F, m_region);
        if (F.IsEmpty())
            return;
    }
    const Rect P2 = Rect::Intersection(F, m_region);

    Rect cover = m_coverBox;
    cover.Offset(centre);
    const uint64_t key = (static_cast<uint64_t>(column) << 32) ^ static_cast<uint32_t>(row);
    const bool needed = FromSource || m_drawWhole;
    ScaleStatistics known;
    bool measured = false;
    if (needed) {
        const auto local = m_statistics.find(key);
        if (local != m_statistics.end()) {
            known = local->second;
            measured = true;
        } else {
            measured = m_layout.Statistics().Find(key, known);
        }
    }
    const bool stats = needed && !measured;
    // Pass 1 writes the window around the cover box (or the whole footprint)
    // and measures the statistics over the cover box.
    const Rect write = Rect::Intersection(Rect::Intersection(P1, m_window),
                                          m_writeFootprint ? P1 : Rect::Intersection(cover.Inflated(1), P1));
    const Rect measure = stats ? Rect::Intersection(P1, cover) : Rect();
    const Rect walk = measure.IsEmpty() ? write : (write.IsEmpty() ? measure : write.United(measure));
    if (walk.IsEmpty())
        return;

    const double side = m_grid.side;
    const double H = m_height;
    int64_t selectedCount = 0;
    int64_t sampleCount = 0;
    double colourSum[Pixel<T>::kMaxSamples] = {0.0};
    const int32_t channels = m_format.colorChannels;
    const bool sourceAlpha = m_format.hasAlpha;

    for (int32_t y = walk.top; y < walk.bottom; ++y) {
        const bool writeRow = y >= write.top && y < write.bottom;
        const bool measureRow = y >= measure.top && y < measure.bottom;
        int32_t x0 = walk.right;
        int32_t x1 = walk.left;
        if (writeRow) {
            x0 = std::min(x0, write.left);
            x1 = std::max(x1, write.right);
        }
        if (measureRow) {
            x0 = std::min(x0, measure.left);
            x1 = std::max(x1, measure.right);
        }
        for (int32_t x = x0; x < x1; ++x) {
            const bool inWrite = writeRow && x >= write.left && x < write.right;
            const bool inMeasure = measureRow && x >= measure.left && x < measure.right;
            if (!inWrite && !inMeasure)
                continue;
            const IntPoint w = m_seamless ? m_selection.WrapPoint(IntPoint(x, y)) : IntPoint(x, y);
            const DoublePoint p = ToLattice(x, y);
            const LayoutSample& l = m_layout.At(w);
            const double lx = p.x - static_cast<double>(l.warpX) - g.x;
            const double ly = p.y - static_cast<double>(l.warpY) - g.y;
            double m = m_stamp.Sample(lx, ly);
            double coverage;
            if (Snake) {
                coverage = ClampDouble(side * 0.5 * m / H, 0.0, 1.0);
            } else {
                coverage = m_grid.HexCellCoverage(lx, ly);
                double e = l.edgeBump;
                if (e < 0.25)
                    e = 0.0;
                m = std::max(e, m);
            }
            if (inWrite) {
                m_heights.At(x, y) = static_cast<double>(l.roughness) + m;
                m_coverage.At(x, y) = coverage;
            }
            if (!inMeasure || !(coverage > 0.0))
                continue;
            int32_t maskValue = 0;
            // Selected: above 127 (8-bit) or 16384 (16-bit).
            const bool selected = MaskAt(w, maskValue) && maskValue > kMax / 2;
            if (m_drawWhole && selected)
                ++selectedCount;
            if (FromSource && selected && m_sourceBounds.ContainsPoint(w)) {
                const T* s = m_source->PixelAddress(w.x, w.y);
                const double a = sourceAlpha ? static_cast<double>(s[m_format.AlphaIndex()]) / kMax : 1.0;
                if (a > 0.0) {
                    ++sampleCount;
                    const T* c = s + m_format.FirstColorIndex();
                    for (int32_t j = 0; j < channels; ++j)
                        colourSum[j] += static_cast<double>(c[j]) / kMax;
                }
            }
        }
    }

    if (stats) {
        known.drawn = !(m_drawWhole && selectedCount == 0) && !(FromSource && sampleCount == 0);
        if (FromSource && known.drawn) {
            Pixel<T> average(m_format);
            T* a = average.ColorSamples();
            for (int32_t j = 0; j < channels; ++j)
                a[j] = UnitSample<T>(colourSum[j] / static_cast<double>(sampleCount));
            average.SetOpaque();
            std::copy(average.data, average.data + m_format.samplesPerPixel, known.average);
        }
        // Every pixel the statistics could count was measured, and those in
        // the picture lay in this task's source: any task of the render
        // measures the same, so the render keeps them.
        const Rect counted = Rect::Intersection(footprint, cover);
        if (m_seamless || (counted.IsInside(m_input) && Rect::Intersection(counted, m_frame).IsInside(m_sourceBounds)))
            m_layout.Statistics().Store(key, known);
        else
            m_statistics[key] = known;
    }
    Pixel<T> average(m_format);
    if (needed) {
        if (!known.drawn)
            return;
        std::copy(known.average, known.average + m_format.samplesPerPixel, average.data);
        m_base.SetOpaque();
        m_edge.SetOpaque();
    }

    // Pass 2 over the covered part of P2.
    const Rect blend = Rect::Intersection(P2, cover);
    Pixel<T> colour(m_format);
    Pixel<T> out(m_format);
    Pixel<T> src(m_format);
    Pixel<T> target(m_format);
    Pixel<double> D(m_format);
    const double factor = m_color.edgeFactor;
    for (int32_t y = blend.top; y < blend.bottom; ++y) {
        for (int32_t x = blend.left; x < blend.right; ++x) {
            double coverValue = m_coverage.Get(x, y);
            if (!(coverValue > 0.0))
                continue;
            const double z = m_heights.Get(x, y);
            const double gx = (m_heights.Get(x + 1, y) - m_heights.Get(x - 1, y)) * 0.5 * 0.4;
            const double gy = (m_heights.Get(x, y + 1) - m_heights.Get(x, y - 1)) * 0.5 * 0.4;
            const double rel = z / H;
            const double h = Clamp01(rel);
            if (FromSource) {
                // The cell lies inside the source; a pixel that did not would
                // take the average alone.
                src.data = m_sourceBounds.ContainsPoint(x, y) ? m_source->PixelAddress(x, y) : average.data;
                const double t = Snake ? 1.0 : SmoothStep(0.0, 0.5, h);
                // A blend of alpha 0 (a lizard's foot over a fully
                // transparent source pixel) writes no colour: the base then
                // takes the scale's average rather than whatever the pixel
                // before left in it.
                m_base.Assign(average);
                LerpPixels(t, src, average, m_base);
                const T* b = m_base.ColorSamples();
                T* e = m_edge.ColorSamples();
                for (int32_t j = 0; j < channels; ++j)
                    e[j] = UnitSample<T>(Clamp01(static_cast<double>(b[j]) / kMax * factor));
                src.data = src.storage;
            }
            LerpPixels(h, m_edge, m_base, colour);
            colour.ToDoublePixel(D);
            const Vector2<double> gradient(gx, gy);
            const double q = gx * gx + gy * gy;
            ShadePixel(D, m_shading.shadow, 1.0 - 0.75 * m_lightBoost * (rel - 1.0), gradient, q, m_light, 1.0);
            AddSharpHighlight<double>(D, m_shading.highlight, gradient, q, m_light, 0.5, 1.0);
            if constexpr (sizeof(T) == 1)
                D.ToPixel8(out);
            else
                D.ToPixel16(out);
            if (!m_drawWhole) {
                int32_t maskValue = 0;
                coverValue = MaskAt(IntPoint(x, y), maskValue) ? coverValue * maskValue / kMax : 0.0;
            }
            target.data = m_cell.PixelAddress(x, y);
            LerpPixels(coverValue, target, out, target);
            target.data = target.storage;
        }
    }
}

} // namespace

template <typename T>
void DrawScales(const Settings& settings, const RenderContext<T>& context, double pixelScale,
                const ReptileSkinLayout& layout, Image<T>& cell, AbortTester& abort, ProgressUpdateSink& progress)
{
    ScaleDrawer<T> drawer(settings, context, pixelScale, layout, cell, abort, progress);
    drawer.Draw();
}

template void DrawScales<unsigned char>(const Settings&, const RenderContext<unsigned char>&, double,
                                        const ReptileSkinLayout&, Image<unsigned char>&, AbortTester&,
                                        ProgressUpdateSink&);
template void DrawScales<unsigned short>(const Settings&, const RenderContext<unsigned short>&, double,
                                         const ReptileSkinLayout&, Image<unsigned short>&, AbortTester&,
                                         ProgressUpdateSink&);

} // namespace didora::reptileskin
