/*
 * Turns a setting into samples along a quadratic curve from the selection's centre through the
 * middle point to the far end. The constructor does the walk once, with steps that shorten where
 * the copies move or shrink faster, and stores parameters and positions as parallel arrays.
 * ScaleAt gives the size of a copy, SampleRect places a rectangle for it, and RenderArea unites
 * these over the stored samples.
 */
#include "effects/MotionTrail/MotionTrailPath.h"

#include "effects/framework/parameters/SizeUnits.h"
#include "image/core/Numeric.h"

#include <algorithm>
#include <cmath>

namespace didora::motiontrail {

namespace {

/// The bent compress curve with its denominator given: k + m / denominator,
/// clamped to 0..1 (a NaN result reads as 1, as BiasCurveFloat::Apply).
float CurveWith(const BiasCurveFloat& c, float denominator)
{
    const float y = c.k + c.m / denominator;
    if (y < 0.0f)
        return 0.0f;
    return y < 1.0f ? y : 1.0f;
}

} // namespace

float MotionTrailPath::LengthInPixels(const Settings& s, const Rect& reference, double scale)
{
    return MultiModeValueToPixels(reference, static_cast<float>(scale), 1.0f, s.geometry.length);
}

MotionTrailPath::MotionTrailPath(const Settings& s, const Rect& reference, const Rect& selection, double scale)
{
    const MotionTrailGeometry& g = s.geometry;
    const float length = LengthInPixels(s, reference, scale);
    const double angle = g.direction * 0.017453292;
    const float dx = static_cast<float>(length * std::cos(angle));
    // The sine is negated because rows grow downward, so direction 90 points up.
    const float dy = static_cast<float>(-length * std::sin(angle));
    // The centre lies between the first and last pixel: left 10 and right 50 give 29.5. Doubles
    // keep the subtraction from overflowing.
    start.x = static_cast<float>((static_cast<double>(selection.right) - selection.left - 1) * 0.5 + selection.left);
    start.y = static_cast<float>((static_cast<double>(selection.bottom) - selection.top - 1) * 0.5 + selection.top);
    const float along = static_cast<float>(g.middleAlong);
    const float across = static_cast<float>(g.middleAcross);
    middle.x = start.x + along * dx - across * dy;
    middle.y = start.y + along * dy + across * dx;
    end.x = start.x + dx;
    end.y = start.y + dy;
    endScale = 1.0f - static_cast<float>(s.taper) * 0.01f;
    const float b = 0.5f - static_cast<float>(s.compressSides) * 0.003f;
    compress.SetFromPoint(b, 0.5f);

    // Power form of the curve: m = 0 gives start, 0.5 gives middle and 1 gives end.
    base = start;
    linear.x = 4.0f * middle.x - 3.0f * start.x - end.x;
    linear.y = 4.0f * middle.y - 3.0f * start.y - end.y;
    quadratic.x = 2.0f * (start.x + end.x) - 4.0f * middle.x;
    quadratic.y = 2.0f * (start.y + end.y) - 4.0f * middle.y;

    const float w = static_cast<float>(selection.Width());
    // Half the diagonal, the distance from the centre to a corner, which moves most when a copy
    // shrinks.
    const float h = 0.5f * std::sqrt(w * w + static_cast<float>(selection.Height()) * selection.Height());
    const float e = 0.00001f;
    float m = 0.0f;
    for (;;) {
        if (static_cast<int64_t>(parameters.size()) >= kMaxTrailSamples) {
            truncated = true;
            break;
        }
        positions.push_back(
            FloatPoint{base.x + linear.x * m + quadratic.x * m * m, base.y + linear.y * m + quadratic.y * m * m});
        parameters.push_back(m);
        // Two curve values e apart give the slope; near m = 1 the difference is taken backward so
        // the argument stays within 1.
        float g0;
        float g1;
        if (compress.identity) {
            g0 = m + e < 1.0f ? m : m - e;
            g1 = m + e < 1.0f ? m + e : m;
        } else if (m + e < 1.0f) {
            g0 = compress.Apply(m);
            // Equals the curve at m + e, since 0.99999 - k - m is 1 - k - (m + e).
            g1 = CurveWith(compress, 0.99999f - compress.k - m);
        } else {
            g0 = CurveWith(compress, 1.00001f - compress.k - m);
            g1 = compress.Apply(m);
        }
        // Both factors are zero or negative, so grow is not negative. With an uncompressed curve,
        // taper 61 and h = 100 it is about 61 pixels per unit of m.
        const float grow = (g0 - g1) * (endScale - 1.0f) * h / e;
        const float vx = linear.x + 2.0f * m * quadratic.x;
        const float vy = linear.y + 2.0f * m * quadratic.y;
        const float speed = std::sqrt(vx * vx + vy * vy);
        const float step = kSampleSpacing / (grow + speed);
        // A step that is no positive number (nothing moves) ends the path:
        // the next m would be infinite, or never reach 1.
        if (!(step > 0.0f))
            break;
        m += step;
        if (!(m < 1.0f))
            break;
    }
}

float MotionTrailPath::ScaleAt(float m) const
{
    return 1.0f + (endScale - 1.0f) * compress.Apply(m);
}

Rect MotionTrailPath::SampleRect(const Rect& r, const FloatPoint& p, float s) const
{
    const float left = (static_cast<float>(r.left) - start.x) * s + p.x;
    const float top = (static_cast<float>(r.top) - start.y) * s + p.y;
    const float right = (static_cast<float>(r.right - 1) - start.x) * s + p.x;
    const float bottom = (static_cast<float>(r.bottom - 1) - start.y) * s + p.y;
    // Returns to an exclusive edge; the check prevents signed overflow at the largest integer.
    auto plusOne = [](int32_t v) { return v == INT32_MAX ? v : v + 1; };
    return Rect(CeilToInt(left), CeilToInt(top), plusOne(FloorToInt(right)), plusOne(FloorToInt(bottom)));
}

Rect MotionTrailPath::RenderArea(const Rect& selection) const
{
    Rect result = selection;
    Rect r = selection.Inflated(kTrailBlurReach + 3);
    int32_t factor = 1;
    float reference = 1.0f;
    for (size_t i = 0; i < parameters.size(); ++i) {
        const float s = ScaleAt(parameters[i]);
        const Rect d = SampleRect(r, positions[i], s);
        if (!d.IsEmpty())
            result = Rect::United(result, d);
        // Each time the scale falls below half the last reference, the blur margin doubles from
        // the next sample on: 0.49 gives factor 2, and the next doubling waits for less than
        // 0.245. The cap bounds the factor when the scale nears 0.
        if (s / reference < 0.5f && factor < (1 << 24)) {
            factor *= 2;
            r = selection.Inflated(kTrailBlurReach * factor + 3);
            reference = s;
        }
    }
    return result.Inflated(70);
}

} // namespace didora::motiontrail
