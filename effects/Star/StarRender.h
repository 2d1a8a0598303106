#pragma once
// What a Star render prepares once and every cell then reads, and the
// drawing of one cell.
//
// The preparation holds the star's outline in its own frame (for Irregular
// stars also the outline joined into one closed curve list), the centre, the
// radii and the table of fill colours: 65536 pixels in the output's colour
// model with an alpha sample, entry i holding the colour and alpha of the
// gradient at floor(i / 65535 x 65536 + 0.5) (or the single colour), times
// the overall opacity. It depends on the setting, the selection rectangle,
// the reference rectangle, the pixel scale, the output's pixel format and
// the preferences, never on a chunk or cell, so cells join without seams.
// Immutable once made; read by many tasks at once.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768).

#include "effects/Star/StarOutline.h"
#include "effects/Star/StarParameters.h"
#include "effects/framework/RenderPreferences.h"
#include "effects/framework/core/AbortTester.h"
#include "effects/framework/parameters/RenderContext.h"
#include "engines/QuadraticBezierConnectedCurveList.h"
#include "image/core/Image.h"
#include "image/core/PixelFormat.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/SingleChannelImage.h"

#include <memory>
#include <vector>

namespace didora::star {

template <typename T>
struct StarPrepared {
    Settings settings;
    int32_t sides = 3;
    double outerRadius = 0.0;    ///< b, render pixels
    double innerRadius = 0.0;    ///< l
    double boundingRadius = 0.0; ///< B = b / cos(pi / n): no part of the star lies farther
    double depth = 0.0;          ///< L, where the edge-following gradient reaches its first entry
    double cx = 0.0, cy = 0.0;   ///< the centre, render pixels
    double rotation = 0.0;       ///< of tip 0, degrees
    bool irregular = false;
    bool classic = false;
    std::unique_ptr<StarOutline> outline;
    QuadraticBezierConnectedCurveList closed; ///< Irregular: every edge's curves, edge 0 first

    PixelFormat starFormat; ///< the output's format with an alpha sample
    std::vector<T> table;   ///< 65536 pixels of starFormat
    /// Without a bypass: the render's selection mask (null: none, every
    /// pixel of the source's rectangle fully selected).
    const SingleChannelImage<T>* mask = nullptr;
    bool bypassMask = false;
};

/// Prepares a render of `settings` into an output of `format`.
/// Throws std::bad_alloc when out of memory.
template <typename T>
std::shared_ptr<const StarPrepared<T>> PrepareStar(const Settings& settings, const RenderContext<T>& context,
                                                   const RenderPreferences& preferences, const PixelFormat& format);

/// Composites the star over `cell` (a view of the output over the task's
/// cell, holding the source pixels), limited by the selection: pixels the
/// star does not cover keep their values exactly. Progress 0.8..1 on
/// `progress`; abort.ThrowIfAborted at every row.
template <typename T>
void DrawStarCell(const StarPrepared<T>& p, Image<T>& cell, AbortTester& abort, ProgressUpdateSink& progress);

extern template std::shared_ptr<const StarPrepared<unsigned char>>
PrepareStar<unsigned char>(const Settings&, const RenderContext<unsigned char>&, const RenderPreferences&,
                           const PixelFormat&);
extern template std::shared_ptr<const StarPrepared<unsigned short>>
PrepareStar<unsigned short>(const Settings&, const RenderContext<unsigned short>&, const RenderPreferences&,
                            const PixelFormat&);
extern template void DrawStarCell<unsigned char>(const StarPrepared<unsigned char>&, Image<unsigned char>&,
                                                 AbortTester&, ProgressUpdateSink&);
extern template void DrawStarCell<unsigned short>(const StarPrepared<unsigned short>&, Image<unsigned short>&,
                                                  AbortTester&, ProgressUpdateSink&);

} // namespace didora::star
