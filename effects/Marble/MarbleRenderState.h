#pragma once
// What one Marble render prepares once and every cell of every chunk then
// only reads: the noise fields of the style and the grain, the band profile
// of the Layered style, and the crack opacity of the Fractured style over the
// whole selection.
//
// The fields and the profile depend only on the setting, the render's
// rectangles and its pixel scale, so they are the same for every cell. The
// crack halo is blurred over a rectangle the render fixes (the scaled
// selection within the output frame, grown by kCrackMargin; for a seamless
// tile the whole scaled selection, whose halo wraps around), whatever chunks
// and cells the area is cut into, so cells join without seams and the output
// does not depend on the number of threads.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768).

#include "effects/Marble/MarbleCracks.h"
#include "effects/Marble/MarbleLayerProfile.h"
#include "effects/Marble/MarbleParameters.h"
#include "effects/framework/core/AbortTester.h"
#include "effects/framework/parameters/RenderContext.h"
#include "engines/FractalFields.h"
#include "engines/NoiseField.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/Rect.h"
#include "image/core/SingleChannelImage.h"

#include <memory>

namespace didora::marble {

/// The rotation of the Layered bands: positions (x, y) of the render are
/// read at u = cx + cos (x - cx) - sin (y - cy), v = cy + sin (x - cx) +
/// cos (y - cy).
struct LayerRotation {
    double sinTheta = 0.0;
    double cosTheta = 1.0;
    double cx = 0.0; ///< centre of the scaled selection rectangle
    double cy = 0.0;
};

template <typename T>
struct MarblePrepared {
    double featureSize = 0.0; ///< E, full-resolution pixels
    IntPoint tileSize;        ///< the full-resolution selection's size: tiled fields repeat over it
    double scale = 1.0;       ///< s, full-resolution pixels per render pixel

    // Veiny (null for the other styles).
    std::unique_ptr<FBMField<double>> veins;     ///< V
    std::unique_ptr<NoiseField<double>> patches; ///< C, where veins may appear

    // Layered.
    std::unique_ptr<FBMField<double>> displacement; ///< N
    LayerProfile profile;
    LayerRotation rotation;

    // Fractured: null when no part of the selection lies in the output.
    // Over the map's rectangle; levels 0..M.
    std::unique_ptr<SingleChannelImage<T>> crackOpacity;

    // Grain: null with grain 0.
    std::unique_ptr<FBMField<double>> grain;
};

/// The style fields and profile, the crack opacity and the grain field a
/// render of `s` needs, for `context`'s rectangles and pixel scale. Progress
/// from `from` to `to`; `runParts` shares per-pixel passes out. Throws
/// RenderAbortException when cancelled, std::bad_alloc when memory runs out
/// (also for a crack map beyond kMaxCrackMapPixels or a profile beyond
/// LayerProfile::kMaxLayers).
template <typename T>
std::unique_ptr<MarblePrepared<T>> PrepareMarble(const Settings& s, const RenderContext<T>& context, double scale,
                                                 AbortTester& abort, ProgressUpdateSink& progress, double from,
                                                 double to, const CrackParallelFor& runParts);

/// The Layered style's rotation in degrees: as stored, or with the tile flag
/// rounded to the nearest multiple of 90 (45 gives 90, 44 gives 0).
double LayerRotationDegrees(const Settings& s);

/// The range of the band profile: the full-resolution selection rectangle;
/// without the tile flag grown by ceil(3F) on every side (F = E / 2) and then
/// by ceil(1.7 x the larger side) of that, so that every rotated and
/// displaced position of the walk stays inside.
Rect LayerProfileRect(const Settings& s, double E, const Rect& selectionRect);

extern template std::unique_ptr<MarblePrepared<unsigned char>>
PrepareMarble<unsigned char>(const Settings&, const RenderContext<unsigned char>&, double, AbortTester&,
                             ProgressUpdateSink&, double, double, const CrackParallelFor&);
extern template std::unique_ptr<MarblePrepared<unsigned short>>
PrepareMarble<unsigned short>(const Settings&, const RenderContext<unsigned short>&, double, AbortTester&,
                              ProgressUpdateSink&, double, double, const CrackParallelFor&);

} // namespace didora::marble
