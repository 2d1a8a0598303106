#pragma once
// What one Motion Trail render prepares once and every cell then only reads:
// the samples of the path with their weights and drawing transforms, and the
// trail levels, 16-bit premultiplied copies of the selected pixels blurred by
// 3.025 pixels at full, half, quarter ... resolution.
//
// Level 0 covers the selection rectangle grown by 8; level n (factor F = 2^n)
// covers DivideRoundUp(selection, F) grown by 8, is made from level n - 1 by
// taking every second pixel of every second row and blurred again. Outside
// the (divided) selection a level is 0 before its blur. Every level has the
// source's colour channels followed by alpha (alpha last, whatever the
// source's layout), samples 0..32768, colours premultiplied. Only the levels
// some sample reads are kept.
//
// The drawing of a sample into the accumulation rows (DrawSampleRow) and the
// making of the levels follow the trail's definition exactly; positions in
// the levels are 16.16 fixed point in 64 bits (MotionTrailSampler.h).
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768); only the
// making of level 0 differs between them.

#include "effects/MotionTrail/MotionTrailParameters.h"
#include "effects/MotionTrail/MotionTrailPath.h"
#include "effects/framework/core/AbortTester.h"
#include "effects/framework/parameters/RenderContext.h"
#include "image/core/Image.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/Rect.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace didora::motiontrail {

/// Where one sample reads one level: the fixed-point column at the first
/// column of the sample's rectangle and its step per pixel, and what the row
/// position needs (k = 1 / (scale x factor), start / factor, P).
struct LevelTransform {
    float k = 1.0f;
    float startX = 0.0f; ///< start.x / factor
    float startY = 0.0f;
    int64_t columnAtLeft = 0;   ///< floor(((D.left - P.x) k + start.x / F) 65536 + 0.5)
    int64_t columnStep = 65536; ///< floor(k 65536 + 0.5)
};

/// One drawn copy of the shape.
struct TrailSample {
    FloatPoint position; ///< P
    float scale = 1.0f;  ///< s
    int32_t level = 0;   ///< level A (factor 2^level); level B is the next one
    int32_t e = 0;       ///< weight of level B, 0..32768
    int32_t f = 0;       ///< the sample's strength, 0..32768
    Rect draw;           ///< D: the pixels it covers (not clipped to a cell)
    LevelTransform a;
    LevelTransform b;
};

struct PreparedTrail {
    std::vector<TrailSample> samples; ///< in path order; only those that can draw something
    /// Index n: level of factor 2^n, or null when no sample reads it.
    std::vector<std::unique_ptr<Image<unsigned short>>> levels;
    int32_t colorChannels = 3;
    int32_t trailOpacity = 32768; ///< b
    double maskSelection = 0.0;   ///< O = 'MTma' x 0.01
};

/// The opacity curve of the trail's samples for 'MTop' t: the bias curve
/// through (F, 1 - F), F = 0.05 + (0.5 + (trunc(1.2 t) - 60) 0.005) 0.9 in
/// single precision.
BiasCurveFloat TrailOpacityCurve(int32_t opacity);

/// b: 32768 above 50, else trunc(clamp(t / 50 x 0.9 + 0.1, 0, 1) x 32768).
int32_t TrailOpacity(int32_t opacity);

/// The sample table of a path (weights, levels, rectangles, transforms) for
/// a selection at render scale; X = 5.5 / (0.5 min(width, height, length)).
/// Samples whose strength f is 65 or less (nothing can pass the draw
/// threshold) or whose scale is no positive number are left out.
std::vector<TrailSample> TrailSamples(const MotionTrailPath& path, const Settings& s, const Rect& selection,
                                      float length);

/// Runs body(0) .. body(count - 1), possibly on several threads.
using TrailParallelFor = std::function<void(int count, const std::function<void(int)>& body)>;

/// The prepared trail of `s` for `context` (selection, mask, source, pixel
/// scale `scale`). Progress 0..1 on `progress`. Throws RenderAbortException
/// when cancelled and std::bad_alloc when memory runs out or the path needs
/// more than kMaxTrailSamples samples.
template <typename T>
std::shared_ptr<const PreparedTrail> MakePreparedTrail(const Settings& s, const RenderContext<T>& context, double scale,
                                                       AbortTester& abort, ProgressUpdateSink& progress, int threads,
                                                       const TrailParallelFor& parallelFor);

/// Draws sample `sample` into one accumulation row: columns x0 .. x1 - 1 of
/// row y (x0 and x1 inside the sample's rectangle), `acc` pointing at column
/// x0 of that row (colorChannels + 1 samples a pixel, alpha last,
/// premultiplied). Each pixel reads level A and, when e > 0, level B
/// bilinearly, mixes them by e, scales by f, and when the result's alpha is
/// above 65 puts it behind what the row holds (every sample with the alpha
/// the pixel had before).
void DrawSampleRow(const PreparedTrail& trail, const TrailSample& sample, int32_t y, int32_t x0, int32_t x1,
                   uint16_t* acc);

/// Draws every sample of `trail` that reaches `band` into its accumulation
/// rows, in path order, as DrawSampleRow over each row the sample covers
/// would: `acc` holds band.Width() x band.Height() pixels (colorChannels + 1
/// samples each, alpha last), row by row from band.left, and is zeroed by the
/// caller. A pixel whose alpha has reached 32768 keeps its samples whatever
/// is put behind it (acc + p - (32768 p >> 15) = acc), so runs of pixels that
/// are all that opaque are not read again: behind an opaque picture nearly
/// every sample after the first few falls on such pixels.
void DrawBand(const PreparedTrail& trail, const Rect& band, uint16_t* acc);

} // namespace didora::motiontrail
