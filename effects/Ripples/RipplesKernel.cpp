/*
 * Builds the water's height field in two steps. RaindropHeights or EdgeRippleHeights first write a
 * height to each pixel, from wave packets evaluated at full-resolution distances and squeezed by
 * RippleHeight; AddRandomWaves then adds to what is there, so it has to run last. Nothing is kept
 * between calls, which lets cells and bands be computed separately and still meet exactly.
 */
#include "effects/Ripples/RipplesKernel.h"

#include "effects/framework/parameters/SizeUnits.h"
#include "engines/DistanceTransformBands.h"
#include "engines/NoiseField.h"
#include "image/core/RandomGenerator.h"

#include <algorithm>
#include <cmath>

namespace didora::ripples {

namespace {

/// Edge ripples: a visitor of ComputeDistanceTransform writing only the pixel
/// it is given.
struct EdgeRippleRule {
    SingleChannelImage<double>* heights; ///< not owned
    WavePacket packet;
    double B;
    double Q;

    // The sign of d separates inside (negative) from outside; its size in render pixels, times Q,
    // is the full-resolution distance. With Q = 2, d = -0.4 gives a ripple at distance 0.8, while
    // d = -1 is already flat.
    void VisitPixel(int32_t x, int32_t y, double d) const
    {
        // At least a pixel inside the selection the water is flat.
        *heights->SampleAddress(x, y) = d <= -1.0 ? B * 0.5 : RippleHeight(packet.At(std::fabs(d) * Q, 0.0), B);
    }
    // B x 0.5 is RippleHeight of a zero ripple, so pixels out of reach get the level the fading
    // waves settle to.
    void InsidePixel(int32_t x, int32_t y) const { *heights->SampleAddress(x, y) = B * 0.5; }
    void OutsidePixel(int32_t x, int32_t y) const { *heights->SampleAddress(x, y) = B * 0.5; }
};

void Report(ProgressUpdateSink* progress, double value)
{
    if (progress)
        progress->SetProgress(value);
}

} // namespace

float RippleGravity(const Rect& reference)
{
    return AdaptiveToPixels(reference, 1.0f, 0.01f, FivePixelsOf500());
}

// A cosine under two bell curves: e1 fades the ripple with distance from its centre, e2 is the
// packet itself travelling outwards. With lambda 40 the envelope is 60, and e1 at d = 300 is
// exp(-0.5), about 0.61.
double WavePacket::At(double d, double delay) const
{
    // Written as a negation so that NaN is turned away too; zero would divide by zero in k.
    if (!(lambda > 0.0))
        return 0.0;
    const double k = 6.283185308 / lambda;
    const double omega = std::sqrt(gravity * k);
    const double t = (time + delay) * 1.65;
    // The power 0.8 spreads the crests with distance: at t = 0 the first lies at d = lambda, the
    // second at about 2.38 lambda. A negative d would give NaN here, so callers pass distances.
    const double phase = k * (lambda * std::pow(d / lambda, 0.8)) - omega * t;
    const double a = envelope;
    const double e1 = std::exp(-d * d / ((5.0 * a) * 2.0 * (5.0 * a)));
    // The packet's middle moves at half the crests' speed omega / k, the group velocity of
    // deep-water waves.
    const double f = d - (omega / k) * 0.5 * t;
    const double e2 = std::exp(-f * f / ((2.0 * a) * a));
    const double v = std::cos(phase) * e1 * e2;
    return std::isfinite(v) ? v : 0.0;
}

// Called anew for each band of each cell, so the result must depend on the arguments alone. The
// order of the random draws is part of the look: moving or adding one changes the drops of
// existing settings.
std::vector<Raindrop> LayRaindrops(const Settings& settings, const RippleSizes& sizes, const Rect& selection,
                                   double gravity)
{
    std::vector<Raindrop> drops;
    const double lambda = sizes.lambda;
    auto packetOf = [&](double wavelength) {
        WavePacket p;
        p.lambda = wavelength;
        p.envelope = 1.5 * wavelength;
        p.time = settings.time;
        p.gravity = gravity;
        return p;
    };
    const Rect& S = selection;
    if (settings.raindrops == 1) {
        Raindrop drop;
        // The middle is that of the pixel indices: left 10 and right 21 give 15. No random number
        // is drawn, so the seed has no effect on a single drop.
        drop.centre = DoublePoint((S.right - S.left - 1) * 0.5 + S.left, (S.bottom - S.top - 1) * 0.5 + S.top);
        drop.packet = packetOf(lambda);
        drops.push_back(drop);
        return drops;
    }
    RandomGenerator generator(settings.seed);
    const int32_t count = std::max(0, settings.raindrops);
    drops.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        Raindrop drop;
        const double x = generator.NextDoubleInRange(S.left, S.right);
        const double y = generator.NextDoubleInRange(S.top, S.bottom);
        drop.centre = DoublePoint(x, y);
        drop.packet = packetOf(generator.NextDoubleInRange(0.7, 1.3) * lambda);
        // The first drop skips this draw. As drops are drawn one after another, going from 2 to 3
        // leaves the first two as they were.
        drop.delay = i == 0 ? 0.0 : generator.NextDoubleInRange(0.0, 75.0);
        drops.push_back(drop);
    }
    return drops;
}

void RaindropHeights(SingleChannelImage<double>& heights, const std::vector<Raindrop>& drops, const RippleSizes& sizes,
                     AbortTester& abort, ProgressUpdateSink* progress, double from, double to)
{
    const Rect r = heights.Bounds();
    const double Q = sizes.Q;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        abort.ThrowIfAborted();
        double* out = heights.SampleAddress(r.left, y);
        const double py = y * Q;
        for (int32_t x = r.left; x < r.right; ++x, ++out) {
            const double px = x * Q;
            // However many drops overlap, the arctangent keeps the height between about -0.018 B
            // and 1.018 B, which is where the 1.02 B in RefractionReach comes from.
            double sum = 0.0;
            for (const Raindrop& drop : drops) {
                const double dx = px - drop.centre.x;
                const double dy = py - drop.centre.y;
                sum += drop.packet.At(std::sqrt(dx * dx + dy * dy), drop.delay);
            }
            *out = RippleHeight(sum, sizes.B);
        }
        Report(progress, from + (to - from) * static_cast<double>(y - r.top + 1) / r.Height());
    }
}

template <typename T>
void EdgeRippleHeights(SingleChannelImage<double>& heights, const SingleChannelImage<T>& mask, const WavePacket& packet,
                       const RippleSizes& sizes, AbortTester& abort, ProgressUpdateSink* progress, double from,
                       double to, int threads)
{
    const EdgeRippleRule rule{&heights, packet, sizes.B, static_cast<double>(sizes.Q)};
    const double reach = 15.0 * packet.envelope * sizes.Q;
    // Half of full coverage: 255 / 2 for 8-bit samples, 32768 / 2 for 16-bit ones.
    const double threshold = sizeof(T) == 1 ? 127.5 : 16384.0;
    ProgressRange range(progress, from, to);
    ComputeDistanceTransform(mask, std::isfinite(reach) ? reach : 0.0, heights.Bounds(), threshold, abort, &range,
                             threads, rule);
}

void AddRandomWaves(SingleChannelImage<double>& heights, const Settings& settings, const RippleSizes& sizes,
                    AbortTester& abort)
{
    if (settings.waveAmplitude <= 0)
        return;
    // In render pixels, so the pattern scales with the preview: w = 34 and a wave wavelength of
    // 1.5 give cells of 51 pixels.
    const double cell = static_cast<double>(sizes.w) * settings.waveWavelength;
    const NoiseField<double> noise(DoublePoint(cell, cell), 0.5, settings.seed, 1.0, false, IntPoint(0, 0), true);
    const Rect r = heights.Bounds();
    for (int32_t y = r.top; y < r.bottom; ++y) {
        abort.ThrowIfAborted();
        double* out = heights.SampleAddress(r.left, y);
        for (int32_t x = r.left; x < r.right; ++x, ++out)
            *out += (noise.ValueAtPixel(IntPoint(x, y)) + 0.5) * sizes.C;
    }
}

template void EdgeRippleHeights<unsigned char>(SingleChannelImage<double>&, const SingleChannelImage<unsigned char>&,
                                               const WavePacket&, const RippleSizes&, AbortTester&, ProgressUpdateSink*,
                                               double, double, int);
template void EdgeRippleHeights<unsigned short>(SingleChannelImage<double>&, const SingleChannelImage<unsigned short>&,
                                                const WavePacket&, const RippleSizes&, AbortTester&,
                                                ProgressUpdateSink*, double, double, int);

} // namespace didora::ripples
