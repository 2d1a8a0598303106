#pragma once
// One cell of a Clouds render: per pixel a cloud density from the render's
// noise field (fractal noise, its displaced "wispy" form, or turbulence),
// at the pixel itself or, in perspective, where the pixel's viewing ray meets
// the cloud plane; the density picks between the base and the edge colour and
// sets the opacity through the coverage and sharpness ramp, faded by haze
// toward the horizon; the clouds go over a sky blended from the zenith to the
// horizon colour (or over the source). Then the merge with the source through
// the selection (or the shaping by the layer's transparency).
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768); the two
// instantiations differ only in the channel maximum and the colour
// conversion.
//
// Coordinates: render pixels of the output frame. The perspective maps the
// scaled selection rectangle onto a fixed 500 x 500 view, so the picture does
// not depend on the render scale; flat clouds use render pixels with the
// field's cells divided by the pixel scale. Every value depends only on the
// pixel's position, the selection rectangle and the setting, so cells and
// chunks join without seams.
//
// Threads: a task writes only its own cell and shares the render's noise
// field read-only (the first task of the render makes it).

#include "effects/Clouds/CloudsParameters.h"
#include "effects/framework/PreparedCellRenderStage.h"
#include "effects/framework/parameters/RenderContext.h"
#include "engines/FractalFields.h"
#include "image/core/Image.h"
#include "image/core/Numeric.h"

#include <boost/shared_ptr.hpp>

#include <cmath>

namespace didora::clouds {

/// A colour sample of a cloud of colour sample c and opacity `alpha` over an
/// output sample D without alpha: floor(c alpha + 1 + D (1 - alpha)) clamped
/// to 0..maximum. One is added before the floor, not one half: a cloud of
/// opacity 0 still raises the sample by one level, and an opaque cloud of 210
/// is written as 211.
inline double CloudsOverOpaqueSample(double c, double alpha, double D, double maximum)
{
    return ClampDouble(std::floor(c * alpha + 1.0 + D * (1.0 - alpha)), 0.0, maximum);
}

/// The noise field of a render of `settings` (the context's setting): for 'CLtu' a
/// TurbulenceField, for 'CLfb' and 'CLvl' an FBMField (both: cells of the
/// puff size, amplitude 1, the seed, persistence 0.5, the pixel scale in flat
/// renders and 1 in perspective, tiling over the selection's full-resolution
/// size when seamless, quintic fade); null for any other mode (density 0).
/// Throws std::bad_alloc.
template <typename T>
boost::shared_ptr<const FBMField<double>> MakeCloudsNoise(const Settings& settings, const RenderContext<T>& context);

/// What a render prepares once: its noise field (null: density 0).
struct CloudsNoise {
    boost::shared_ptr<const FBMField<double>> field;
};

template <typename T>
class CloudsRenderStageTask : public PreparedCellTask<T, Settings, CloudsNoise> {
public:
    using CloudsRenderStageTask::PreparedCellTask::PreparedCellTask;

protected:
    /// Renders the cell row by row (progress 0..1, the abort tester asked at
    /// every row) from the render's noise field, then merges. Pixels whose
    /// ray in perspective points below the horizon or behind the camera keep
    /// what the output holds. Throws
    /// RenderAbortException when cancelled, std::bad_alloc when out of
    /// memory.
    void Render(const Settings& settings) override;
};

extern template class CloudsRenderStageTask<unsigned char>;
extern template class CloudsRenderStageTask<unsigned short>;

} // namespace didora::clouds
