#include "effects/Smoke/SmokeRenderStageTask.h"

#include "effects/Smoke/SmokeBillowing.h"
#include "effects/Smoke/SmokeWispy.h"
#include "engines/TurnedBox.h"
#include "image/core/ParallelFor.h"
#include "image/core/Pixel.h"
#include "image/core/SampleTraits.h"
#include "image/core/SingleChannelImage.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <type_traits>

namespace didora::smoke {

namespace {

/// UnitToByte or UnitToWord by the sample type.
template <typename T>
T UnitToSample(double v)
{
    if constexpr (std::is_same<T, unsigned char>::value)
        return UnitToByte(v);
    else
        return UnitToWord(v);
}

/// True when no layer of column c can give the smoke-frame point q any
/// density: every point the kernel may move q to (at most `shift` sideways)
/// lies outside the column, or lies at least margin + 1 rows below the
/// column's highest edge sample among the base columns it can map to. There
/// both kernels give exactly nothing (the wispy fade-in is 0 from `margin`
/// below the edge on, the billowing kernel stops there), so skipping them,
/// noise fields and all, leaves every result as it was.
inline bool BelowTheSmoke(const ColumnPlan& c, const DoublePoint& q, double shift, double margin)
{
    const SmokeColumn& g = c.geometry;
    const double k = (g.bottom + g.depth - q.y) / g.depth;
    if (!(k > 0.0) || !std::isfinite(k))
        return false; // no bound: the kernel decides
    double fLow = (q.x - shift - g.cx) / k;
    double fHigh = (q.x + shift - g.cx) / k;
    if (!(fHigh > g.start && fLow < g.end))
        return true;
    fLow = std::max(fLow, g.start);
    fHigh = std::min(fHigh, g.end);
    // One entry more on each side than the exact positions read.
    const double first = std::max(0.0, std::floor(fLow - g.left + g.cx) - 1.0);
    const double last = std::min(static_cast<double>(g.width - 1), std::floor(fHigh - g.left + g.cx) + 2.0);
    if (first > last)
        return true;
    float highest;
    if (!c.edgeMaximum.Maximum(static_cast<int32_t>(first), static_cast<int32_t>(last), highest))
        return true;
    return q.y - highest >= margin + 1.0;
}

/// What the final pass of one cell needs besides the kernel: the smoke and
/// light colours in the smoke pixel's format and the selection to cut by.
template <typename T>
struct Composition {
    Composition(const SmokePrepared& p, const RenderContext<T>& context, const PixelFormat& cellFormat)
        : smokeFormat(cellFormat), smokeColor(), lightColor()
    {
        smokeFormat.hasAlpha = true;
        smokeFormat.UpdateSamplesPerPixel();
        smokeColor = Pixel<double>(smokeFormat);
        p.settings.smokeColor.ToPixelDouble(smokeColor);
        lightColor = Pixel<double>(smokeFormat);
        p.settings.lightColor.ToPixelDouble(lightColor);
        // Mask A: the selection at render scale, or full over the source's
        // rectangle without one.
        mask = context.scaledMask;
        maskRect = mask ? mask->Bounds() : (context.source ? context.source->Bounds() : Rect());
        const bool layerShape = context.layerTransparencyIsMask;
        behindLayer = layerShape && p.settings.maskSelection;
        cutBySelection = !layerShape && p.settings.maskSelection;
    }

    /// True where the selection cuts the smoke's alpha to 0 whatever it is.
    bool Hidden(int32_t x, int32_t y) const
    {
        if (!cutBySelection || !maskRect.ContainsPoint(x, y))
            return false;
        return !mask || *mask->SampleAddress(x, y) >= SampleTraits<T>::kMax;
    }

    PixelFormat smokeFormat; ///< the cell's format with an alpha sample
    Pixel<double> smokeColor;
    Pixel<double> lightColor;
    const SingleChannelImage<T>* mask = nullptr;
    Rect maskRect;
    bool behindLayer = false;
    bool cutBySelection = false;
};

/// The column walk over `band` (rows of the cell's smoke area): for each
/// drawn column in order, the band's pixels its box reaches, every layer
/// through the kernel, raising D and G (both over `band`).
/// Pixels the selection hides entirely are left out: their smoke would be
/// cut to nothing.
template <typename T, typename Kernel>
void WalkColumns(const SmokePrepared& p, const Kernel& kernel, const Composition<T>& composition, const Rect& band,
                 SingleChannelImage<float>& D, SingleChannelImage<float>& G, AbortTester& abort)
{
    const double* m = p.frame.m;
    for (int32_t i = 0; i < p.columnCount; ++i) {
        const ColumnPlan& c = p.columns[static_cast<size_t>(i)];
        if (!c.drawn)
            continue;
        const Rect r = Rect::Intersection(c.visit, band);
        if (r.IsEmpty())
            continue;
        abort.ThrowIfAborted();
        const Rect& box = c.box;
        const double shift = kernel.MaximumShift(c) + 1.0;
        for (int32_t y = r.top; y < r.bottom; ++y) {
            abort.ThrowIfAborted();
            // The columns of this row whose smoke-frame point can lie in the
            // box, one pixel wider than exact (the exact test follows).
            int32_t first = r.left;
            int32_t last = r.right - 1;
            if (!ColumnsInTurnedBox(p.frame, box, y, first, last))
                continue;
            float* d = D.SampleAddress(first, y);
            float* g = G.SampleAddress(first, y);
            for (int32_t x = first; x <= last; ++x, ++d, ++g) {
                const DoublePoint q(m[0] * x + m[1] * y, m[2] * x + m[3] * y);
                if (!(q.x >= box.left && q.x < box.right && q.y >= box.top && q.y < box.bottom))
                    continue;
                if (composition.Hidden(x, y))
                    continue;
                double h;
                if (!ColumnEdgeDistance(c.geometry, q, h))
                    continue;
                if (BelowTheSmoke(c, q, shift, p.margin))
                    continue;
                for (int32_t j = 0; j < p.layers; ++j)
                    kernel.Step(c, i, j, q, h, x, y, *d, *g);
            }
        }
    }
}

/// The final pass over `band`: the smoke colour and alpha of every pixel from
/// D and G, composited with the cell.
template <typename T, typename Kernel>
void CompositeSmoke(const Kernel& kernel, const Composition<T>& k, Image<T>& cell, const Rect& band,
                    const SingleChannelImage<float>& D, const SingleChannelImage<float>& G, AbortTester& abort)
{
    constexpr int32_t kMax = SampleTraits<T>::kMax;
    const double* sc = k.smokeColor.ColorSamples();
    const double* lc = k.lightColor.ColorSamples();
    const int32_t channels = k.smokeFormat.colorChannels;
    Pixel<T> smoke(k.smokeFormat);
    T* smokeSamples = smoke.ColorSamples();
    T* smokeAlpha = smoke.AlphaSample();
    Pixel<T> o(cell.format);
    for (int32_t y = band.top; y < band.bottom; ++y) {
        abort.ThrowIfAborted();
        const float* d = D.SampleAddress(band.left, y);
        const float* g = G.SampleAddress(band.left, y);
        for (int32_t x = band.left; x < band.right; ++x, ++d, ++g) {
            double soot, light, alpha;
            kernel.Finish(*d, *g, soot, light, alpha);
            int32_t smokeOpacity = UnitToSample<T>(alpha);
            if (k.cutBySelection && k.maskRect.ContainsPoint(x, y)) {
                const int32_t selected = k.mask ? std::min<int32_t>(*k.mask->SampleAddress(x, y), kMax) : kMax;
                smokeOpacity = smokeOpacity * (kMax - selected) / kMax;
            }
            // Transparent smoke leaves the pixel exactly as it is.
            if (smokeOpacity == 0)
                continue;
            for (int32_t c = 0; c < channels; ++c) {
                double s = sc[c];
                s = s - soot * s; // thin smoke darkens toward black
                smokeSamples[c] = UnitToSample<T>(s + (lc[c] - s) * light);
            }
            *smokeAlpha = static_cast<T>(smokeOpacity);
            o.data = cell.PixelAddress(x, y);
            if (k.behindLayer)
                o.CompositeOver(o, smoke);
            else
                o.CompositeOver(smoke, o);
        }
    }
}

/// Rows of a cell's smoke area drawn as one piece of work.
constexpr int32_t kBandRows = 16;

/// The smoke of `area` (within the cell) in bands of rows, run on the calling
/// thread and on idle render threads (ParallelFor): each band walks every
/// column over its rows and then composites them. Every pixel sees the
/// columns in the same order whatever the bands, so the result does not
/// depend on them.
template <typename T, typename Kernel>
void DrawWith(const SmokePrepared& p, const Kernel& kernel, const RenderContext<T>& context, Image<T>& cell,
              const Rect& area, AbortTester& abort, ProgressUpdateSink& progress)
{
    const Composition<T> composition(p, context, cell.format);
    const int32_t bands = (area.Height() + kBandRows - 1) / kBandRows;
    std::atomic<int32_t> finished{0};
    const std::thread::id caller = std::this_thread::get_id();
    ParallelFor(bands, AvailableThreads(), [&](int part) {
        const int32_t top = area.top + part * kBandRows;
        const Rect band(area.left, top, area.right, std::min(area.bottom, top + kBandRows));
        SingleChannelImage<float> D(band);
        D.Fill(0.0f);
        SingleChannelImage<float> G(band);
        G.Fill(0.0f);
        WalkColumns<T>(p, kernel, composition, band, D, G, abort);
        CompositeSmoke<T>(kernel, composition, cell, band, D, G, abort);
        const int32_t done = ++finished;
        // Progress sinks are not shared between threads.
        if (std::this_thread::get_id() == caller)
            progress.SetProgress(0.3 + 0.7 * done / bands);
    });
}

/// Draws the smoke of the prepared render into `cell` (a view of the output
/// over the task's cell, holding the source pixels).
template <typename T>
void DrawSmokeCell(const SmokePrepared& p, const RenderContext<T>& context, Image<T>& cell, AbortTester& abort,
                   ProgressUpdateSink& progress)
{
    // Only pixels some drawn column's box reaches can change: elsewhere the
    // density stays 0 and the smoke alpha with it.
    const Rect cellRect = cell.Bounds();
    Rect area;
    for (const ColumnPlan& c : p.columns)
        if (c.drawn)
            area = Rect::United(area, Rect::Intersection(c.visit, cellRect));
    if (!area.IsEmpty()) {
        if (p.settings.billowing)
            DrawWith<T>(p, BillowingKernel{p}, context, cell, area, abort, progress);
        else
            DrawWith<T>(p, WispyKernel{p}, context, cell, area, abort, progress);
    }
    progress.SetProgress(1.0);
}

} // namespace

template <typename T>
void SmokeRenderStageTask<T>::Render(const Settings& settings)
{
    const RenderContext<T>& context = this->Context();
    AbortTester& abort = this->Abort();
    ProgressUpdateSink& sink = this->Progress();
    abort.ThrowIfAborted();
    // Without a selection mask the whole source is selected: with Mask
    // selection (and no layer transparency as the shape) every smoke pixel
    // over it is cut to nothing, and the cell keeps its source pixels.
    const Rect cellRect = this->Cell().Bounds();
    if (settings.maskSelection && !context.layerTransparencyIsMask && !context.scaledMask && context.source &&
        Rect::Intersection(context.source->Bounds(), cellRect) == cellRect) {
        sink.SetProgress(1.0);
        return;
    }
    const std::shared_ptr<const SmokePrepared> prepared = this->Prepared().Get([&](const auto& parallelFor) {
        (void)parallelFor; // the search's own loops run on the waiting tasks
        ProgressRange searching(&sink, 0.1, 0.25);
        return PrepareSmoke<T>(settings, context, abort, searching);
    });
    DrawSmokeCell<T>(*prepared, context, this->Cell(), abort, sink);
}

template class SmokeRenderStageTask<unsigned char>;
template class SmokeRenderStageTask<unsigned short>;

} // namespace didora::smoke
