#pragma once
// The water surface of Ripples: wave packets that spread from raindrops or
// from the edge of the selection, plus random waves over the whole surface,
// as a height field in render pixels.
//
// Heights are pure functions of the pixel's position (render pixels x Q are
// the full-resolution points the waves are evaluated at) and of the
// setting, so every cell computes its own part and cells join without seams.
// Only the edge ripples need the whole selection (a distance to its edge);
// a render measures them once (EdgeRippleHeights) and the cells read them.
//
// All arithmetic in double precision, as the heights are.

#include "effects/Ripples/RipplesParameters.h"
#include "effects/framework/core/AbortTester.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/Rect.h"
#include "image/core/SingleChannelImage.h"
#include "image/core/Vector2.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace didora::ripples {

/// The gravity constant of the waves' dispersion for a render against
/// `reference`: 5 pixels of a 500 x 500 picture as a percentage (computed
/// once per process), turned back into pixels of `reference` at scale 1 with
/// the factor 0.01 (single precision).
float RippleGravity(const Rect& reference);

/// What a wave packet needs besides the point: the wavelength and envelope
/// width in full-resolution pixels, the time and the gravity constant.
struct WavePacket {
    double lambda = 0.0;
    double envelope = 0.0; ///< a, 1.5 lambda
    double time = 0.0;
    double gravity = 0.0;

    /// The ripple at distance d from its centre, with a delay:
    /// k = 6.283185308 / lambda, omega = sqrt(g k), t = (T + delay) 1.65,
    /// cos(k lambda (d / lambda)^0.8 - omega t) exp(-d^2 / (50 a^2))
    /// exp(-(d - omega / k 0.5 t)^2 / (2 a^2)). A wavelength that is not
    /// positive, or a result that is not finite, gives 0 (flat water).
    double At(double d, double delay) const;
};

/// One raindrop: centre in full-resolution pixels, its wave packet and
/// delay.
struct Raindrop {
    DoublePoint centre;
    WavePacket packet;
    double delay = 0.0;
};

/// The raindrops of a setting over the selection rectangle `selection` (full
/// resolution): one drop in its middle for a count of 1; otherwise `count`
/// drops seeded with the setting's seed, each drawing x, y, a wavelength of
/// 0.7..1.3 lambda and (after the first) a delay of 0..75.
std::vector<Raindrop> LayRaindrops(const Settings& settings, const RippleSizes& sizes, const Rect& selection,
                                   double gravity);

/// (atan(W) 0.66 + 1) B 0.5: the height of a summed ripple W.
inline double RippleHeight(double W, double B)
{
    return (std::atan(W) * 0.66 + 1.0) * B * 0.5;
}

/// The heights of the ripples of `drops` at every pixel of `heights`, the
/// point of pixel (x, y) being (x Q, y Q): B 0.5 everywhere without drops.
/// Walks row by row, testing the abort tester at the start of each and
/// reporting from..to after each.
void RaindropHeights(SingleChannelImage<double>& heights, const std::vector<Raindrop>& drops, const RippleSizes& sizes,
                     AbortTester& abort, ProgressUpdateSink* progress, double from, double to);

/// The heights of the ripples spreading from the contour of `mask` (its half
/// level; 0 beyond it) over every pixel of `heights`: B 0.5 at least one
/// pixel inside the selection and beyond 15 a Q of its edge; elsewhere the
/// packet of `packet` at the distance |d| Q, d the signed distance to the
/// contour. One distance transform on up to `threads` threads; progress
/// from..to.
template <typename T>
void EdgeRippleHeights(SingleChannelImage<double>& heights, const SingleChannelImage<T>& mask, const WavePacket& packet,
                       const RippleSizes& sizes, AbortTester& abort, ProgressUpdateSink* progress, double from,
                       double to, int threads);

/// Adds the random waves, (N + 0.5) C with N a noise field (cell w x the
/// wave wavelength, amplitude 0.5, the setting's seed, quintic fade) at the
/// render pixel, to every pixel of `heights`. Nothing when the amplitude is
/// 0. Row by row, testing the abort tester at the start of each.
void AddRandomWaves(SingleChannelImage<double>& heights, const Settings& settings, const RippleSizes& sizes,
                    AbortTester& abort);

extern template void EdgeRippleHeights<unsigned char>(SingleChannelImage<double>&,
                                                      const SingleChannelImage<unsigned char>&, const WavePacket&,
                                                      const RippleSizes&, AbortTester&, ProgressUpdateSink*, double,
                                                      double, int);
extern template void EdgeRippleHeights<unsigned short>(SingleChannelImage<double>&,
                                                       const SingleChannelImage<unsigned short>&, const WavePacket&,
                                                       const RippleSizes&, AbortTester&, ProgressUpdateSink*, double,
                                                       double, int);

} // namespace didora::ripples
