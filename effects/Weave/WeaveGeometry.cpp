/*
 * Models the weave as two sets of periodic strands and answers, for one pixel, how each strand
 * looks there. WeavePattern fits the widths and angle to the selection once, then builds the
 * strand model and noise fields from that frame. At turns a pixel into pattern space, adds the
 * noise offsets and hands the point to Evaluate, which derives coverage first and then height and
 * shade from the phase of the strand that was hit.
 */
#include "effects/Weave/WeaveGeometry.h"

#include "engines/PeriodicPulse.h"
#include "image/core/Numeric.h"

#include <algorithm>
#include <cmath>

namespace didora::weave {

namespace {

constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;

/// The index of the pitch x lies in: floor(x / P), kept far inside 64 bits.
int64_t PitchIndex(double x, double pitch)
{
    // Rounding down, not towards zero, keeps pitches equally wide across the origin: with pitch
    // 71, x = -1 lies in pitch -1.
    const double q = std::floor(x / pitch);
    // The negated test also catches NaN, which must not reach the integer cast. The bound leaves
    // room for the satin case, which multiplies the index by 8.
    if (!(q > -4.0e15))
        return -4000000000000000LL;
    return q < 4.0e15 ? static_cast<int64_t>(q) : 4000000000000000LL;
}

/// The remainder of the truncating division (negative for negative n), as
/// the strands' phase; every value built with it is wrapped again by a
/// multiple of k pitches.
double Rem(int64_t n, int64_t k)
{
    // Rem(-1, 4) is -1 instead of 3, a difference of 4 pitches and so one whole twill period.
    return static_cast<double>(n % k);
}

/// Sets height t and shade K (1 - t)^2.
void Raise(StrandSample& s, double t, double K)
{
    // With strength 60, K is 3: t = 0.5 gives shade 0.75, and t = 0 gives 3, which Evaluate clamps
    // to 1.
    s.height = t;
    s.shade = K * (1.0 - t) * (1.0 - t);
}

} // namespace

double RepeatLength(int32_t pattern, double pitch)
{
    switch (pattern) {
    case kPatternPlain:
        return 2.0 * pitch;
    case kPatternBasket:
    case kPatternTwill:
        return 4.0 * pitch;
    case kPatternSatin:
        // Satin repeats after 5 pitches in Evaluate, so this length holds two of its periods.
        return 10.0 * pitch;
    default:
        return 0.0;
    }
}

WeaveFrame FitWeaveFrame(float width, int32_t gapPercent, int32_t pattern, int32_t orientation, bool seamless, double W,
                         double H)
{
    // NaN and infinity become 2 here, so the rounding below sees finite widths.
    const double g = std::max(2.0, std::isfinite(width) ? static_cast<double>(width) : 2.0);
    WeaveFrame f;
    f.ribbon = std::floor(g + 0.5);
    // Width 51 and gap 20 percent give 0.02 * 51 * 20 = 20.4, so a gap of 20 and a pitch of 71.
    f.gap = std::floor(0.02 * g * gapPercent + 0.5);
    // A gap of 0 raises the ribbon to at least 3 and a gap of 1 needs 2, so the pitch cannot fall
    // below 3.
    if (f.gap < 2.0)
        f.ribbon = std::max(f.ribbon, 3.0 - f.gap);
    f.angle = orientation;
    f.stretch = 1.0;
    if (!seamless)
        return f;
    // 22 degrees snaps to 0 and 23 to 45. The snap holds even when the fit below is skipped.
    f.angle = 45.0 * std::floor(orientation / 45.0 + 0.5);
    const double D = RepeatLength(pattern, f.ribbon + f.gap);
    // A flat pattern has no repeat to fit (its division would be by zero),
    // and an empty selection nothing to fit it to.
    if (!(D > 0.0) || !(W > 0.0) || !(H > 0.0))
        return f;
    double Dx, Dy;
    if (std::fmod(f.angle, 90.0) == 0.0) {
        const double nx = std::max(1.0, std::floor(W / D + 0.5));
        const double ny = std::max(1.0, std::floor(H / D + 0.5));
        Dx = W / nx;
        Dy = H / ny;
    } else {
        // Only odd multiples of 45 degrees get here, so neither cosine nor sine is 0 in the
        // divisions.
        const double c = std::fabs(std::cos(f.angle * kRadiansPerDegree));
        const double s = std::fabs(std::sin(f.angle * kRadiansPerDegree));
        const double nx = std::max(1.0, std::floor(W / (D * c) + 0.5));
        const double ny = std::max(1.0, std::floor(H / (D * s) + 0.5));
        Dx = W / nx / c;
        Dy = H / ny / s;
    }
    // Both widths follow the horizontal fit; the stretch corrects the rows. A plain pitch of 71
    // has D = 142: W = 1000 takes 7 repeats, Dx = 142.86, and H = 500 takes 4, Dy = 125, so the
    // ribbon grows from 51 to about 51.3 and the stretch is about 1.143.
    f.ribbon = f.ribbon / D * Dx;
    f.gap = f.gap / D * Dx;
    f.stretch = Dx / Dy;
    return f;
}

WeaveGeometry::WeaveGeometry(double ribbon, double gap, int32_t pattern_, double softnessLimit, double pitch,
                             double shadow, double shadeFactor)
    : pattern(pattern_), v(ribbon), u(gap), P(pitch), S(shadow), K(shadeFactor)
{
    e = std::min(std::min(v / 2.0, softnessLimit), u / 2.0);
    h = e / 2.0;
}

void WeaveGeometry::Evaluate(double x, double y, double a, double b, StrandSample& V, StrandSample& H) const
{
    const double X = x + a;
    const double Y = y + b;
    // Without a gap e is 0 and ribbons touch, so coverage is full everywhere and no edge ramp is
    // needed.
    if (u == 0.0) {
        V.coverage = 1.0;
        H.coverage = 1.0;
    } else {
        // Adding h centres the soft edges on the nominal ones: limits 0 and e become X from -h to
        // h.
        V.coverage = PeriodicSmoothPulse(0.0, e, v, v + e, P, X + h);
        H.coverage = PeriodicSmoothPulse(0.0, e, v, v + e, P, Y + h);
    }
    // The index uses the same shift as the coverage. Since e is at most u / 2, a ribbon with both
    // soft edges stays inside one pitch and its phase cannot jump across its width.
    const int64_t i = PitchIndex(X + h, P);
    const int64_t j = PitchIndex(Y + h, P);
    // These values stand for uncovered strands and unknown pattern codes.
    V.height = H.height = 1.0;
    V.shade = H.shade = 0.0;
    const bool doV = V.coverage > 0.0;
    const bool doH = H.coverage > 0.0;
    switch (pattern) {
    case kPatternPlain:
        // Neighbouring ribbons are one pitch out of phase, and the extra pitch in the horizontal
        // phase sets the two directions against each other.
        if (doV)
            Raise(V, PeriodicBandProfile(v - e, 2 * P + e, 2 * P, Y - h + P * Rem(i, 2)), K);
        if (doH)
            Raise(H, PeriodicBandProfile(v - e, 2 * P + e, 2 * P, X - h + P * (Rem(j, 2) + 1)), K);
        break;
    case kPatternBasket: {
        // Counting in double pitches gives ribbons 0 and 1 the same phase and shifts 2 and 3 by
        // two pitches, which makes the pairs of the basket.
        const int64_t i2 = PitchIndex(X + h, 2 * P);
        const int64_t j2 = PitchIndex(Y + h, 2 * P);
        if (doV) {
            const double yV = Y - h + 2 * P * Rem(i2, 2);
            Raise(V, PeriodicBandProfile(P + v - e, 4 * P + e, 4 * P, yV), K);
            // The box spans the gap between two crossed ribbons, widened by e on both sides. S
            // replaces the shade from Raise, so this must come second.
            if (PeriodicBoxPulse(v - e, P + e, 4 * P, yV) > 0.5)
                V.shade = S;
        }
        if (doH) {
            const double xH = X - h + 2 * P * (Rem(j2, 2) + 1);
            Raise(H, PeriodicBandProfile(P + v - e, 4 * P + e, 4 * P, xH), K);
            if (PeriodicBoxPulse(v - e, P + e, 4 * P, xH) > 0.5)
                H.shade = S;
        }
        break;
    }
    case kPatternTwill:
        if (doV) {
            // One pitch of shift per ribbon, repeating after four, makes the diagonal.
            const double yV = Y - h + P * Rem(i, 4);
            Raise(V, PeriodicBandProfile(P + v - e, 4 * P + e, 4 * P, yV), K);
            if (PeriodicBoxPulse(v - e, P + e, 4 * P, yV) > 0.5)
                V.shade = S;
        }
        if (doH) {
            const double xH = X - h + P * (Rem(j, 4) + 2);
            Raise(H, PeriodicBandProfile(P + v - e, 4 * P + e, 4 * P, xH), K);
            if (PeriodicBoxPulse(v - e, P + e, 4 * P, xH) > 0.5)
                H.shade = S;
        }
        break;
    case kPatternSatin:
        // Ribbons 0 to 4 get phases 0, 3, 1, 4 and 2, so adjacent ones are never one pitch apart
        // in sequence.
        if (doV)
            Raise(V, PeriodicBandProfile(v - e, 5 * P + e, 5 * P, Y - h + P * Rem(8 * i, 5)), K);
        if (doH) {
            const double xH = X - h + P * Rem(2 * j + 1, 5);
            Raise(H, PeriodicBandProfile(v - e, 2 * P + e, 5 * P, xH), K);
            for (int k = 2; k <= 4; ++k)
                if (PeriodicBoxPulse(k * P + v - e, (k + 1) * P + e, 5 * P, xH) > 0.5)
                    H.shade = S;
        }
        break;
    default:
        break;
    }
    // K reaches 5 at strength 100 and stored strengths are not limited, so shades can leave 0..1
    // before this.
    V.height = Clamp01(V.height);
    H.height = Clamp01(H.height);
    V.shade = Clamp01(V.shade);
    H.shade = Clamp01(H.shade);
}

// The frame must be the first member initialised, because the others take their widths from it.
// With ribbon 51, a distortion of 10 has amplitude 5.1 pixels and a roughness of 10 has 0.51.
WeavePattern::WeavePattern(const Settings& s, float width, const Rect& selection)
    : frame(FitWeaveFrame(width, s.gapWidth, s.pattern, s.orientation, s.seamless, selection.Width(),
                          selection.Height())),
      geometry(frame.ribbon, frame.gap, s.pattern, 1.5, frame.ribbon + frame.gap, s.shadowStrength / 100.0,
               s.shadowStrength * 5.0 / 100.0),
      distortion(DoublePoint(3 * frame.ribbon, 3 * frame.ribbon), frame.ribbon * s.distortion / 100.0, s.seed, 1.0,
                 s.seamless, IntPoint(selection.Width(), selection.Height()), true),
      roughness(DoublePoint(frame.ribbon / 4, frame.ribbon / 4), 0.1 * frame.ribbon * s.roughness / 100.0, s.seed, 0.5,
                1.0, s.seamless, IntPoint(selection.Width(), selection.Height()), false)
{
    offsets = s.distortion != 0 || s.roughness != 0;
    // The centre lies midway between the first and last pixel: 0 to 100 gives 49.5.
    cx = (selection.right - selection.left - 1) * 0.5 + selection.left;
    cy = (selection.bottom - selection.top - 1) * 0.5 + selection.top;
    cosine = std::cos(frame.angle * kRadiansPerDegree);
    sine = std::sin(frame.angle * kRadiansPerDegree);
}

void WeavePattern::At(int32_t X, int32_t Y, StrandSample& V, StrandSample& H) const
{
    const double dx = X - cx;
    const double dy = Y * frame.stretch - cy;
    const double x = cosine * dx - sine * dy + cx;
    const double y = sine * dx + cosine * dy + cy;
    double a = 0.0;
    double b = 0.0;
    if (offsets) {
        // Noise is looked up at the unturned output pixel, but its offsets act along the pattern's
        // axes.
        const auto d = SampleFieldPairAtPixel(distortion, IntPoint(X, Y));
        const auto r = SampleFieldPairAtPixel(roughness, IntPoint(X, Y));
        a = d.first + r.first;
        b = d.second + r.second;
    }
    geometry.Evaluate(x, y, a, b, V, H);
}

} // namespace didora::weave
