/*
 * Works out, from the settings and the selection, the numbers, pile boxes and noise fields that a
 * render needs. PlanSnowDrift sets light and dust first and stops there when the drift height is
 * not above 0. Otherwise the selection mask gives the edge regions, the widest of them caps the
 * pile height, and LayPiles spreads piles along each region. The order matters, because LayPiles
 * reads the regions, W, H and headroom from the plan. One seed drives the regions, the piles and
 * the noise fields.
 */
#include "effects/SnowDrift/SnowDriftPlan.h"

#include "effects/framework/EffectTaskHelpers.h"
#include "effects/framework/core/RenderStatus.h"
#include "engines/LightingModel.h"
#include "engines/SelectionMaskForRect.h"
#include "image/core/Numeric.h"
#include "image/core/SampleTraits.h"

#include <algorithm>
#include <cmath>

namespace didora::snowdrift {

namespace {

std::unique_ptr<NoiseField<double>> Field(double width, double height, double amplitude, int32_t seed, double scale)
{
    return std::unique_ptr<NoiseField<double>>(
        new NoiseField<double>(DoublePoint(width, height), amplitude, seed, scale, false, IntPoint(0, 0), false));
}

} // namespace

// The dot product of the light vector with (-g.x, -g.y, 1), the normal of a surface with gradient
// g. The normal is not brought to unit length, so steep slopes give larger values; a flat spot
// gives l.z.
double LightFacing(const Vector2<double>& g, const LightSource<double>& light)
{
    const LightVector<double>& l = light.lightVector;
    return -g.x * l.x - g.y * l.y + l.z;
}

// The sequence of random draws decides the result: one per region for the special pile, then up to
// two per pile. Adding, dropping or reordering a draw changes the piles that follow.
void LayPiles(SnowDriftPlan& p, RandomGenerator& random)
{
    const Settings& s = p.settings;
    const double spread = 0.005 * s.clumping;
    const int32_t count =
        std::min<int32_t>(std::max(0, p.regions.count), static_cast<int32_t>(p.regions.regions.size()));
    for (int32_t i = 0; i < count; ++i) {
        const Rect& b = p.regions.regions[static_cast<size_t>(i)].bounds;
        const double w = static_cast<double>(static_cast<int64_t>(b.right) - b.left);
        if (w < 5.0)
            continue; // draws nothing: later regions keep their numbers
        // A narrow region gets lower piles: with H 50 and w 40, Hh is 30, and a droop of 30 then
        // hangs 4.5 below the edge.
        const double Hh = std::min(p.H, 0.75 * w);
        const double dH = s.droop / 200.0 * Hh;
        const double rel = w / p.W;
        // With clumping 25, w 400 and Hh 50 this gives 4 piles. Each slot is 100 wide, but seg
        // becomes 400, so neighbouring piles overlap instead of leaving gaps.
        const int32_t n = std::max(1, RoundToInt(0.015 * s.clumping * w / Hh + 1.0));
        double seg = w / n;
        if (n > 1)
            seg *= 4.0;
        const int32_t top = SaturatingToInt(b.top - std::ceil(p.headroom + Hh));
        const int32_t bottom = SaturatingToInt(b.bottom + std::ceil(dH));
        // The pile with this index keeps the full height and width factor 1 and makes no draw for
        // d.
        const int32_t special = random.NextIntInRange(0, n);
        // Widens very low piles without a jump: the factor is 1 at Hh 5 and 3 at Hh 2.5. H is at
        // least 1 and w at least 5, so Hh cannot be 0 here.
        if (Hh < 5.0)
            seg *= (5.0 - Hh) * 2.0 / Hh + 1.0;
        for (int32_t j = 0; j < n; ++j) {
            const double d = j == special ? 1.0 : random.NextDoubleInRange(1.0 - spread, 1.0);
            double hj = Hh * d;
            double sj = seg * d;
            if (n > 1)
                sj *= random.NextDoubleInRange(1.0 - spread, 1.0 + spread);
            // Regions narrower than a fifth of the widest one get a fifth of the height; their
            // boxes keep the full room.
            if (rel < 0.2)
                hj *= 0.2;
            // Centres the pile on its slot. With b.left 0, w 400, n 4 and sj 400, pile 1 has its
            // centre at 150 and starts at -50.
            const int64_t x0 =
                static_cast<int64_t>(b.left) + FloorToInt((2.0 * j + 1.0) * w / (2.0 * n)) - FloorToInt(0.5 * sj);
            // A pile may pass the region's ends by at most m. In the same example with H 50, m is
            // 12.5, so the columns run from -12 to 350.
            const double m = std::min(0.05 * sj, 0.25 * p.H);
            const int64_t xs = std::max<int64_t>(CeilToInt(b.left - m), x0);
            const int64_t xe = std::min<int64_t>(FloorToInt(b.right + m), x0 + FloorToInt(sj));
            // The draws for this pile are already made, so skipping it leaves the later ones
            // unchanged.
            if (xe <= xs || bottom <= top)
                continue;
            SnowPile pile;
            pile.region = i;
            pile.several = n > 1;
            pile.height = hj;
            pile.droop = dH;
            pile.box = Rect(static_cast<int32_t>(xs), top, static_cast<int32_t>(xe), bottom);
            p.piles.push_back(pile);
            p.pileBounds = Rect::United(p.pileBounds, pile.box);
        }
    }
}

template <typename T>
std::shared_ptr<const SnowDriftPlan> PlanSnowDrift(const Settings& settings, const RenderContext<T>& context,
                                                   const PixelFormat& format, AbortTester& abort,
                                                   ProgressUpdateSink& progress)
{
    const auto plan = std::make_shared<SnowDriftPlan>();
    SnowDriftPlan& p = *plan;
    p.settings = settings;
    const Settings& s = p.settings;
    abort.ThrowIfAborted();
    const double scale = TaskPixelScale(context);
    const Rect& reference = context.referenceRect;
    p.pixelScale = scale;
    p.k = s.shadowStrength / 120.0;
    p.snow = s.driftHeight.value > 0.0;
    p.dust = s.HasDust();

    // Light and shadow colour.
    p.layerFormat = format;
    // The sample count must be updated after the alpha flag and before the shadow colour's pixel
    // is built from this format.
    p.layerFormat.hasAlpha = true;
    p.layerFormat.UpdateSamplesPerPixel();
    LightingModel model;
    model.SetDefaults();
    model.direction = s.lightDirection;
    model.inclination = 45.0;
    p.light.emplace(model, format);
    p.shadowColor = Pixel<double>(p.layerFormat);
    s.shadowColor.ToPixelDouble(p.shadowColor);

    // Dust.
    const Rect& effect = context.scaledSelectionRect;
    p.dustTop = effect.top;
    p.dustHeight = std::max(1.0, static_cast<double>(static_cast<int64_t>(effect.bottom) - effect.top));
    const double dA = s.dustAll;
    const double dB = s.dustBright;
    // For each dust amount, keep and base add up to 1: 10 on all features gives 0.95 and 0.05, 20
    // on bright ones 0.94 and 0.06.
    p.fade = 1.0 - dA / 130.0;
    p.amountA = std::sqrt(0.01 * dA);
    p.keepA = 1.0 - 0.005 * dA;
    p.baseA = 0.005 * dA;
    p.keepB = 1.0 - 0.003 * dB;
    p.baseB = 0.003 * dB;
    p.gateB = 1.0 - 0.009000000000000001 * dB;
    // A threshold of 70 gives a ramp from 0.27 to 0.301. The added 0.001 keeps the ramp wider than
    // 0 at 100, where bright is 0.
    const double bright = 1.0 - 0.01 * s.brightThreshold;
    p.brightLow = 0.9 * bright;
    p.brightHigh = bright + 0.001;
    if (p.dust) {
        const double Dd =
            std::max(50.0, 0.15 * std::min<double>(context.imageRect.Width(), context.selectionRect.Height()));
        p.fineDust = Field(1.0, 0.75, 0.5, s.seed, scale);
        p.broadDust = Field(Dd, 0.5 * Dd, 0.5, s.seed, scale);
    }
    // Regions, piles and the snow's noise fields stay unset on this path, so readers of the plan
    // must check `snow` first.
    if (!p.snow) {
        progress.SetProgress(1.0);
        return plan;
    }

    // The edge regions of the whole selection.
    {
        const auto mask = SelectionMaskForDepth(context.fullMask, reference, &abort);
        const T threshold = static_cast<T>(SampleTraits<T>::kMax == 255 ? 127 : 16384);
        int status = 0;
        p.regions.Clear();
        p.regions.template FindEdgeRegions<T>(status, abort, &progress, s.seed, context.selectionRect, *mask, threshold,
                                              s.fromBottom, MaskRegions::ByBottomDescending, 0.15, scale);
        ThrowOnRenderStatus(KWResult(status));
    }
    // The count is held to the vector's size, as in LayPiles, so the index stays in range.
    const int32_t count =
        std::min<int32_t>(std::max(0, p.regions.count), static_cast<int32_t>(p.regions.regions.size()));
    for (int32_t i = 0; i < count; ++i) {
        const Rect& b = p.regions.regions[static_cast<size_t>(i)].bounds;
        p.W = std::max(p.W, static_cast<double>(static_cast<int64_t>(b.right) - b.left));
    }

    // Heights and the snow level. Clumping is kept to 0..200, so the level
    // is not negative; the floor keeps it a divisor at 200.
    p.hd = DriftHeightPixels(s, reference, scale);
    p.headroom = 0.13 * p.hd;
    // H is in render pixels, H1 in image pixels. At scale 2, with a drift height of 240 image
    // pixels and W 100, H is 75 and H1 150.
    p.H = std::max(1.0, std::min(p.hd, 0.75 * p.W));
    p.H1 = std::max(1.0, std::min(DriftHeightPixels(s, reference, 1.0), 0.75 * p.W * scale));
    p.level = std::max(1e-6, 0.005 * p.H * (1.0 - 0.005 * s.clumping));
    // Grows from just over 1 and meets the constant 2 at H 100; H 50 gives 1.5.
    p.rampWidth = p.H < 100.0 ? p.H / 100.0 + 1.0 : 2.0;
    p.maximumDistance = std::max(0.2 * p.H, 10.0);
    // Odd on purpose: HorizontalBoxFilter sums 2 (width / 2) + 1 samples, which equals the width
    // it divides by only when that is odd.
    p.boxWidth = p.H > 20.0 ? 5 : 3;
    p.speck = 0.002 * std::sqrt(p.H) * s.roughness;

    RandomGenerator random(s.seed);
    LayPiles(p, random);

    // The fields.
    const double A = (1.0 - 0.005 * s.clumping) * p.H1;
    p.bend = Field(2.0 * A, 4.0 * A, 0.5, s.seed, scale);
    p.thickness = Field(A, A, 0.25, s.seed, scale);
    // The noise sizes use H1 and are passed with the scale, while the blur's sigma below uses H
    // because it works on render pixels. With H1 400 and roughness 100, G is 3.
    const double G = std::max(1.0, 0.0015 * std::sqrt(p.H1) * s.roughness);
    // Roughness 50 gives 0.5; roughness 0 gets 0 rather than the formula's 0.4.
    p.roughnessCut = s.roughness != 0 ? 0.4 + std::sqrt(0.0002 * s.roughness) : 0.0;
    p.textureSigma = std::max(1.0, 0.0015 * std::sqrt(p.H) * s.roughness) * 0.45 + 0.5;
    p.speckles = Field(G, G, 0.5, s.seed, scale);
    p.grain = Field(0.5 * G, G, 0.5, s.seed, scale);
    p.patches = Field(50.0 * G, 30.0 * G, 0.5, s.seed, scale);
    progress.SetProgress(1.0);
    return plan;
}

// The template's body is visible only here, so other sources can link to these two depths alone.
template std::shared_ptr<const SnowDriftPlan> PlanSnowDrift<unsigned char>(const Settings&,
                                                                           const RenderContext<unsigned char>&,
                                                                           const PixelFormat&, AbortTester&,
                                                                           ProgressUpdateSink&);
template std::shared_ptr<const SnowDriftPlan> PlanSnowDrift<unsigned short>(const Settings&,
                                                                            const RenderContext<unsigned short>&,
                                                                            const PixelFormat&, AbortTester&,
                                                                            ProgressUpdateSink&);

} // namespace didora::snowdrift
