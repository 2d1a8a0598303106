#pragma once
// What every cell of a Glass render shares: the reflection map, the bevel of
// the whole selection (height field and anti-aliased edge mask over the
// bevel's affected rectangle), the light, the drop and inner shadow sources
// and the shader record filled from the setting. All of it depends on the
// selection and the setting, not on the cell, so one render makes it once
// (the set-up stage of its first chunk) and its cells only read it.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768).
//
// Threads: made on one thread, then immutable; any number of tasks read it.

#include "effects/Glass/GlassParameters.h"
#include "effects/framework/core/AbortTester.h"
#include "effects/framework/parameters/RenderContext.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/SingleChannelImage.h"
#include "surfaces/GlassShader.h"
#include "surfaces/LightSourceFloat.h"
#include "surfaces/PreparedReflectionMap.h"
#include "surfaces/ReflectionMapCache.h"

#include <boost/shared_ptr.hpp>

#include <memory>
#include <optional>

namespace didora::glass {

template <typename T>
struct GlassPreparation {
    GlassPreparation() = default;
    GlassPreparation(const GlassPreparation&) = delete;
    GlassPreparation& operator=(const GlassPreparation&) = delete;

    ReflectionMapCache::MapPtr map; ///< never null; no level: no reflection
    std::unique_ptr<SingleChannelImage<float>>
        heights; ///< over the output grown by 2 (within the affected rectangle), outside 0
    std::unique_ptr<SingleChannelImage<T>> edgeMask; ///< over the same rectangle, outside 0
    std::optional<LightSource<float>> light;
    std::unique_ptr<GlassShadowSources> shadows; ///< kept over the output
    /// Every field filled but source, output and shadows (which each cell
    /// sets); its pointers refer to the members above.
    GlassShader<T> shader;
    float bevelWidth = 1.5f; ///< w, render pixels
};

/// Prepares a Glass render of `settings` on `context` (its selection mask and
/// rectangles, pixel scale, source and output formats):
///  1. the map for the setting's 'GLrm' value in the output's format, from
///     `maps` (or prepared for this render alone when it is null);
///  2. the bevel: placement inside when the selection rectangle has the
///     filter rectangle's size; width w (BevelWidthInPixels, at least 1.5)
///     and wd (the size value against the reference diagonal, at least 1.5);
///     shadow offset o in pixels; the work rectangle = the selection
///     rectangle grown by the outside reach of wd (outside placement) and by
///     int(ceil(2 + o + (o / 5 + 1) 3)) when the drop shadow is on; distance
///     and height fields over its affected rectangle (height fraction 0.5,
///     so maxHeight = 0.6 w); the edge mask trunc(clamp(D / 1.5, 0, 1) MAX);
///  3. the light from 'GLli' over the lighting defaults in the source's
///     format; the shader record (percentages x 0.01 in double, stored as
///     float; reflectionStrength = map strength / 200; shadowBlur =
///     shadowOffset = 1 + o / 5; reflectRect = the selection rectangle grown
///     by the outside reach for the outside placement);
///  4. the shadow sources (GlassShader::MakeShadowSources).
/// Progress 0..1. Throws RenderAbortException, std::bad_alloc, RenderException.
template <typename T>
boost::shared_ptr<const GlassPreparation<T>> PrepareGlass(const Settings& settings, const RenderContext<T>& context,
                                                          ReflectionMapCache* maps, AbortTester& abortTester,
                                                          ProgressUpdateSink& progress, int threads = 1);

extern template boost::shared_ptr<const GlassPreparation<unsigned char>>
PrepareGlass<unsigned char>(const Settings&, const RenderContext<unsigned char>&, ReflectionMapCache*, AbortTester&,
                            ProgressUpdateSink&, int);
extern template boost::shared_ptr<const GlassPreparation<unsigned short>>
PrepareGlass<unsigned short>(const Settings&, const RenderContext<unsigned short>&, ReflectionMapCache*, AbortTester&,
                             ProgressUpdateSink&, int);

} // namespace didora::glass
