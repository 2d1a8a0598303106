// The bump textures of BevelSettingsCommon::ApplySurfaceTexture: pits, lumps
// and rough grain laid on a bevel's height field.

#include "surfaces/BevelSettings.h"

#include "effects/framework/core/AbortTester.h"
#include "engines/FractalFields.h"
#include "engines/NoiseField.h"

#include <algorithm>
#include <cmath>

namespace didora {

namespace {

// The sum is taken in unsigned arithmetic so that the largest seed wraps to the smallest, where a
// signed addition would overflow with undefined behaviour.
int32_t NextSeed(int32_t seed)
{
    return static_cast<int32_t>(static_cast<uint32_t>(seed) + 1u);
}

/// The amplitude of lumps and rough grain in image pixels:
/// heightFraction x depth x 0.01 x spacing / pixelScale, rounded to float.
float TextureDepth(float heightFraction, float depth, float spacing, double pixelScale)
{
    // The first product is rounded to float before the rest runs in double; regrouping the factors
    // could change the last bits. For example 0.5 x 50 = 25, x 0.01 = 0.25, x spacing 8 = 2, /
    // pixelScale 2 = 1 pixel.
    const float product = heightFraction * depth;
    const double d = static_cast<double>(product) * 0.01 * static_cast<double>(spacing) / pixelScale;
    // A NaN or infinite result becomes amplitude 0, so the texture then adds nothing instead of
    // spreading NaN through the heights.
    return std::isfinite(d) ? static_cast<float>(d) : 0.0f;
}

/// Walks the height image row by row; `perPixel(x, y, t, height)` changes one
/// height, t being the bevel position D / width of the pixel.
template <typename T, typename PerPixel>
void WalkHeights(const RenderContext<T>& context, SingleChannelImage<float>& height,
                 const SingleChannelImage<float>& distance, float width, ProgressUpdateSink* progress,
                 PerPixel perPixel)
{
    // Stands in when the context carries no abort tester, so the loop can test without a null
    // check per row.
    DummyAbortTester never;
    AbortTester& abort = context.abortTester ? *context.abortTester : never;
    const Rect b = height.Bounds();
    // Decided once for the whole walk: direct addressing is used only when the distance image
    // covers the height rectangle, and otherwise each point goes through GetValue.
    const bool covered = b.IsInside(distance.Bounds());
    const int64_t rows = b.Height();
    for (int32_t y = b.top; y < b.bottom; ++y) {
        // The heights are changed in place, so a throw here leaves the rows above already textured
        // and the rest as they were.
        abort.ThrowIfAborted();
        float* row = height.SampleAddress(b.left, y);
        for (int32_t x = b.left; x < b.right; ++x) {
            const float D = covered ? *distance.SampleAddress(x, y) : distance.GetValue(IntPoint(x, y));
            // The position is not limited to 1: with width 12, D = 3 gives 0.25 and D = 24 gives
            // 2. At D = 0 the textures below contribute nothing, which keeps the bevel's outer
            // edge in place.
            perPixel(x, y, D / width, row[static_cast<int64_t>(x - b.left) * height.pixelStep]);
        }
        if (progress)
            progress->SetProgress(static_cast<double>(y - b.top + 1) / static_cast<double>(rows));
    }
}

} // namespace

template <typename T>
void BevelSettingsCommon::ApplySurfaceTexture(const RenderContext<T>& context, SingleChannelImage<float>& height,
                                              const SingleChannelImage<float>& distance, int32_t kind, float width,
                                              float heightFraction, float spacing, float depth, int32_t seed,
                                              float heightScale, double pixelScale, ProgressUpdateSink* progress)
{
    // An unknown kind returns before any height is touched and without reporting progress.
    if (kind != BevelSurfacePits && kind != BevelSurfaceLumps && kind != BevelSurfaceRough)
        return;
    // Written as a negated comparison so that NaN is replaced too; the walk divides by this width.
    if (!(width >= 0.001f))
        width = 0.001f;
    // Zero, negative, NaN and infinite scales fall back to 1, since the scale is a divisor in
    // TextureDepth and is passed to each noise field.
    if (!(pixelScale > 0.0) || !std::isfinite(pixelScale))
        pixelScale = 1.0;
    const IntPoint noTile(0, 0);
    const double s = spacing;

    if (kind == BevelSurfacePits) {
        // The two fields take 0.1 and 2 times the spacing and seeds one apart, so the pattern of
        // one does not simply repeat the other.
        const FBMField2 fieldA(DoublePoint(0.1 * s, 0.1 * s), 1.0, seed, 0.5, pixelScale, false, noTile, 0.0, true);
        const NoiseField<double> fieldB(DoublePoint(2.0 * s, 2.0 * s), 0.5, NextSeed(seed), pixelScale, false, noTile,
                                        true);
        // Falls from 0.6 at depth 0 through 0.3 at depth 50 to 0 at depth 100. A larger offset
        // lifts more of the noise above the cut at 0, leaving fewer and shallower pits.
        const float offset = 0.6f - 0.6f * depth / 100.0f;
        // The 0.01 keeps faint pits even at height fraction 0; at fraction 1 the factor is 0.3
        // times the height scale.
        const float k = (0.29f * heightFraction + 0.01f) * heightScale;
        WalkHeights(context, height, distance, width, progress, [&](int32_t x, int32_t y, float t, float& h) {
            const IntPoint p(x, y);
            // One octave of each field: the lattice noise, not the fractal sum.
            const double a = fieldA.LatticeNoiseAtPixel(p);
            // Adding 0.5 below shifts this sample before it is weighted by 0.4. With b = 0, a =
            // -0.5 and depth 50 the sum is 0.2 + 0.3 - 0.5 = 0, no pit; with depth 100 it is -0.3.
            const double b = fieldB.LatticeNoiseAtPixel(p);
            float u = static_cast<float>(b + 0.5) * 0.4f + offset + static_cast<float>(a);
            // The upper limit of 0 means pits only cut into the surface, and the lower limit of -1
            // flattens their floors.
            u = std::min(0.0f, std::max(-1.0f, u));
            // With t = 0.5, u = -0.3 and k = 10 the height drops by 1.5, but not below 0.
            h = std::max(0.0f, h + t * u * k);
        });
        return;
    }

    const float D = TextureDepth(heightFraction, depth, spacing, pixelScale);
    if (kind == BevelSurfaceLumps) {
        const NoiseField<double> field(DoublePoint(s, s), 1.0, NextSeed(seed), pixelScale, false, noTile, true);
        WalkHeights(context, height, distance, width, progress, [&](int32_t x, int32_t y, float t, float& h) {
            const double n = field.LatticeNoiseAtPixel(IntPoint(x, y));
            // The noise is used with its sign, and unlike the other two kinds the result has no
            // floor at 0.
            h = h + t * static_cast<float>(n * D);
        });
        return;
    }

    const TurbulenceField<double> field(DoublePoint(s, s), 1.0, NextSeed(seed), 0.5, pixelScale, false, noTile, true);
    WalkHeights(context, height, distance, width, progress, [&](int32_t x, int32_t y, float t, float& h) {
        const double v = field.ValueAtPixel(IntPoint(x, y));
        // Turbulence below 1 raises the surface and above 1 lowers it, down to 0 at most. With v =
        // 0.25, D = 4 and t = 0.5 the height grows by 1.5.
        h = std::max(0.0f, h + t * static_cast<float>((1.0 - v) * D));
    });
}

// The template's body stands in this source file, so the sample types that other files use have to
// be instantiated here.
template void BevelSettingsCommon::ApplySurfaceTexture<unsigned char>(const RenderContext<unsigned char>&,
                                                                      SingleChannelImage<float>&,
                                                                      const SingleChannelImage<float>&, int32_t, float,
                                                                      float, float, float, int32_t, float, double,
                                                                      ProgressUpdateSink*);
template void BevelSettingsCommon::ApplySurfaceTexture<unsigned short>(const RenderContext<unsigned short>&,
                                                                       SingleChannelImage<float>&,
                                                                       const SingleChannelImage<float>&, int32_t,
                                                                       float, float, float, float, int32_t, float,
                                                                       double, ProgressUpdateSink*);

} // namespace didora
