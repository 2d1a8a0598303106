#pragma once
// What one Drip render prepares once, for the whole of its work area, and
// what every cell of every chunk then composes from.
//
// Melting stretches whole shapes downward, and drips hang from edges
// anywhere above a cell and carry colour from up to the top of the shape: a
// cell's pixels depend on the whole selection above it. So the melt, the
// glow, the edge regions and every drip are made once per render, into one
// work image over a rectangle fixed by the render (the render area within
// the source frame), whatever chunks and cells the area is cut into. The
// first chunk's tasks make it (set-up, the melt in bands of rows, the drip
// pass); the cells of every chunk only read it.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768).

#include "effects/Drip/DripParameters.h"
#include "engines/ConnectedComponents.h"
#include "engines/NoiseField.h"
#include "image/core/Image.h"
#include "image/core/Rect.h"
#include "image/core/SingleChannelImage.h"

#include <boost/shared_ptr.hpp>

#include <memory>

namespace didora::drip {

template <typename T>
struct DripPrepared {
    Settings settings;
    Lengths lengths;      ///< render pixels (the context's pixel scale)
    Lengths fullLengths;  ///< full-resolution pixels (noise cell sizes)
    double pixelScale = 1.0;  ///< full-resolution pixels per render pixel
    Rect workRect;            ///< the render area within the source frame
    bool melting = false;     ///< melt length > 0 and a shape to melt
    bool layerTransparency = false;
    bool sourceHasAlpha = false;
    /// The job's selection at render scale, or a fully selected mask over the
    /// scaled selection rectangle without one. Released once the record is
    /// made unless the cells clear the melted content from a source with
    /// alpha.
    boost::shared_ptr<SingleChannelImage<T>> mask;
    /// The selection after melting: drives the glow, the edges and the drip
    /// roots; released once the record is made.
    std::unique_ptr<SingleChannelImage<T>> workingMask;
    /// Over workRect: the source's colour samples plus alpha; melted shapes
    /// and drips once prepared.
    std::unique_ptr<Image<T>> work;
    /// The shapes of the mask, lowest first, and the melt's ripple noise;
    /// released once the melt is done.
    std::unique_ptr<ConnectedComponents> components;
    std::unique_ptr<NoiseField<double>> meltNoise;
    /// False: the cells keep their source pixels (nothing selected to melt,
    /// or no downward-facing edge to hang drips from).
    bool draws = true;
    /// Set when the record is made; from then on the data only is read.
    bool complete = false;
};

} // namespace didora::drip
