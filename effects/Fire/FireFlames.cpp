/*
 * Turns the edges of a selection into flames in two stages. PrepareFire gathers what does not
 * depend on the cell (colour table, flame frame, one plan per region, noise fields) into a shared
 * preparation that drawing reads as const. DrawFireCell then lets each region that reaches its
 * cell add to a float density image, and only afterwards turns density into colour and composites
 * it. Geometry is worked out in a turned flame frame where flames rise towards smaller Y, so
 * pixels are mapped into it before a plan is consulted.
 */
#include "effects/Fire/FireFlames.h"

#include "effects/framework/EffectTaskHelpers.h"
#include "effects/framework/core/RenderStatus.h"
#include "engines/GradientLightTable.h"
#include "engines/MaskRegions.h"
#include "engines/TurnedBox.h"
#include "image/core/Pixel.h"
#include "image/core/RandomGenerator.h"
#include "image/core/SampleTraits.h"
#include "image/core/SingleChannelImage.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace didora::fire {

namespace {

// A region takes the fields at index % 10 and the one after it, so region 9 uses fields 9 and 0,
// and regions 0 and 10 share theirs. PrepareFire must fill both lists with this many entries.
constexpr int32_t kFieldCount = 10;
// Marks a column without a profile value. It is compared exactly, so it must stay the same
// constant the analysis uses.
constexpr double kNoProfileSample = MaskRegions::kNoSample;

template <typename T>
void BuildColorTable(FirePreparation<T>& p, const PixelFormat& outputFormat)
{
    ColorGradientData data;
    if (p.settings.naturalColors)
        data = BuiltInFlameGradient();
    else
        data.FromString(p.settings.gradient);
    // The table has its own pixel format, which is kept because its entries must be read with that
    // layout and not the cell's.
    GradientLightTable<T> table(data, outputFormat);
    p.tableFormat = table.format;
    p.tableEntries = table.entries;
    p.colorTable = std::move(table.samples);
}

/// The flame plan of every region with non-empty bounds; `L` is the column
/// length, `v` the sideways growth and `W` the waver reach, all in render
/// pixels.
template <typename T>
void PlanRegions(FirePreparation<T>& p, const MaskRegions& analysis, double L, double v, double W)
{
    const Settings& s = p.settings;
    const double e = s.softenEdges;
    const int32_t count = std::min<int32_t>(analysis.count, static_cast<int32_t>(analysis.regions.size()));
    // Widths are measured against the widest region, so this has to be complete before the
    // planning loop. A region with non-empty bounds makes it positive, which keeps the division
    // for D valid.
    int32_t maxWidth = 0;
    for (int32_t i = 0; i < count; ++i)
        maxWidth = std::max(maxWidth, analysis.regions[i].bounds.right - analysis.regions[i].bounds.left);
    const double W2 = std::min(W, 3.0 * maxWidth);
    const double Ir = s.intensity * 0.0030000000000000005 + 0.7;
    // Soft edges trade the band above the base against the fade below it. At softenEdges 0, Sd is
    // 0.025 and Fk 0.6; at 50 they are 0.275 and 0; at 100 they are 0.525 and -0.6, so the fade
    // turns negative and the flames end above the base profile.
    const double Sd = (e + 5.0) / 100.0 * 0.5;
    const double Fk = 0.6 - 0.012 * e;
    const BiasCurve widthCurve(0.1);

    for (int32_t i = 0; i < count; ++i) {
        const MaskRegion& region = analysis.regions[i];
        if (region.bounds.IsEmpty())
            continue;
        const int32_t width = region.bounds.right - region.bounds.left;
        const int32_t height = region.bounds.bottom - region.bounds.top;
        FireRegionPlan plan;
        // The analysis index is kept, not the position in p.regions, because skipped regions make
        // the two differ and the index picks the noise fields.
        plan.index = i;
        plan.bounds = region.bounds;

        const double D = static_cast<double>(width) / maxWidth;
        const double b = widthCurve.Apply(D);
        double Lr = b * L;
        const double a = ClampDouble(Lr / height, 0.0, 1.0);
        const double r = ClampDouble(static_cast<double>(width) / height, 0.0, 1.0);
        // Waver shrinks for regions taller than they are wide: width 50 and height 100 give r =
        // 0.5, and so a quarter of the reach. It also shrinks when the column is shorter than the
        // region is high.
        const double Ew = r * r * b * W2 * a;
        const double S = std::ceil(Lr * Sd);
        const double F = std::min(Fk * S, 15.0);
        double Ireg = Ir;
        // Slight regions get half the column length and an intensity eased in over 10 pixels of
        // width. S, F and Ew are already taken from the full length, so moving this block up would
        // change them as well.
        if (width <= 10) {
            Lr = Lr / 2.0;
            Ireg = SmoothStep(0.0, 10.0, width) * Ir;
        }
        // The box has to hold everything the drawing can reach, since pixels outside it are
        // skipped: growth plus waver at the sides, the column above, the fade below. A negative F
        // pulls the bottom edge up.
        const double g = v + Ew;
        plan.grown = region.bounds;
        plan.grown.left -= CeilToInt(g);
        plan.grown.right += CeilToInt(g);
        plan.grown.top -= CeilToInt(Lr);
        plan.grown.bottom += CeilToInt(F);
        plan.visit = p.frame.InverseMapBounds(plan.grown);

        plan.columnLength = Lr;
        plan.softBand = S;
        plan.fade = F;
        plan.waverAmplitude = Ew;
        // At most 0.8 for softenEdges of 0 or more, which leaves at least 0.2 for the later
        // division by 1 - D2.
        plan.flatPart = D * (1.0 - 0.01 * e) * 0.8;
        plan.intensity = Ireg;
        // Sets how fast columns spread with height. Width 100, Lr 80 and g 20 give 160, so 80
        // pixels above the bottom the factor is 240 / 160 = 1.5 and each half has widened by 25
        // pixels. Without sideways reach the huge depth keeps the factor practically at 1.
        plan.flameDepth = g > 0.0 ? width * 0.4 * Lr / g : 1e9;
        plan.regionDepth = region.depth;
        plan.mappedLeft = region.mappedLeft;
        plan.mappedRight = region.mappedRight;
        plan.centre = region.centre;
        plan.halfExtent = region.halfExtent;
        plan.baseProfile = region.rowProfile;
        plan.secondProfile = region.columnProfile;
        p.regions.push_back(std::move(plan));
    }
}

/// The flames of one region over `rect` (inside the density image), added
/// into the density image.
template <typename T>
void AddRegionFlames(const FirePreparation<T>& p, const FireRegionPlan& plan, const Rect& rect,
                     SingleChannelImage<float>& density, AbortTester& abort, ProgressUpdateSink& progress)
{
    static const BiasCurve intensityCurves[2] = {BiasCurve(0.4), BiasCurve(0.7)};
    static const BiasCurve heightCurves[2] = {BiasCurve(0.7), BiasCurve(0.8)};

    const double* m = p.frame.m;
    const int32_t width = plan.bounds.right - plan.bounds.left;
    // Half the distance between the outer pixel columns: left 10 and width 5 give halfw 2 and
    // centre 12. An offset from the centre plus halfw is therefore a profile index, 0 at the left
    // column.
    const double halfw = (width - 1) * 0.5;
    const double c0 = plan.bounds.left + halfw;
    const double bottom = plan.bounds.bottom;
    const Rect& box = plan.grown;
    const double Lr = plan.columnLength;
    const double S = plan.softBand;
    const double F = plan.fade;
    const double fd = plan.flameDepth;
    const double rd = plan.regionDepth;
    const double D2 = plan.flatPart;
    const double xs = p.sideGrowth;
    const bool narrowing = p.settings.expansion < 0;
    const NoiseField<double>* waver[2] = {p.waverFields[plan.index % kFieldCount].get(),
                                          p.waverFields[(plan.index + 1) % kFieldCount].get()};
    const NoiseField<double>* intensity[2] = {p.intensityFields[plan.index % kFieldCount].get(),
                                              p.intensityFields[(plan.index + 1) % kFieldCount].get()};

    const double rows = rect.Height();
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        abort.ThrowIfAborted();
        // The columns of this row whose flame-frame point can lie in the
        // grown box, one pixel wider than exact (the exact test follows).
        int32_t first = rect.left;
        int32_t last = rect.right - 1;
        if (!ColumnsInTurnedBox(p.frame, box, y, first, last)) {
            progress.SetProgress((y - rect.top + 1) / rows);
            continue;
        }
        float* out = density.SampleAddress(first, y);
        for (int32_t x = first; x <= last; ++x, ++out) {
            const double X = m[0] * x + m[1] * y;
            const double Y = m[2] * x + m[3] * y;
            // Written as a negated conjunction so that a NaN coordinate is rejected too.
            if (!(X >= box.left && X < box.right && Y >= box.top && Y < box.bottom))
                continue;
            // The spread factor is 1 at the region's bottom and grows upwards. Dividing by it
            // leads a pixel back to the base column its flame starts from; the zero test protects
            // that division.
            const double pf = (bottom - Y + fd) / fd;
            if (pf == 0.0)
                continue;
            const double X1 = (X - c0) / pf;
            if (!(plan.mappedLeft < X1 && X1 < plan.mappedRight))
                continue;
            const double B0 = FireColumnProfileAt(plan.baseProfile, X1 + halfw);
            if (B0 == kNoProfileSample || FireColumnProfileAt(plan.secondProfile, X1 + halfw) == kNoProfileSample)
                continue;

            // Height above the base as a share of the column, 0 below the base. Waver grows with
            // its square, so halfway up it has a quarter of its amplitude and the foot of the
            // flame stays in place.
            const double h = std::max(0.0, (B0 - Y) / Lr);
            const double amp = plan.waverAmplitude * h * h;
            // sideGrowth is negative when narrowing, so this exceeds 1 and increases with height.
            // At expansion -10 and h 0.5 it is 1.75, which moves u from 0.4 to 0.7 and nearer to
            // the dim side.
            const double side = 1.0 - h * xs;
            const double pr = (bottom - Y + rd) / rd;
            double acc = 0.0;
            double px = X;
            // Two layers with different noise and curves are combined. px carries over, so the
            // second layer is displaced from where the first ended, even if the first was skipped;
            // the update must stay ahead of the tests.
            for (int k = 0; k < 2; ++k) {
                px = px + amp * waver[k]->ValueAtPoint(DoublePoint(px, Y));
                if (pr == 0.0)
                    continue;
                // The displaced point is traced back with the region's own depth, not the flame
                // depth used for X1, so the base has to be looked up again.
                const double X2 = (px - c0) / pr;
                if (!(plan.mappedLeft < X2 && X2 < plan.mappedRight))
                    continue;
                const double B = FireColumnProfileAt(plan.baseProfile, X2 + halfw);
                if (B == kNoProfileSample ||
                    FireColumnProfileAt(plan.secondProfile, X2 + halfw) == kNoProfileSample)
                    continue;
                const double dy = B - Y;
                double u = ClampDouble((X2 - plan.centre) / plan.halfExtent, -1.0, 1.0);
                if (narrowing)
                    u = u * side;
                const double I =
                    intensityCurves[k].Apply(ClampDouble(intensity[k]->ValueAtPoint(DoublePoint(px, Y)) + p.intensityOffset,
                                                         0.0, 1.0)) *
                    plan.intensity;
                // Full strength across the flat middle, then a quadratic drop: D2 0.4 and u 0.7
                // give sv 0.5 and a factor of 0.75. Narrowing can push sv past 1 and the factor
                // below zero, which the clamp of val turns into 0.
                const double sv = std::max(0.0, std::fabs(u) - D2) / (1.0 - D2);
                const double f = FireHeightFalloff(dy, S, F, Lr, heightCurves[k]);
                const double val = ClampDouble(I * (1.0 - sv * sv) * f, 0.0, 1.0);
                // Overlap fills up the remaining gap instead of summing: 0.5 over 0.5 gives 0.75.
                // The same rule merges the result into the density image, so overlapping regions
                // stay within 1.
                acc = ClampDouble(val + acc * (1.0 - val), 0.0, 1.0);
            }
            *out = static_cast<float>(acc + (1.0 - acc) * *out);
        }
        progress.SetProgress((y - rect.top + 1) / rows);
    }
}

} // namespace

// Both branches measure from dy = S, the brightest height. Below it the ratio reaches 1 at dy =
// -F, above it the curve's input reaches 0 at dy = Lr. With S 10, F 6 and Lr 50, dy 2 gives 8 / 16
// = 0.5 and dy 30 gives 1 - 20 / 40 = 0.5.
double FireHeightFalloff(double dy, double S, double F, double Lr, const BiasCurve& curve)
{
    if (dy < S)
        return BiasedSmoothFalloff(std::fabs(dy - S) / (F + S), 0.65);
    // A column no longer than its soft band has no upper part; dividing by
    // Lr - S there gave no number at all.
    if (!(Lr - S > 0.0))
        return 0.0;
    return curve.Apply(Clamp01(1.0 - std::fabs(dy - S) / (Lr - S)));
}

// Clamps, then truncates, so the last entry needs a density of 1: with last 255, 0.5 gives 127.
// The result stays within the table as long as last is not negative.
int32_t FireColorTableIndex(float density, int32_t last)
{
    float A = density;
    if (!(A >= 0.0f))
        A = 0.0f; // NaN too
    else if (A > 1.0f)
        A = 1.0f;
    return static_cast<int32_t>(A * static_cast<float>(last));
}

template <typename T>
boost::shared_ptr<const FirePreparation<T>> PrepareFire(const Settings& settings, const RenderContext<T>& context,
                                                        const PixelFormat& outputFormat, AbortTester& abort,
                                                        ProgressUpdateSink& progress)
{
    boost::shared_ptr<FirePreparation<T>> p = boost::make_shared<FirePreparation<T>>();
    p->settings = settings;
    const Settings& s = p->settings;
    abort.ThrowIfAborted();
    RandomGenerator random(s.seed);
    BuildColorTable(*p, outputFormat);

    const double scale = TaskPixelScale(context);
    // L1 is the column length at scale 1 and L the one in render pixels. Region geometry uses L;
    // the noise sizes derive from L1 because the noise fields are given the scale separately.
    const double L1 = ColumnLength(s, context.referenceRect, 1.0f);
    const double L = ColumnLength(s, context.referenceRect, static_cast<float>(scale));
    // Negative expansion adds no sideways growth here; it acts through sideGrowth, which keeps the
    // sign. L 200 and expansion 20 give 20 pixels.
    const double v = std::max(0.0, 0.005 * L * s.expansion);
    const double W = WaverReach(s, L);
    const double w = (0.001 * s.flameWidth + 0.03) * L1;
    p->frame = FlameFrame(s.direction);
    p->intensityOffset = static_cast<float>(0.003 * s.intensity + 0.3);
    p->sideGrowth = 0.15 * s.expansion;

    // The edges of the selection; without a mask the whole selection
    // rectangle is selected (not the chunk: its edges would start flames at
    // every chunk border).
    MaskRegions analysis;
    analysis.transform = p->frame;
    const Rect selection = context.scaledSelectionRect;
    const SingleChannelImage<T>* mask = context.scaledMask;
    std::unique_ptr<SingleChannelImage<T>> fullySelected;
    // With neither a mask nor a selection area the analysis is not run, so it contributes no
    // regions to plan.
    if (!mask && !selection.IsEmpty()) {
        fullySelected.reset(new SingleChannelImage<T>(selection));
        FillAskingAbort<T>(*fullySelected, static_cast<T>(SampleTraits<T>::kMax), abort);
        mask = fullySelected.get();
    }
    if (mask) {
        ProgressRange range(&progress, 0.0, 0.9);
        int status = 0;
        analysis.FindRegionsInPerspective<T>(status, abort, &range, selection, *mask, v, L, s.startFromBottom, 1.0,
                                             0.05);
        // Checked before planning, so a failed analysis does not become flame plans.
        ThrowOnRenderStatus(KWResult(status));
    }
    fullySelected.reset();
    PlanRegions(*p, analysis, L, v, W);

    // Falls from 20 w at turbulence 0 to 8 w at turbulence 100.
    const double q = 2.0 * w * (10.0 - 0.06 * s.turbulence);
    const double intensityHeight = std::max(2.0 * w, 0.25 * L1);
    for (int32_t i = 0; i < kFieldCount; ++i) {
        // Two separate statements fix the order of the draws; inside one argument list the
        // compiler could choose it, and the same seed could give other flames.
        const double r1 = random.NextDoubleInRange(0.8, 1.2);
        const double r2 = random.NextDoubleInRange(0.8, 1.2);
        // Added as unsigned because a seed near the int32_t maximum would otherwise overflow a
        // signed sum, which is undefined.
        const int32_t seed = static_cast<int32_t>(static_cast<uint32_t>(s.seed) + static_cast<uint32_t>(i));
        p->waverFields.push_back(boost::make_shared<NoiseField<double>>(DoublePoint(r1 * q, r2 * q), 1.0, seed,
                                                                        scale, false, IntPoint(0, 0), true));
    }
    for (int32_t i = 0; i < kFieldCount; ++i) {
        // Neighbouring fields alternate in amplitude. As kFieldCount is even, a region's pair
        // holds one of each, even for fields 9 and 0. The float constants are widened, so they
        // differ slightly from the doubles 0.9 and 1.1.
        const double amplitude = (i % 2 == 0) ? static_cast<double>(0.9f) : static_cast<double>(1.1f);
        const int32_t seed = static_cast<int32_t>(static_cast<uint32_t>(s.seed) + static_cast<uint32_t>(i));
        p->intensityFields.push_back(boost::make_shared<NoiseField<double>>(DoublePoint(w, intensityHeight), amplitude,
                                                                            seed, scale, false, IntPoint(0, 0), true));
    }
    progress.SetProgress(1.0);
    return p;
}

template <typename T>
void DrawFireCell(const FirePreparation<T>& p, const RenderContext<T>& context, Image<T>& cell, AbortTester& abort,
                  ProgressUpdateSink& progress)
{
    const Rect cellRect = cell.Bounds();
    // Only pixels some flame's box reaches can change: the density stays 0
    // elsewhere, and density 0 composites a fully transparent colour.
    Rect area;
    for (const FireRegionPlan& plan : p.regions)
        area = Rect::United(area, Rect::Intersection(plan.visit, cellRect));
    if (area.IsEmpty() || p.tableEntries < 2) {
        progress.SetProgress(1.0);
        return;
    }

    SingleChannelImage<float> density(area);
    // Regions blend into what is already there, so the image must start at zero.
    density.Fill(0.0f);
    const double regionCount = static_cast<double>(p.regions.size());
    for (size_t i = 0; i < p.regions.size(); ++i) {
        abort.ThrowIfAborted();
        const FireRegionPlan& plan = p.regions[i];
        const Rect r = Rect::Intersection(plan.visit, area);
        if (r.IsEmpty())
            continue;
        // Regions share the first 0.9 of the progress equally: the second of three runs from 0.3
        // to 0.6. Colouring takes the rest.
        ProgressRange range(&progress, 0.9 * i / regionCount, 0.9 * (i + 1) / regionCount);
        AddRegionFlames(p, plan, r, density, abort, range);
    }

    // Colouring. The mask is the job's, or full over the selection rectangle.
    constexpr int32_t kMax = SampleTraits<T>::kMax;
    const SingleChannelImage<T>* mask = context.scaledMask;
    const Rect maskRect = mask ? mask->Bounds() : context.scaledSelectionRect;
    // These two exclude each other: flames are either cut by the mask or put under the image.
    // Without maskSelection both are false.
    const bool attenuate = p.settings.maskSelection && !context.layerTransparencyIsMask;
    const bool underImage = p.settings.maskSelection && context.layerTransparencyIsMask;
    const int32_t samples = p.tableFormat.samplesPerPixel;
    const int32_t alphaIndex = p.tableFormat.AlphaIndex();
    const int32_t last = p.tableEntries - 1;
    Pixel<T> flame(p.tableFormat);
    Pixel<T> pixel(cell.format);
    const double rows = area.Height();
    for (int32_t y = area.top; y < area.bottom; ++y) {
        abort.ThrowIfAborted();
        const float* d = density.SampleAddress(area.left, y);
        for (int32_t x = area.left; x < area.right; ++x, ++d) {
            float A = *d;
            if (!(A >= 0.0f))
                A = 0.0f; // NaN too: it must never reach the table index
            else if (A > 1.0f)
                A = 1.0f;
            const T* entry = p.colorTable.data() + static_cast<size_t>(FireColorTableIndex(A, last)) * samples;
            // Eases alpha in over the lowest densities, so flame borders dissolve even if the
            // gradient starts opaque: density 0 gives 0, 0.02 gives 0.4, and 0.05 or more gives 1.
            const double fadeIn = 1.0 - std::max(0.0, 0.05 - static_cast<double>(A)) / 0.05;
            int32_t alpha = static_cast<int32_t>(ClampDouble(entry[alphaIndex] * fadeIn + 0.5, 0.0, kMax));
            // Pixels outside the mask's bounds count as unselected and keep their alpha. Without a
            // mask, the selection rectangle cuts as if fully covered.
            if (attenuate && maskRect.ContainsPoint(x, y))
                alpha = CutByMask(alpha, mask ? *mask->SampleAddress(x, y) : static_cast<T>(kMax));
            // Points at the cell's own memory, so compositing changes the picture in place.
            pixel.data = cell.PixelAddress(x, y);
            CompositeLight(pixel, flame, entry, alpha, underImage);
        }
        progress.SetProgress(0.9 + 0.1 * (y - area.top + 1) / rows);
    }
}

// The template bodies are in this source file, so other files can link only against the sample
// types instantiated here; a new one needs its own pair of lines.
template boost::shared_ptr<const FirePreparation<unsigned char>> PrepareFire<unsigned char>(
    const Settings&, const RenderContext<unsigned char>&, const PixelFormat&, AbortTester&, ProgressUpdateSink&);
template boost::shared_ptr<const FirePreparation<unsigned short>> PrepareFire<unsigned short>(
    const Settings&, const RenderContext<unsigned short>&, const PixelFormat&, AbortTester&, ProgressUpdateSink&);
template void DrawFireCell<unsigned char>(const FirePreparation<unsigned char>&, const RenderContext<unsigned char>&,
                                          Image<unsigned char>&, AbortTester&, ProgressUpdateSink&);
template void DrawFireCell<unsigned short>(const FirePreparation<unsigned short>&,
                                           const RenderContext<unsigned short>&, Image<unsigned short>&,
                                           AbortTester&, ProgressUpdateSink&);

} // namespace didora::fire
