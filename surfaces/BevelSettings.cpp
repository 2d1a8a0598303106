/*
 * Turns a selection mask into a bevel height field and works out the sizes needed for it.
 * FieldMask copies and softens the mask, DistanceFieldFrom measures it through BevelDistanceRule
 * and smooths the result, and ApplyProfile maps each distance through the profile curve to a
 * height. The settings object carries the width, the smoothing amounts, the abort tester and the
 * progress sink between these steps. Width has to be set before SetSmoothness, and both before
 * AffectedRect, because each reads what the one before it stored.
 */
#include "surfaces/BevelSettings.h"

#include "effects/framework/parameters/RenderContext.h"
#include "effects/framework/parameters/SizeUnits.h"
#include "engines/DistanceTransformBands.h"
#include "engines/MultirateGaussianBlur.h"
#include "engines/SelectionMaskForRect.h"
#include "image/core/ParallelFor.h"
#include "surfaces/MaskTo16Bit.h"
#include "surfaces/MeasureSelection.h"

#include <emmintrin.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>

namespace didora {

namespace {

/// Reports `from + (to - from) * done / total` when there is a sink.
void Report(ProgressUpdateSink* sink, double from, double to, int64_t done, int64_t total)
{
    if (sink && total > 0)
        sink->SetProgress(from + (to - from) * (static_cast<double>(done) / static_cast<double>(total)));
}

/// Grow amounts stay far from the int range however wide a bevel is asked for.
constexpr double kLargestMargin = 16777216.0;

} // namespace

// A 100 x 50 selection with length 30 gives min(40, 20, 30) = 20.
float BevelSettingsCommon::LimitToSelectionSize(const Rect& selection, float length)
{
    const float w = 0.4f * static_cast<float>(selection.Width());
    const float h = 0.4f * static_cast<float>(selection.Height());
    return std::min(std::min(w, h), length);
}

namespace {

/// A stored double within the float range, as float.
float NarrowToFloat(double v)
{
    // Limiting first keeps the cast defined. The argument order also matters for NaN: min passes
    // it on and max then returns -FLT_MAX, which the smoothness formulas clamp to 0.
    return static_cast<float>(std::max(-double(FLT_MAX), std::min(v, double(FLT_MAX))));
}

float Clamp01F(float v)
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; // NaN as 0
}

} // namespace

int32_t BevelSettingsCommon::OutsideReach(float width, double smoothness)
{
    if (!(width >= 0.0f))
        width = 0.0f;
    else if (width > 1e9f)
        width = 1e9f;
    // Width 10 and smoothness 60 give k = 0.5 and a blur sigma of 1.75, so the reach is 10 +
    // ceil(5.25) + 1 = 17.
    const float k = Clamp01F((NarrowToFloat(smoothness) - 20.0f) / 80.0f);
    const float blurred = 0.35f * width * k;
    const double reach = std::ceil(static_cast<double>(width)) + std::ceil(static_cast<double>(blurred) * 3.0) + 1.0;
    // Width 1e9 at full smoothness sums to about 2.05e9; the cap keeps the result below half the
    // int range, leaving room to add it to coordinates.
    return static_cast<int32_t>(std::min(reach, 1073741823.0));
}

Rect BevelSettingsCommon::GrownByOutsideBevel(const Rect& rect, const Rect& reference, double scale, int32_t placement,
                                              const MultiModeValue& width, float adaptiveFactor, double smoothness)
{
    // Replaced before the division by scale below, which a zero or NaN would spoil.
    if (!(scale > 0.0) || !std::isfinite(scale))
        scale = 1.0;
    // Only the sizes are compared, not the positions. A rect as large as the scaled reference has
    // no outside for the bevel to grow into.
    if (placement != BevelPlacementOutside || rect.SameSize(reference.Scaled(1.0 / scale)))
        return rect;
    const float w = MultiModeValueToPixels(reference, static_cast<float>(scale), adaptiveFactor, width);
    return rect.Inflated(OutsideReach(w, smoothness));
}

float BevelSettingsCommon::SafeWidth() const
{
    // The negated test also catches NaN. The lower bound matters because the distance code divides
    // by this width.
    if (!(width >= 0.001f))
        return 0.001f;
    return width < 1e6f ? width : 1e6f;
}

Rect BevelSettingsCommon::AffectedRect() const
{
    // With a radius of 6 and a width of 10.5 the sum is 18.5, so each side grows by 19. SafeWidth
    // stops at 1e6, so only a huge radius can reach kLargestMargin.
    const int r = MultirateGaussianRadius(distanceSmoothing);
    const float sum = static_cast<float>(r) + 2.0f + SafeWidth();
    const double grow = std::min(std::ceil(static_cast<double>(sum)), kLargestMargin);
    return taskRect.Inflated(static_cast<int32_t>(grow));
}

void BevelSettingsCommon::SmoothDistanceField(SingleChannelImage<float>& distance, float width, float sigma,
                                              AbortTester& abortTester, ProgressUpdateSink* progress, double from,
                                              double to, int threads)
{
    const Rect b = distance.Bounds();
    // This function is static and takes any width, so it repeats the lower bound of SafeWidth
    // before dividing.
    if (!(width >= 0.001f))
        width = 0.001f;

    // The field moves toward its smoothed form by a weight that is 0 at the
    // foot, 0.85 halfway and 1 on the plateau.
    auto blend = [width](float& D, float n) {
        const float t = D / width;
        float weight = 1.2142857f + 0.2602041f / (-0.21428573f - t);
        if (!(weight >= 0.0f))
            weight = 0.0f;
        else if (weight > 1.0f)
            weight = 1.0f;
        // With width 10, D = 5 and n = 0.4 the weight is 0.85, and D becomes 5 + 0.85 x (4 - 5) =
        // 4.15. The limits above absorb rounding at both ends and distances outside 0..width.
        D = D + weight * (n * width - D);
    };
    const double split = from + 0.3 * (to - from);
    // A NaN sigma takes this branch too.
    if (!(sigma >= 0.01f)) {
        // Unblurred, the smoothed form is the field itself (divided by the
        // width and multiplied back, as the blurred form is). Samples next
        // to each other go four at a time through the same operations in
        // the lanes of SSE vectors: the same values.
        const __m128 widths = _mm_set1_ps(width);
        const __m128 zero = _mm_setzero_ps();
        const __m128 one = _mm_set1_ps(1.0f);
        ParallelForRows(b.top, b.bottom, threads, [&](int32_t y) {
            abortTester.ThrowIfAborted();
            float* d = distance.SampleAddress(b.left, y);
            int32_t i = 0;
            const int32_t w = b.Width();
            // The vector loads need neighbouring samples. Of a row of 10, the vectors take 0 to 7
            // and the scalar loop below finishes 8 and 9; with another step the scalar loop does
            // the whole row.
            if (distance.pixelStep == 1) {
                for (; i + 4 <= w; i += 4) {
                    const __m128 D = _mm_loadu_ps(d + i);
                    const __m128 t = _mm_div_ps(D, widths);
                    __m128 weight =
                        _mm_add_ps(_mm_set1_ps(1.2142857f),
                                   _mm_div_ps(_mm_set1_ps(0.2602041f), _mm_sub_ps(_mm_set1_ps(-0.21428573f), t)));
                    // Not at least 0 (NaN included): 0; above 1: 1.
                    weight = _mm_and_ps(_mm_cmpge_ps(weight, zero), weight);
                    weight = _mm_min_ps(weight, one);
                    _mm_storeu_ps(d + i, _mm_add_ps(D, _mm_mul_ps(weight, _mm_sub_ps(_mm_mul_ps(t, widths), D))));
                }
            }
            for (; i < w; ++i) {
                float& D = d[static_cast<int64_t>(i) * distance.pixelStep];
                // The quotient is computed and passed by value before blend changes D through its
                // reference.
                blend(D, D / width);
            }
        });
        Report(progress, split, to, 1, 1);
        return;
    }

    // A separate image, because the blend needs the unblurred D next to the blurred value. Zero
    // outside makes the border fade toward the foot.
    SingleChannelImage<float> normalised(b);
    normalised.outsideValue = 0.0f;
    ParallelForRows(b.top, b.bottom, threads, [&](int32_t y) {
        abortTester.ThrowIfAborted();
        const float* d = distance.SampleAddress(b.left, y);
        float* n = normalised.SampleAddress(b.left, y);
        for (int32_t i = 0, w = b.Width(); i < w; ++i)
            n[i] = d[static_cast<int64_t>(i) * distance.pixelStep] / width;
    });
    MultirateGaussianBlur blur;
    blur.Init(sigma, sigma, b, 0);
    blur.threads = threads;
    blur.Apply(normalised, abortTester, progress, from, split);

    // Starts only once the whole blur is finished; from here each pixel depends on its own two
    // samples, so rows can be split freely.
    ParallelForRows(b.top, b.bottom, threads, [&](int32_t y) {
        abortTester.ThrowIfAborted();
        float* d = distance.SampleAddress(b.left, y);
        const float* n = normalised.SampleAddress(b.left, y);
        for (int32_t i = 0, w = b.Width(); i < w; ++i)
            blend(d[static_cast<int64_t>(i) * distance.pixelStep], n[i]);
    });
    Report(progress, split, to, 1, 1);
}

void BevelSettingsCommon::ApplyProfile(float& heightScale, const SingleChannelImage<float>& distance,
                                       SingleChannelImage<float>& height)
{
    const float w = SafeWidth();
    // The 0.1 keeps some relief at a heightFraction of 0. Width 10 with heightFraction 0.5 gives a
    // scale of 6.
    heightScale = (0.1f + heightFraction) * w;
    const Rect b = height.Bounds();
    // When the distance image covers the height image, rows can be read by pointer. Otherwise
    // GetValue is used for each pixel, since some may lie beyond the distance image.
    const bool covered = b.IsInside(distance.Bounds());
    const int64_t rows = b.Height();
    const float scale = heightScale;
    const int64_t heightStep = height.pixelStep;
    const int64_t distanceStep = distance.pixelStep;
    const int32_t width = b.Width();
    const auto row = [&](int32_t y) {
        float* h = height.SampleAddress(b.left, y);
        // Runs of one distance (the plateau, the foot) take the height of
        // their first pixel: the curve is a function of the distance alone.
        float lastD = std::numeric_limits<float>::quiet_NaN();
        float lastH = 0.0f;
        if (!covered) {
            for (int32_t x = b.left; x < b.right; ++x) {
                const float D = distance.GetValue(IntPoint(x, y));
                // lastD starts as NaN, which equals nothing, so the first pixel of a row evaluates
                // the curve. A NaN distance is evaluated anew each time for the same reason.
                if (!(D == lastD)) {
                    lastD = D;
                    // The profile runs the other way from the distance: D = w on the plateau is x
                    // = 0, D = 0 at the foot is x = 1.
                    lastH = scale * profile.Evaluate(1.0f - D / w);
                }
                h[static_cast<int64_t>(x - b.left) * heightStep] = lastH;
            }
            return;
        }
        const float* d = distance.SampleAddress(b.left, y);
        const bool packed = heightStep == 1 && distanceStep == 1;
        for (int32_t i = 0; i < width;) {
            const float D = d[i * distanceStep];
            if (!(D == lastD)) {
                lastD = D;
                lastH = scale * profile.Evaluate(1.0f - D / w);
            }
            h[i * heightStep] = lastH;
            ++i;
            if (!packed)
                continue;
            // The rest of a run four samples at a time.
            const __m128 same = _mm_set1_ps(lastD);
            const __m128 value = _mm_set1_ps(lastH);
            // All four lanes must match to go on. A shorter remainder falls back to the outer
            // loop, which still reuses lastH, and a NaN run never matches, so it advances one
            // pixel at a time.
            while (i + 4 <= width && _mm_movemask_ps(_mm_cmpeq_ps(_mm_loadu_ps(d + i), same)) == 0xF) {
                _mm_storeu_ps(h + i, value);
                i += 4;
            }
        }
    };
    // Rows are reported one by one here; the banded path below reports once at the end, so the
    // sink is not called from inside a band.
    if (threads <= 1 || rows < 2) {
        for (int32_t y = b.top; y < b.bottom; ++y) {
            row(y);
            Report(progress, 0.0, 1.0, y - b.top + 1, rows);
        }
        return;
    }
    // In bands of rows on the helpers: each height is its own pixel's. The
    // curve fits its segments on its first evaluation, made here, so the
    // bands only read it.
    profile.Evaluate(0.0f);
    // Stands in for a null tester, so the loop needs no null check.
    DummyAbortTester never;
    AbortTester& abort = abortTester ? *abortTester : never;
    ParallelForRows(b.top, b.bottom, threads, [&](int32_t y) {
        abort.ThrowIfAborted();
        row(y);
    });
    Report(progress, 0.0, 1.0, rows, rows);
}

void BevelSettingsCommon::SetSmoothness(double smoothness)
{
    // One value drives two effects in turn: 0 to 20 softens the mask edge, 20 to 100 smooths the
    // distance field. With width 10, a smoothness of 10 gives 0.5 and 0, and 60 gives 1 and 1.75.
    const float s = NarrowToFloat(smoothness);
    edgeSoftness = Clamp01F(s / 20.0f);
    distanceSmoothing = 0.35f * width * Clamp01F((s - 20.0f) / 80.0f);
}

void BevelSettingsCommon::SetProfileText(const QString& text)
{
    BevelProfile shape;
    shape.FromString(text);
    // Replaces the points, the curve type and the built-in curve together, so nothing of the
    // previous profile remains.
    profile.SetProfile(shape);
}

void BevelSettingsCommon::DestroyProfileCurve()
{
    // Iterators into the old points are invalid afterwards.
    profile = BevelProfileCurve();
}

template <typename T>
void BevelSettings<T>::ComputeDistanceField(SingleChannelImage<float>& distance, const Rect& transformRect)
{
    // The temporary pointer hands over ownership, so DistanceFieldFrom holds the last reference
    // and can free the work image early.
    DistanceFieldFrom(FieldMask(), distance, transformRect);
}

template <typename T>
std::unique_ptr<SingleChannelImage<uint16_t>> BevelSettings<T>::FieldMask()
{
    DummyAbortTester never;
    AbortTester& abort = abortTester ? *abortTester : never;
    if (!selectionMask)
        return nullptr;
    const SingleChannelImage<T>& mask = *selectionMask;
    const Rect workRect = mask.Bounds();
    std::unique_ptr<SingleChannelImage<uint16_t>> work = NewMaskCopy16(mask, threads);

    double done = 0.0;
    if (cornerRadius > 0.0f) {
        // A radius between 0 and 0.01 skips this blur but still counts as corner rounding below,
        // where it raises the second sigma.
        if (cornerRadius >= 0.01f) {
            MultirateGaussianBlur blur;
            blur.Init(cornerRadius, cornerRadius, workRect, 0);
            blur.threads = threads;
            blur.Apply(*work, abort, progress, 0.0, 0.15);
        }
        // The blur may only lower the mask: rounding corners never grows it.
        ParallelForRows(workRect.top, workRect.bottom, threads, [&](int32_t y) {
            abort.ThrowIfAborted();
            uint16_t* out = work->SampleAddress(workRect.left, y);
            const T* in = mask.PixelAddress(workRect.left, y);
            for (int32_t i = 0, n = workRect.Width(); i < n; ++i) {
                const uint16_t m = MaskSampleTo16Bit(in[static_cast<int64_t>(i) * mask.pixelStep]);
                // A corner pixel lowered by the blur from 32768 to 16000 keeps 16000, while a
                // pixel outside the selection raised from 0 to 9000 goes back to 0.
                if (m < out[i])
                    out[i] = m;
            }
        });
        Report(progress, 0.15, 0.3, 1, 1);
        done = 0.3;
    }

    // With edgeSoftness at most 1 the first term is at most 2.5, so corner rounding fixes the
    // sigma at 2.5. Without it, an edgeSoftness of 0.5 gives 1.5.
    const float sigma2 = std::max(2.0f * edgeSoftness + 0.5f, cornerRadius > 0.0f ? 2.5f : 0.0f);
    // The sigma is at least 0.5 even with both settings at 0, so this test is what leaves a hard
    // mask unblurred.
    if (edgeSoftness > 0.0f || cornerRadius > 0.0f) {
        if (sigma2 >= 0.01f) {
            MultirateGaussianBlur blur;
            blur.Init(sigma2, sigma2, workRect, 0);
            blur.threads = threads;
            blur.Apply(*work, abort, progress, done, 0.5);
        }
    }
    return work;
}

template <typename T>
void BevelSettings<T>::DistanceFieldFrom(std::shared_ptr<const SingleChannelImage<uint16_t>> work,
                                         SingleChannelImage<float>& distance, const Rect& transformRect)
{
    DummyAbortTester never;
    AbortTester& abort = abortTester ? *abortTester : never;
    const float w = SafeWidth();

    if (!work) {
        // Without a mask nothing is selected: the foot everywhere.
        distance.Fill(0.0f);
        return;
    }
    const double done = (edgeSoftness > 0.0f || cornerRadius > 0.0f) ? 0.5 : 0.0; // where FieldMask ended
    const Rect field = distance.Bounds();
    // The transform may cover a different rectangle than the image, so pixels it does not visit
    // must already hold the foot value 0.
    ParallelForRows(field.top, field.bottom, threads, [&](int32_t y) {
        abort.ThrowIfAborted();
        float* d = distance.SampleAddress(field.left, y);
        std::fill(d, d + field.Width(), 0.0f);
    });
    {
        // Any placement other than BevelPlacementInside is treated as outside. The rule writes
        // straight into the distance image and drops pixels beyond its bounds.
        const BevelDistanceRule rule{&distance, placement == BevelPlacementInside, w};
        ProgressRange range(progress, done, 0.75);
        // 16384 is half of the mask's full value 32768, so the edge lies where a pixel is half
        // selected. Distances are followed no further than w.
        ComputeDistanceTransform(*work, w, transformRect.IsEmpty() ? distance.Bounds() : transformRect, 16384.0f, abort,
                                 &range, threads, rule);
    }
    // Drops the mask before smoothing allocates an image of its own; the memory is freed here only
    // if the caller kept no reference.
    work.reset();

    SmoothDistanceField(distance, w, distanceSmoothing, abort, progress, 0.75, 1.0, threads);
}

// The member templates are defined in this source file, so these two instantiations are the ones
// other sources link to through the header's extern declarations.
template class BevelSettings<unsigned char>;
template class BevelSettings<unsigned short>;

template <typename T>
float BevelWidthInPixels(const MultiModeValue& width, float adaptiveFactor, const SingleChannelImage<T>& mask,
                         const Rect& selection, const Rect& reference, double scale, bool inside,
                         AbortTester& abortTester, int threads)
{
    float w;
    if (width.mode == kScalingModeAdaptive) {
        // The width that 100 percent would give limits the measurement in both directions.
        const float cap = AdaptiveToPixels(reference, static_cast<float>(scale), adaptiveFactor, 100.0);
        float insideLength = 1.0f;
        float outsideLength = 1.0f;
        ResolutionIndependence::MeasureSelection(mask, selection, cap, cap, insideLength, outsideLength, abortTester,
                                                 threads);
        // A value of 50 with a measured inside length of 40 gives 20 pixels.
        w = static_cast<float>(width.value) * 0.01f * (inside ? insideLength : outsideLength);
    } else {
        // The scale is full-resolution pixels per render pixel: a value of 30 at scale 2 gives 15.
        w = static_cast<float>(width.value) / static_cast<float>(scale);
    }
    // Written so that NaN fails the comparison and becomes 1.5.
    return w >= 1.5f ? w : 1.5f;
}

template <typename T>
SelectionBevel<T> SelectionBevel<T>::Measure(const RenderContext<T>& context, const MultiModeValue& width,
                                             float adaptiveFactor, int32_t placement, AbortTester& abortTester,
                                             int threads)
{
    SelectionBevel bevel;
    const Rect& selection = context.scaledSelectionRect;
    bevel.mask = SelectionMaskForDepth(context.scaledMask, context.scaledFilterRect, &abortTester);
    // Settled before the width, because the placement decides whether the inside or the outside
    // length is measured.
    bevel.placement = selection.SameSize(context.scaledFilterRect) ? BevelPlacementInside : placement;
    bevel.width =
        BevelWidthInPixels(width, adaptiveFactor, *bevel.mask, selection, context.referenceRect,
                           TaskPixelScale(context), bevel.placement == BevelPlacementInside, abortTester, threads);
    return bevel;
}

template struct SelectionBevel<unsigned char>;
template struct SelectionBevel<unsigned short>;

template float BevelWidthInPixels<unsigned char>(const MultiModeValue&, float, const SingleChannelImage<unsigned char>&,
                                                 const Rect&, const Rect&, double, bool, AbortTester&, int);
template float BevelWidthInPixels<unsigned short>(const MultiModeValue&, float,
                                                  const SingleChannelImage<unsigned short>&, const Rect&, const Rect&,
                                                  double, bool, AbortTester&, int);

void BevelDistanceRule::VisitPixel(int32_t x, int32_t y, float d) const
{
    // With width 10, d = -3 gives 3.5, d = 0.4 gives 0.1, and from d = 0.5 on the pixel is at the
    // foot.
    if (inside) {
        if (d < 0.5f)
            Write(x, y, std::max(0.0f, std::min(width, 0.5f - d)));
        else
            OutsidePixel(x, y);
        return;
    }
    // The ramp starts half a pixel inside the edge. With width 10, d = -0.5 gives 10, d = 4 gives
    // 5.5 and d = 9.5 gives 0, so the plateau joins the slope without a step.
    if (d < -0.5f) {
        InsidePixel(x, y);
        return;
    }
    Write(x, y, std::max(0.0f, std::min(width, width - 0.5f - d)));
}

} // namespace didora
