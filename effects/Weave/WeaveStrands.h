#pragma once
// The colours of the ribbons. Once per render the thread textures are painted
// over the effect rectangle R (the selection rectangle at render scale): a
// solid colour, or the image itself, or mid-grey, roughened by per-pixel
// thread noise that hashes the absolute render coordinates; premultiplied
// when they will be smeared and carry alpha. Every cell then makes its own
// vertical and horizontal strand colours over its part of R: the texture,
// smeared along the direction its ribbons run (so the noise becomes streaks),
// and, when the ribbons take the image's colours without smearing it, the
// image plus the grey-centred noise.
//
// Strand pixels the smear leaves alone (selection 0) keep the unsmeared
// texture, so they are defined wherever the result reaches the output.
//
// T is unsigned char (samples 0..255, grey 127) or unsigned short
// (0..32768, grey 16384).

#include "effects/Weave/WeaveGeometry.h"
#include "effects/Weave/WeaveParameters.h"
#include "effects/framework/core/AbortTester.h"
#include "effects/framework/parameters/RenderContext.h"
#include "image/core/Image.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/Vector2.h"

#include <functional>
#include <memory>

namespace didora::weave {

/// What one render prepares; immutable once made.
template <typename T>
struct PreparedWeave {
    PreparedWeave(const Settings& s, float ribbonWidth, const Rect& selection) : pattern(s, ribbonWidth, selection) {}

    WeavePattern pattern;
    Rect area;                            ///< R: the pixels the weave covers
    std::unique_ptr<Image<T>> vertical;   ///< the vertical ribbons' texture over R
    std::unique_ptr<Image<T>> horizontal; ///< the horizontal ribbons' texture; null: `vertical` serves both
    bool smear = false;                   ///< the textures are smeared (and premultiplied when they carry alpha)
    int32_t length = 1;                   ///< smear steps
    bool wrap = false;                    ///< the smear wraps round R
    Vector2<float> along;                 ///< one render pixel along the vertical ribbons
    bool addToImage = false;              ///< the textures hold grey noise to add to the image's colours

    const Image<T>& Horizontal() const { return horizontal ? *horizontal : *vertical; }
};

/// Runs body(0) .. body(count - 1), possibly on several threads.
using WeaveParallelFor = std::function<void(int count, const std::function<void(int)>& body)>;

/// The render's textures and pattern at pixel scale `scale`; null when the
/// effect rectangle or the source is empty. Throws RenderAbortException when
/// cancelled, std::bad_alloc when memory runs out (also beyond 2^28 pixels).
template <typename T>
std::shared_ptr<const PreparedWeave<T>> MakePreparedWeave(const Settings& s, const RenderContext<T>& context,
                                                          double scale, AbortTester& abort,
                                                          const WeaveParallelFor& parallelFor);

/// The direction of the vertical strands' smear at pattern angle `angle`
/// degrees: (cos phi, sin phi), phi = -(90 + angle) degrees, in single
/// precision.
Vector2<float> VerticalSmearDirection(double angle);

/// The vertical and horizontal strand colours over `area` (inside the
/// prepared area), straight alpha. Progress 0..0.35 and 0.35..0.7 for the two
/// smears. Throws as the render does.
template <typename T>
void PaintStrands(const PreparedWeave<T>& prepared, const RenderContext<T>& context, const Rect& area,
                  Image<T>& vertical, Image<T>& horizontal, AbortTester& abort, ProgressUpdateSink& progress);

} // namespace didora::weave
