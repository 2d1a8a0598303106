#pragma once
// The bevel of one render task of Bevel, Chrome or Glass, and the operations
// that turn its selection mask into a height field:
//   1. fill the settings (the profile through BevelProfile::FromString and
//      BevelProfileCurve::SetProfile);
//   2. make a float distance image over AffectedRect() and ComputeDistanceField;
//   3. make a float height image over AffectedRect() and ApplyProfile;
//   4. optionally ApplySurfaceTexture, then the effect's own shading;
//   5. DestroyProfileCurve.
//
// The distance D of a pixel runs from 0 at the outer foot of the bevel to
// `width` on the plateau; the height is heightScale x profile(1 - D / width).
//
// A BevelSettings belongs to one task and its thread; the selection mask is
// only read. Allocation failures throw std::bad_alloc ("bad allocation"); a
// cancelled render leaves as the engines' RenderAbortException.

#include "effects/framework/core/AbortTester.h"
#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/RenderContext.h"
#include "engines/DistanceTransform.h"
#include "image/core/FourCC.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/Rect.h"
#include "image/core/SingleChannelImage.h"
#include "surfaces/BevelProfileCurve.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <memory>

namespace didora {

/// Placement codes: inside the selection edge, or ('beT1' and any other
/// value) outside it.
constexpr int32_t BevelPlacementInside = FourCC("beT0");
constexpr int32_t BevelPlacementOutside = FourCC("beT1");

/// Surface texture kinds (the value of 'BEbs').
constexpr int32_t BevelSurfaceNone = FourCC("suR0");
constexpr int32_t BevelSurfacePits = FourCC("suR1");
constexpr int32_t BevelSurfaceLumps = FourCC("suR2");
constexpr int32_t BevelSurfaceRough = FourCC("suR3");

/// Everything of a bevel that does not depend on the mask's sample type.
class BevelSettingsCommon {
public:
    /// The smallest of 0.4 x the rectangle's width, 0.4 x its height and the
    /// length (float).
    static float LimitToSelectionSize(const Rect& selection, float length);

    /// How far a bevel placed outside the selection reaches beyond its
    /// rectangle, in whole pixels: int(ceil(width)) + int(ceil(0.35 width k
    /// x 3.0)) + 1, k = (smoothness - 20) / 80 within 0..1. The smoothness
    /// is narrowed to float (within its range); k and the product 0.35 width
    /// k are single precision, the factor 3.0 and the ceilings double. A
    /// negative or NaN width counts as 0, one beyond 1e9 as 1e9.
    static int32_t OutsideReach(float width, double smoothness);

    /// The render area of an effect whose bevel may lie outside the
    /// selection: `rect` (render pixels) as it is for any placement but
    /// 'beT1' and for a rect of the size of `reference` scaled by 1 / scale;
    /// else grown on every side by OutsideReach(w, smoothness), w =
    /// MultiModeValueToPixels(reference, scale, adaptiveFactor, width) (no
    /// lower bound). A scale that is not a positive number counts as 1.
    static Rect GrownByOutsideBevel(const Rect& rect, const Rect& reference, double scale, int32_t placement,
                                    const MultiModeValue& width, float adaptiveFactor, double smoothness);

    /// taskRect grown on every side by int(ceil(r + 2 + width)) with r =
    /// MultirateGaussianRadius(distanceSmoothing) (the sum in float, the
    /// ceiling in double). The pre-blurs are not counted in this margin.
    Rect AffectedRect() const;

    /// Blends a blurred copy into the distance image D (values 0..width):
    /// N = D / width blurred by sigma (nothing below 0.01; zeros beyond the
    /// image), reporting from `from` to from + 0.3 (to - from); then row by
    /// row, reporting up to `to`: t = D / width, w = 1.2142857 + 0.2602041 /
    /// (-0.21428573 - t) limited to 0..1, D += w (N width - D). Float.
    static void SmoothDistanceField(SingleChannelImage<float>& distance, float width, float sigma,
                                    AbortTester& abortTester, ProgressUpdateSink* progress, double from, double to,
                                    int threads = 1);

    /// heightScale = (0.1 + heightFraction) x width; every pixel of `height`
    /// becomes heightScale x profile(1 - D / width) with D read at the same
    /// pixel of `distance` (its outside value beyond its rectangle). On one
    /// thread reports 0 to 1 on `progress` row by row; with `threads` > 1 the
    /// rows go in bands on the helpers (same heights), the abort tester is
    /// asked before each row and 1 is reported at the end.
    void ApplyProfile(float& heightScale, const SingleChannelImage<float>& distance,
                      SingleChannelImage<float>& height);

    /// Adds a procedural bump texture to the height image, in place over its
    /// whole rectangle, faded by t = D / width (D from `distance` at the same
    /// pixel):
    ///   'suR1' pits: dents only, never below 0;
    ///   'suR2' lumps: a smooth swell, up and down, unlimited;
    ///   'suR3' rough: turbulent grain, never below 0;
    ///   any other kind: nothing (no row walked, no progress).
    /// `spacing` is in full-resolution pixels; noise cells are divided by
    /// `pixelScale`. Only the context's abort tester is used, tested at the
    /// start of every row; progress after every row. The texture depends only
    /// on the image coordinates, the parameters and the seed.
    /// T = unsigned char or unsigned short (the task's depth).
    template <typename T>
    static void ApplySurfaceTexture(const RenderContext<T>& context, SingleChannelImage<float>& height,
                                    const SingleChannelImage<float>& distance, int32_t kind, float width,
                                    float heightFraction, float spacing, float depth, int32_t seed,
                                    float heightScale, double pixelScale, ProgressUpdateSink* progress);

    /// The two smoothing fields from a stored smoothness s (narrowed to the
    /// float range) and `width` as set: edgeSoftness = clamp(s / 20, 0, 1),
    /// distanceSmoothing = 0.35 x width x clamp((s - 20) / 80, 0, 1), in
    /// float.
    void SetSmoothness(double smoothness);

    /// The profile curve given the profile that BevelProfile::FromString
    /// reads from `text` (a cleared profile when the text is not a profile).
    void SetProfileText(const QString& text);

    /// Releases the profile's points and runs (the curve becomes a new
    /// default curve).
    void DestroyProfileCurve();

    /// `width` as the operations use it: at least 0.001 (NaN too), at most 1e6.
    float SafeWidth() const;

    float width = 1.5f;                     ///< bevel width in pixels (the effects pass at least 1.5)
    int32_t placement = BevelPlacementInside;
    Rect taskRect;                          ///< the task's output rectangle
    float cornerRadius = 0.0f;              ///< sigma of the corner-rounding pre-blur; 0 for none
    float heightFraction = 0.0f;            ///< height scale = (0.1 + heightFraction) x width
    float edgeSoftness = 0.0f;              ///< 0..1: second pre-blur sigma 2 x edgeSoftness + 0.5
    float distanceSmoothing = 0.0f;         ///< sigma of the blur blended into the distance field
    /// Threads the whole-mask and whole-field work may split between
    /// (ParallelFor; inside a render, see SharedPreparation); the results do
    /// not depend on it.
    int threads = 1;
    BevelProfileCurve profile;
    AbortTester* abortTester = nullptr;     ///< null never cancels
    ProgressUpdateSink* progress = nullptr; ///< each operation reports 0..1; may be null
};

/// A bevel over a selection mask of the task's sample type: unsigned char
/// (0..255) in the 8-bit pipeline, unsigned short (0..32768) in the 16-bit one.
template <typename T>
class BevelSettings : public BevelSettingsCommon {
public:
    /// Fills `distance` (made by the caller over AffectedRect()) with each
    /// pixel's distance inward from the bevel's foot, 0..width:
    ///   - the mask copied into a 16-bit work image (8-bit v -> (32768 v + 128) / 255);
    ///   - cornerRadius > 0: blurred by cornerRadius (when >= 0.01), then
    ///     limited to the copied mask (progress 0..0.3);
    ///   - edgeSoftness > 0 or cornerRadius > 0: blurred by max(2 edgeSoftness
    ///     + 0.5, 2.5 when cornerRadius > 0) when that is >= 0.01 (up to 0.5);
    ///   - the signed distance transform at 16384 up to `width` (up to 0.75);
    ///   - SmoothDistanceField with distanceSmoothing (0.75..1).
    /// `transformRect` (empty: the distance image's rectangle) is the
    /// rectangle the distance transform covers; the image may be smaller
    /// (only its pixels are written): a pixel's distance depends on the mask
    /// and on which pixels the transform covers around it, not on the image.
    void ComputeDistanceField(SingleChannelImage<float>& distance, const Rect& transformRect = Rect());

    /// ComputeDistanceField in two steps: FieldMask makes the work image of
    /// the first three (null without a selection mask; it reads neither
    /// `width` nor `distanceSmoothing`), DistanceFieldFrom the rest from it
    /// (it only reads the work image, and lets go of it before the smoothing).
    std::unique_ptr<SingleChannelImage<uint16_t>> FieldMask();
    void DistanceFieldFrom(std::shared_ptr<const SingleChannelImage<uint16_t>> work,
                           SingleChannelImage<float>& distance, const Rect& transformRect = Rect());

    const SingleChannelImage<T>* selectionMask = nullptr;
};

extern template class BevelSettings<unsigned char>;
extern template class BevelSettings<unsigned short>;

/// The width of a bevel in render pixels, as Bevel, Chrome and Glass take
/// it from their size value: in percent ('FSad') the value x 0.01 x the
/// selection's typical half-width inside (inside placement) or outside it,
/// measured by ResolutionIndependence::MeasureSelection over `selection` with
/// both caps at the width that 100 percent gives against the reference
/// diagonal (AdaptiveToPixels(reference, scale, factor, 100); both lengths
/// start at 1.0); in pixels the value / scale; at least 1.5 (NaN too).
/// Single precision; the measurement on up to `threads` threads, with the
/// same result. Cancellation leaves as RenderAbortException, memory shortage
/// as std::bad_alloc. T = unsigned char or unsigned short.
template <typename T>
float BevelWidthInPixels(const MultiModeValue& width, float adaptiveFactor, const SingleChannelImage<T>& mask,
                         const Rect& selection, const Rect& reference, double scale, bool inside,
                         AbortTester& abortTester, int threads = 1);

extern template float BevelWidthInPixels<unsigned char>(const MultiModeValue&, float,
                                                        const SingleChannelImage<unsigned char>&, const Rect&,
                                                        const Rect&, double, bool, AbortTester&, int);
extern template float BevelWidthInPixels<unsigned short>(const MultiModeValue&, float,
                                                         const SingleChannelImage<unsigned short>&, const Rect&,
                                                         const Rect&, double, bool, AbortTester&, int);

/// Where the bevel of a render's whole selection lies and how wide it is, as
/// Chrome and Glass start it from their settings. T = unsigned char or
/// unsigned short.
template <typename T>
struct SelectionBevel {
    /// SelectionMaskForRect of the render's mask (a view of it, valid while
    /// the render runs) and filter rectangle.
    boost::shared_ptr<SingleChannelImage<T>> mask;
    /// The setting's placement, or inside when the selection rectangle has the
    /// filter rectangle's size (nothing lies outside a whole selection).
    int32_t placement = BevelPlacementInside;
    /// BevelWidthInPixels of the size value over the selection rectangle.
    float width = 1.5f;

    /// Throws as BevelWidthInPixels; measures on up to `threads` threads.
    static SelectionBevel Measure(const RenderContext<T>& context, const MultiModeValue& width, float adaptiveFactor,
                                  int32_t placement, AbortTester& abortTester, int threads = 1);
};

extern template struct SelectionBevel<unsigned char>;
extern template struct SelectionBevel<unsigned short>;

/// The bevel distance of a pixel from its signed distance d to the mask's
/// half-level line (negative inside), W = width:
///   inside placement: d < 0.5 gives min(W, 0.5 - d) (at least 0), else 0;
///   outside placement: d < -0.5 gives W, else W - 0.5 - d limited to 0..W;
///   unreached pixels: W inside the selection, 0 outside.
/// A visitor of ComputeDistanceTransform writing into the distance image; it
/// writes only the pixel it is given, so tiles may share it.
struct BevelDistanceRule {
    SingleChannelImage<float>* distanceImage; ///< not owned
    bool inside;
    float width;

    void VisitPixel(int32_t x, int32_t y, float d) const;
    void InsidePixel(int32_t x, int32_t y) const { Write(x, y, width); }
    void OutsidePixel(int32_t x, int32_t y) const { Write(x, y, 0.0f); }
    void Write(int32_t x, int32_t y, float value) const
    {
        if (distanceImage->Bounds().ContainsPoint(IntPoint(x, y)))
            *distanceImage->SampleAddress(x, y) = value;
    }
};

template <typename T>
class BevelDistanceTransform;

/// BevelDistanceRule through the callback transform.
template <>
class BevelDistanceTransform<unsigned short> : public DistanceTransform<unsigned short, float> {
public:
    BevelDistanceTransform(SingleChannelImage<float>& distance, bool insidePlacement, float bevelWidth)
        : distanceImage(&distance), inside(insidePlacement), width(bevelWidth)
    {
    }
    ~BevelDistanceTransform() override = default;

    void VisitPixel(const IntPoint& pixel, const Point&, float signedDistance) override
    {
        Rule().VisitPixel(pixel.x, pixel.y, signedDistance);
    }
    void InsidePixel(const IntPoint& pixel) override { Rule().InsidePixel(pixel.x, pixel.y); }
    void OutsidePixel(const IntPoint& pixel) override { Rule().OutsidePixel(pixel.x, pixel.y); }

    SingleChannelImage<float>* distanceImage;
    bool inside;
    float width;

private:
    BevelDistanceRule Rule() const { return BevelDistanceRule{distanceImage, inside, width}; }
};

} // namespace didora
