#pragma once
// The light of a Diamond Plate pixel: the metal colour modulated by a diffuse
// and a specular term on slopes facing the light, black on slopes turned away.
//
// Pure function on pixel values, safe on any thread.

#include "engines/LightSource.h"
#include "image/core/Pixel.h"

namespace didora::diamondplate {

/// Changes `work` in place for the height gradient (gx, gy), the unit vector
/// `light` toward the light, its highlight `brightness` and `exponent`:
/// d = -gx lx - gy ly + lz. When d > 0 the shadow pixel, with alpha
/// (1 - ambient) strength, is composited over the work pixel, then every
/// colour sample is multiplied by d / sqrt(n2) + (r > 0 ? brightness r^exponent
/// : 0), with n2 = 1 + gx^2 + gy^2 and r = 2d / n2 - lz. Otherwise the shadow
/// pixel, with alpha `strength`, is composited over it. Compositing S over a
/// work pixel without alpha: c + (s - c) Sa; with alpha A: t = (1 - Sa) A,
/// g = Sa + t, colours (c t + Sa s) / g when g > 0, alpha g. The shadow pixel
/// has an alpha sample, which is overwritten.
void ModulateByLighting(Pixel<double>& work, Pixel<double>& shadow, double ambient, double gx, double gy,
                        const LightVector<double>& light, double brightness, double exponent, double strength);

} // namespace didora::diamondplate
