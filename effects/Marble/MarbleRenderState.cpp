/*
 * Makes the data a render's cells share, choosing by style which fields, profile or crack map to
 * build; members of the other styles stay null or empty. Sizes start from E in full-resolution
 * pixels, while positions and the displacement amplitude are in render pixels, so scale links the
 * two. The grain field does not depend on the style.
 */
#include "effects/Marble/MarbleRenderState.h"

#include "engines/SaturatedRect.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace didora::marble {

namespace {

constexpr double kDegreesToRadians = 0.017453292;

/// 'MAro' as a fraction.
double RoughnessFraction(const Settings& s)
{
    return s.roughness / 100.0;
}

} // namespace

double LayerRotationDegrees(const Settings& s)
{
    double rot = s.layerRotation;
    // Only quarter turns keep the bands in line with the tile's edges. Halves round upwards: -45
    // gives floor(0) = 0 and -135 gives -90.
    if (s.seamless)
        rot = 90.0 * std::floor(rot / 90.0 + 0.5);
    return rot;
}

Rect LayerProfileRect(const Settings& s, double E, const Rect& selectionRect)
{
    Rect r = selectionRect;
    if (!s.seamless) {
        const double F = 0.5 * E;
        // 3F is the largest displacement amplitude, reached at roughness 100. With E = 100 a 1000
        // x 800 selection grows by 150 to 1300 x 1100, then by 1.7 x 1300 = 2210 on each side.
        r = InflatedSaturated(r, static_cast<int64_t>(std::ceil(3.0 * F)));
        const int64_t R = static_cast<int64_t>(std::ceil(1.7 * std::max(r.Width(), r.Height())));
        r = InflatedSaturated(r, R);
    }
    return r;
}

template <typename T>
std::unique_ptr<MarblePrepared<T>> PrepareMarble(const Settings& s, const RenderContext<T>& context, double scale,
                                                 AbortTester& abort, ProgressUpdateSink& progress, double from,
                                                 double to, const CrackParallelFor& runParts)
{
    std::unique_ptr<MarblePrepared<T>> p(new MarblePrepared<T>());
    const double E = FeatureSizePixels(s, context.imageRect);
    p->featureSize = E;
    p->scale = scale;
    p->tileSize = IntPoint(context.selectionRect.Width(), context.selectionRect.Height());
    const bool tile = s.seamless;
    const double r = RoughnessFraction(s);

    if (s.style == kStyleVeiny) {
        p->veins.reset(new FBMField<double>(DoublePoint(E, E), 1.0, s.seed, 0.25 + 0.005 * s.roughness, scale, tile,
                                            p->tileSize, true));
        // Seed + 4 keeps the patches from repeating the noise the veins are made of.
        p->patches.reset(
            new NoiseField<double>(DoublePoint(E, E), 1.0, SeedPlus(s.seed, 4), scale, tile, p->tileSize, true));
    } else if (s.style == kStyleLayered) {
        const double F = 0.5 * E;
        // The amplitude goes from 0.2F to 3F: with E = 100 and roughness 70 it is 10 + 0.7 x 140 =
        // 108 pixels, or 54 at scale 2, since it is added to render positions.
        const double A = (0.2 * F + r * (3.0 * F - 0.2 * F)) / scale;
        p->displacement.reset(new FBMField<double>(DoublePoint(F, F), A, s.seed, 0.5 + 0.4 * s.roughness / 100.0, scale,
                                                   tile, p->tileSize, false));
        p->profile.Build(E, LayerProfileRect(s, E, context.selectionRect), s.seed, scale, tile, p->tileSize);
        // At 0 degrees theta is -90, so u follows y and the bands lie flat; at 90 degrees u is x
        // and they stand upright.
        const double theta = (LayerRotationDegrees(s) - 90.0) * kDegreesToRadians;
        p->rotation.sinTheta = std::sin(theta);
        p->rotation.cosTheta = std::cos(theta);
        const Rect& ss = context.scaledSelectionRect;
        // Pixel indexes 0..99 have their centre at 49.5, hence the - 1.
        p->rotation.cx = ss.left + (ss.right - ss.left - 1) * 0.5;
        p->rotation.cy = ss.top + (ss.bottom - ss.top - 1) * 0.5;
    } else if (s.style == kStyleFractured) {
        // A seamless tile needs the whole selection: its halo repeats it.
        const Rect& ss = context.scaledSelectionRect;
        const Rect covered = tile ? ss : Rect::Intersection(ss, context.outputRect);
        // For a tile, covered is the whole selection, so the output is tested again to skip cracks
        // that would not show.
        if (!covered.IsEmpty() && !Rect::Intersection(ss, context.outputRect).IsEmpty()) {
            const Rect mapRect = covered.Inflated(kCrackMargin);
            // The size is checked in 64 bits before either image is allocated.
            if (static_cast<int64_t>(mapRect.Width()) * mapRect.Height() > kMaxCrackMapPixels)
                throw std::bad_alloc();
            const CrackLayout layout = MakeCrackLayout(s, E, context.selectionRect);
            const double drawn = from + 0.55 * (to - from);
            const double blurred = from + 0.9 * (to - from);
            std::unique_ptr<SingleChannelImage<T>> opacity(new SingleChannelImage<T>(mapRect));
            {
                SingleChannelImage<float> map(mapRect);
                map.Fill(0.0f);
                DrawCracks(layout, s.seed, tile, ss, scale, map, abort, progress, from, drawn);
                CrackOpacity<T>(map, layout.halfWidth, scale, tile ? ss : Rect(), *opacity, abort, progress, drawn,
                                blurred, runParts);
            }
            p->crackOpacity = std::move(opacity);
        }
    }

    if (s.grain != 0) {
        p->grain.reset(
            new FBMField<double>(DoublePoint(0.2 * E, 0.2 * E), 1.0, s.seed, 0.5, scale, tile, p->tileSize, true));
    }
    progress.SetProgress(to);
    return p;
}

template std::unique_ptr<MarblePrepared<unsigned char>>
PrepareMarble<unsigned char>(const Settings&, const RenderContext<unsigned char>&, double, AbortTester&,
                             ProgressUpdateSink&, double, double, const CrackParallelFor&);
template std::unique_ptr<MarblePrepared<unsigned short>>
PrepareMarble<unsigned short>(const Settings&, const RenderContext<unsigned short>&, double, AbortTester&,
                              ProgressUpdateSink&, double, double, const CrackParallelFor&);

} // namespace didora::marble
