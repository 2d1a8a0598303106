#pragma once
// What the cells of a Chrome render share, made once and then only read:
//   ChromeRender (once per render): the reflection map, the selection mask,
//     the bevel's placement and width (the selection measured for widths in
//     percent), the light, the highlight and tint pixels and the reflection
//     area;
//   ChromeFields (once per chunk): the bevel's distance and height fields
//     over the chunk and the margin its shading reads.
// The fields of a pixel depend on the selection mask around it, not on the
// rectangle they are computed over, so cells cut from one chunk's fields
// are the cells the tasks would have computed one by one.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768).
//
// Threads: each value is made on one thread, then immutable; any number of
// tasks read it.

#include "effects/Chrome/ChromeParameters.h"
#include "effects/framework/core/AbortTester.h"
#include "effects/framework/parameters/RenderContext.h"
#include "image/core/Image.h"
#include "image/core/Pixel.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/Rect.h"
#include "image/core/SingleChannelImage.h"
#include "surfaces/LightSourceFloat.h"
#include "surfaces/ReflectionMapCache.h"

#include <boost/shared_ptr.hpp>

#include <memory>
#include <optional>

namespace didora::chrome {

template <typename T>
struct ChromeRender {
    ReflectionMapCache::MapPtr map;                ///< never null; no level: no reflection
    boost::shared_ptr<SingleChannelImage<T>> mask; ///< may view the render's mask: valid during the render
    int32_t placement = 0;
    float width = 1.5f; ///< render pixels, at least 1.5
    /// The input's format with straight alpha (F): the format of the light,
    /// the reflection and the tint.
    PixelFormat format;
    std::optional<LightSource<float>> light;
    Pixel<float> highlight; ///< F with alpha: the light's colour, alpha 1
    Pixel<float> tint;      ///< F without alpha: the tint colour / 255
    double tintKeep = 1.0;  ///< k = clamp(1 - 'CHta' x 0.01, 0, 1)
    Rect reflectionArea;
};

template <typename T>
struct ChromeFields {
    boost::shared_ptr<const ChromeRender<T>> render;
    Rect area;                          ///< the chunk (or cell) the fields serve
    SingleChannelImage<float> distance; ///< over `area` and a margin around it
    SingleChannelImage<float> heights;  ///< over `area` grown by 2, outside 0
    float heightScale = 0.0f;           ///< H = (0.1 + 'Cntr' x 0.01) x width
    float flatness = 0.0f;              ///< 'Cntr' x 0.01: how flat the mirror's normals are

    ChromeFields(const Rect& served, const Rect& heightBounds) : area(served), distance(Rect()), heights(heightBounds)
    {
    }
};

/// The render-wide values of `settings` on `context`: the map for 'CHrm' in
/// the output's format from `maps` (prepared for this render alone when it
/// is null); the mask (SelectionMaskForRect of the filter rectangle);
/// placement inside when the selection rectangle has the filter rectangle's
/// size; the width (BevelWidthInPixels); the light ('BEli' over the lighting
/// defaults); the tint ('CHtc', 'CHta'); the reflection area (the selection
/// rectangle, grown by the outside reach for the outside placement).
/// Progress 0..1. Throws RenderAbortException, std::bad_alloc, RenderException.
template <typename T>
boost::shared_ptr<const ChromeRender<T>> PrepareChromeRender(const Settings& settings, const RenderContext<T>& context,
                                                             ReflectionMapCache* maps, AbortTester& abortTester,
                                                             ProgressUpdateSink& progress, int threads = 1);

/// The bevel fields serving `area`: distance over BevelSettings::AffectedRect
/// (distance image 0..0.7 of the progress), kept over `area`; heights over
/// `area` grown by 2 (0.7..0.8), with the bump texture when 'BEbs' is not
/// 'suR0' (0.8..1). Throws as PrepareChromeRender.
template <typename T>
boost::shared_ptr<const ChromeFields<T>> PrepareChromeFields(boost::shared_ptr<const ChromeRender<T>> render,
                                                             const Settings& settings, const RenderContext<T>& context,
                                                             const Rect& area, AbortTester& abortTester,
                                                             ProgressUpdateSink& progress, int threads = 1);

/// Shades the cell (which holds the source pixels) from the fields, which
/// must serve the cell (see ChromeShading.cpp). Progress 0..1 once per row;
/// the abort tester is tested at every row start.
template <typename T>
void ShadeChromeCell(const ChromeFields<T>& fields, const RenderContext<T>& context, Image<T>& cell,
                     AbortTester& abortTester, ProgressUpdateSink& progress);

extern template boost::shared_ptr<const ChromeRender<unsigned char>>
PrepareChromeRender<unsigned char>(const Settings&, const RenderContext<unsigned char>&, ReflectionMapCache*,
                                   AbortTester&, ProgressUpdateSink&, int);
extern template boost::shared_ptr<const ChromeRender<unsigned short>>
PrepareChromeRender<unsigned short>(const Settings&, const RenderContext<unsigned short>&, ReflectionMapCache*,
                                    AbortTester&, ProgressUpdateSink&, int);
extern template boost::shared_ptr<const ChromeFields<unsigned char>>
PrepareChromeFields<unsigned char>(boost::shared_ptr<const ChromeRender<unsigned char>>, const Settings&,
                                   const RenderContext<unsigned char>&, const Rect&, AbortTester&, ProgressUpdateSink&,
                                   int);
extern template boost::shared_ptr<const ChromeFields<unsigned short>>
PrepareChromeFields<unsigned short>(boost::shared_ptr<const ChromeRender<unsigned short>>, const Settings&,
                                    const RenderContext<unsigned short>&, const Rect&, AbortTester&,
                                    ProgressUpdateSink&, int);
extern template void ShadeChromeCell<unsigned char>(const ChromeFields<unsigned char>&,
                                                    const RenderContext<unsigned char>&, Image<unsigned char>&,
                                                    AbortTester&, ProgressUpdateSink&);
extern template void ShadeChromeCell<unsigned short>(const ChromeFields<unsigned short>&,
                                                     const RenderContext<unsigned short>&, Image<unsigned short>&,
                                                     AbortTester&, ProgressUpdateSink&);

} // namespace didora::chrome
