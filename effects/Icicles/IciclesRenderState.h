#pragma once
// What one Icicles render prepares once and every strip of every chunk then
// reads: the working values of the setting, the selection mask, the
// downward-facing edge regions, the seeded layout of every icicle, the noise
// fields, the light and the blurred refraction source over the whole render
// area.
//
// The edge regions come from the whole selection, and every icicle is shaped
// from its whole rectangle, so a strip meets the same icicles and bands
// wherever it lies. The refraction source is blurred once over a rectangle the
// render fixes (the render area grown by the blur's reach, inside the source
// frame): a recursive blur of each strip's own surroundings would differ at
// strip and chunk borders, and displaced samples reach far beyond them.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768). Made by
// the render's first task; read-only afterwards.

#include "effects/Icicles/IciclesParameters.h"
#include "engines/LightSource.h"
#include "engines/MaskRegions.h"
#include "engines/NoiseField.h"
#include "image/core/Image.h"
#include "image/core/Pixel.h"
#include "image/core/Rect.h"
#include "image/core/SingleChannelImage.h"

#include <boost/shared_ptr.hpp>

#include <memory>
#include <vector>

namespace didora::icicles {

/// One icicle of the layout: everything its pixels need, taken from its
/// whole (unclipped) rectangle.
struct Icicle {
    int32_t region = 0;     ///< index of the edge region it hangs from
    Rect rect;              ///< its whole rectangle (fillet above, body below)
    int32_t regionTop = 0;  ///< the region's top row
    double fillet = 0.0;    ///< e: height of the ice fillet above the edge
    double len2 = 0.0;
    double halfW = 0.0;
    double topY = 0.0;
    double tipHW = 0.0;
    double bodyEnd = 0.0;
    double tipY = 0.0;
    double hwTop = 0.0;
    double aw = 0.0;        ///< width of its rectangle
    double cx = 0.0;        ///< its axis: left + (width - 1) / 2
    double sf = 1.0;        ///< shape factor of the sideways wobble
};

/// The working values of one setting (render pixels unless said).
struct IciclesValues {
    double maximumLength = 0.0; ///< Lmax
    double width = 0.0;         ///< W
    double unit = 0.0;          ///< u: a tenth of the width in full-resolution pixels
    double iceHeight = 0.0;     ///< Hice
    double regularity = 0.0;    ///< rho
    double pointedness = 0.0;   ///< pi = 0.5 - 'ICip' x 0.005
    double density = 0.0;       ///< p
    double shadowStrength = 0.0;
    double sigma = 1.0;         ///< of the refraction blur
    double a1 = 0.0;            ///< amplitude of the coarse sideways wobble
    double refractionScale = 0.0; ///< c
    double widestEdge = 0.0;    ///< Wmax
};

template <typename T>
struct IciclesPrepared {
    Settings settings;
    IciclesValues values;
    /// The job's selection at render scale, or a fully selected mask over the
    /// source frame without one.
    boost::shared_ptr<SingleChannelImage<T>> mask;
    MaskRegions regions;
    std::vector<Icicle> icicles; ///< in drawing order; empty without an icicle pass
    std::unique_ptr<NoiseField<double>> noise[5]; ///< N1 .. N5
    std::unique_ptr<LightSource<double>> light;
    Pixel<double> shadow;    ///< the source format with alpha, samples 0..1
    Pixel<double> highlight; ///< the light's colour, alpha 1
    /// The refraction source: the source premultiplied (when it has alpha) and
    /// blurred, over a rectangle fixed by the render.
    std::unique_ptr<Image<T>> refraction;
};

} // namespace didora::icicles
