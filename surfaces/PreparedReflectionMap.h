#pragma once
// A reflection-map image made ready for rendering: found by name, decoded
// into 8-bit samples in the output's colour model, extended outward by
// mirroring, re-projected from an angular map into the form of a reflective
// sphere, blurred by the map value's blur amount and halved into a pyramid.
//
// One PreparedReflectionMap belongs to the render pipeline of each reflecting
// effect (Chrome, Diamond Plate, Glass, Ripples). The pipeline's set-up stage
// prepares it in a single task; the main stage's tasks then only read the
// levels, concurrently and without locks, through ReflectionMapRenderer. The
// map is rebuilt only when the map value, the output pixel format or the extension
// flag change.
//
// A name that does not resolve inside a ReflectionMaps folder, a file that
// cannot be read or decoded, a map beyond the decoder's size caps and a failed
// colour conversion all give a black map silently; the effect then renders a
// black reflection.

#include "effects/framework/core/AbortTester.h"
#include "image/core/Image.h"
#include "image/core/KWResult.h"
#include "image/core/PixelFormat.h"
#include "image/core/ProgressUpdateSink.h"
#include "surfaces/ReflectionMapJpeg.h"
#include "surfaces/ReflectionMapSpec.h"

#include <QString>

#include <boost/shared_ptr.hpp>

#include <atomic>
#include <cstdint>
#include <vector>

namespace didora {

using ReflectionMapImagePtr = boost::shared_ptr<Image<unsigned char>>;

/// Converts a decoded map into the colour model of `target` (the host's
/// conversion of an 8-bit image); may replace the image. Returns 0 when done;
/// any other result counts as a failure (the map becomes black). Must be
/// callable from a worker thread.
using ReflectionMapColorSpaceFunction = KWResult (*)(ReflectionMapImagePtr& image, const PixelFormat& target);

/// The host's conversion, installed by the host adapter; null converts
/// nothing and succeeds (as the standalone host does). Whatever the
/// conversion leaves, the loader then brings the map to the target's number
/// of colour channels (see LoadReflectionMap).
extern std::atomic<ReflectionMapColorSpaceFunction> ReflectionMapColorSpaceHook;

struct PreparedReflectionMap {
    /// Level 0 is the projected, blurred map; level k + 1 is level k halved.
    std::vector<ReflectionMapImagePtr> levels;
    /// Number of halved levels: `levels` holds levelCount + 1 images; 0 means
    /// nothing is prepared.
    int32_t levelCount = 0;
    ReflectionMapSpec builtSpec;
    PixelFormat builtFormat;
    bool builtExtended = false;
};

/// Brings `map` up to date for `spec`, the output format and the extension
/// flag. Nothing happens when it was built for equal values (ReflectionMapSpec::
/// SameMap, PixelFormat ==) and holds at least one level. Otherwise: source 0
/// leaves it empty (levelCount 0); source 1 loads the map (progress 0..0.1),
/// projects it into level 0 (0.1..0.6), blurs level 0 in place with sigma =
/// E x 0.05 x the diagonal of the map before extension, E =
/// clamp(0.260204017 / (1.2142856 - 0.01 blur) - 0.21428567, 0, 1) with blur
/// taken within 0..100 (0.6..0.8), then halves it levelCount = max(1,
/// floor(log2(min side of the extended map)) - 1) times (0.8..1.0).
/// Cancellation throws RenderAbortException, memory shortage std::bad_alloc,
/// other blur failures RenderException; the map is then left empty
/// (levelCount 0) so that the next call rebuilds it.
void PrepareReflectionMap(PreparedReflectionMap& map, const ReflectionMapSpec& spec, const PixelFormat& outputFormat,
                          bool extended, AbortTester& abortTester, ProgressUpdateSink* progress);

/// The blur sigma of level 0 in pixels: E x 0.05 x the diagonal of
/// (0, 0, left + right, top + bottom) of level 0's bounds (the map before
/// extension), E = clamp(0.260204017 / (1.2142856 - 0.01 blur) - 0.21428567,
/// 0, 1) in single precision, blur taken within 0..100 (NaN as 0).
float ReflectionMapBlurSigma(double blur, const Rect& level0Bounds);

/// The map image for `spec` in the target's colour model: decoded (or the
/// black 100 x 100 fallback of the target's model and colour channels, no
/// alpha), converted through ReflectionMapColorSpaceHook, given the target's
/// number of colour channels (grey repeated into every channel; several
/// channels into one grey by (16 G + 11 R + 5 B) >> 5 of the first three;
/// other counts copy the common channels and set the rest to 0; alpha kept),
/// and with `extended` mirrored outward: with D = ceil(sqrt(w^2 + h^2)) the
/// bounds (0, 0, w, h) become (w - D, h - D, D, D), each new pixel the pixel at
/// its position reflected about the old edges (progress 0.2..1.0 by rows).
/// A map that is not found or cannot be read is named in a line on stderr.
/// Throws std::bad_alloc when the fallback or extended image cannot be made.
ReflectionMapImagePtr LoadReflectionMap(const ReflectionMapSpec& spec, const PixelFormat& target, bool extended,
                                        ProgressUpdateSink* progress);

/// Reads and decodes a map file by path (no folder check: callers resolve
/// names with ResolveReflectionMapFile first). Result 0 with the image, -1
/// when the file cannot be read or decoded or its layout is not accepted,
/// -108 when memory runs out while decoding; the image is null then.
ReflectionMapImagePtr DecodeReflectionMapImage(const QString& path, KWResult& result);

/// The map image of a decoded picture over (0, 0, width, height), alpha
/// straight and last when the layout has alpha:
///   Palette8: a grey palette (every colour with red = green = blue) gives a
///             Gray image of (16 G + 11 R + 5 B) >> 5 per pixel, any other
///             palette an RGB image of the palette colours (indices beyond the
///             palette read as black);
///   Rgb32:    Gray of the red byte when every pixel is grey, else RGB;
///   Argb32:   the same with alpha;
///   Gray8 and None: not accepted (result -1, null image).
/// Throws std::bad_alloc when the image cannot be made.
ReflectionMapImagePtr ImageFromDecodedPicture(const DecodedPicture& picture, KWResult& result);

/// Re-projects an angular map of a hemisphere (distance from the centre
/// proportional to the angle from the viewing axis) into the hemisphere seen
/// straight on: a new image of the source's format and bounds. A pixel at
/// distance d <= R = min(W, H) / 2 from the centre samples the source along its
/// own direction at distance (2R / pi) asin(d / R); pixels farther out sample
/// the circle of radius R. Bilinear sampling: without alpha clamped into the
/// source with the edge repeated; with alpha, neighbours outside count as
/// transparent and colour is weighted by alpha (a pixel whose weights sum to
/// 0 gets alpha 0 and colour 0). Tests the abort tester at the start of every
/// row and reports progress at the end of every row.
ReflectionMapImagePtr ProjectReflectionMap(const Image<unsigned char>& source, ProgressUpdateSink* progress,
                                           AbortTester& abortTester);

} // namespace didora
