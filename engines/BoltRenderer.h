#pragma once
// Draws the paths of a BoltParameters object.
//
// Render<T> paints a glowing bolt over an 8-bit or 16-bit tile: a hard core of
// anti-aliased discs and tapered segments, a glow made from the core (and the
// selection mask) and blurred, elliptical flashes at flagged path ends, and a
// colour ramp from the outer glow colour to the inner core colour composited
// over the image. RenderVariant draws the same paths as a plain intensity
// mask into a float image.
//
// Path coordinates and widths are full-resolution pixels; every point, width
// and the glow size are divided by the render's pixel scale before drawing,
// so a reduced preview shows the same bolt. The core and the glow are
// computed over the destination grown by the blur's reach (cut to `area`), so
// a tile's glow includes bolts just outside it and tiles rendered separately
// meet without seams.
//
// One call per render task; the work images are private to the call, the
// paths, mask and colours are only read.

#include "effects/framework/core/AbortTester.h"
#include "engines/BoltParameters.h"
#include "image/core/Image.h"
#include "image/core/KWColor.h"
#include "image/core/KWResult.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/SingleChannelImage.h"

#include <functional>
#include <memory>

namespace didora {

/// Runs body(0) .. body(count - 1) in any order, possibly several at once on
/// other threads, and returns once all have run, rethrowing an exception a
/// body threw. An empty runner means one after the other on the calling
/// thread.
using BoltBandRunner = std::function<void(int count, const std::function<void(int index)>& body)>;

/// Memory a call hands back to its caller instead of freeing it: freeing a
/// few hundred megabytes takes the kernel milliseconds, which the caller may
/// spend beside other work. Freed when the last copy is reset or destroyed.
using BoltWorkMemory = std::shared_ptr<void>;

class BoltRenderer {
public:
    /// Composites the bolt over `destination` (T = unsigned char or unsigned
    /// short, channel maximum M = 255 or 32768).
    /// - area: the rectangle the core and glow may cover; it should contain
    ///   the destination's rectangle (outside it the bolt reads as absent).
    /// - scale: pixel scale (full-resolution pixels per destination pixel);
    ///   a value that is not a positive number counts as 1.
    /// - opacity 0..1; glow: the glow's Gaussian sigma in full-resolution
    ///   pixels (no blur below 0.01 after scaling); width: the core width the
    ///   glow is measured against (> 0; otherwise the glow gets no boost).
    /// - flashSize, flashPerspective: shape of the flashes (perspective 1 gives
    ///   an ellipse a quarter as high as wide).
    /// - inner, outer: colours of the full core and of the faint glow.
    /// - useMask, mask: with the switch the glow is at least the mask value and
    ///   the bolt's alpha is scaled by (M - mask) / M; the mask is not read
    ///   without it.
    /// Progress runs from `from` to `to`: a third while the glow is formed, a
    /// third for the blur, the rest while compositing. Cancellation throws
    /// RenderAbortException (the destination keeps the rows already done);
    /// out of memory throws std::bad_alloc.
    template <typename T>
    static void Render(const BoltParameters& bolt, Image<T>& destination, const Rect& area, double scale,
                       double opacity, double glow, double flashSize, double flashPerspective, double width,
                       const KWColor& inner, const KWColor& outer, bool useMask, const SingleChannelImage<T>& mask,
                       AbortTester& abort, ProgressUpdateSink& progress, double from, double to);

    /// The first part of Render on its own: the bolt's coverage level
    /// (0..M, M = 255 or 32768) at every pixel of `coverage`, the value that
    /// picks the colour and alpha of the composited layer (0 leaves a pixel as
    /// it is). The core and the glow are formed over the coverage rectangle
    /// grown by the blur's reach and cut to `area`, so a level does not depend
    /// on the rectangle it is computed over: one coverage image prepared over a
    /// whole chunk serves every cell of it. Arguments as Render; progress from
    /// `from` to `glowEnd` while the glow is formed, from there to `to` for the
    /// blur. Cancellation throws RenderAbortException, out of memory
    /// std::bad_alloc.
    ///
    /// With `runBands` the core, the glow and the levels are formed in bands
    /// of rows through it (the same values; progress is then reported once
    /// per phase, from the calling thread only), and the blur's lines are
    /// split between the engines' helper threads (AvailableThreads); each
    /// band draws the flashes over its own rows of the glow as it forms its
    /// levels (the glow beyond the coverage rectangle then has none).
    ///
    /// `makeBolt`, when given, fills `bolt` (which must then refer to a
    /// modifiable object) and is called once before `bolt` is first read.
    /// With `runBands` it runs as one piece of the first band loop, while the
    /// other pieces clear the core and map the memory of the work images and
    /// of `coverage` (work that needs no bolt), so the bolt's making, which
    /// cannot be split, leaves no thread idle. With `keepWork` the work
    /// images (core and glow, 16 bytes per pixel of the grown rectangle) are
    /// handed back there instead of being freed on return.
    template <typename T>
    static void
    RenderCoverage(const BoltParameters& bolt, SingleChannelImage<T>& coverage, const Rect& area, double scale,
                   double opacity, double glow, double flashSize, double flashPerspective, double width, bool useMask,
                   const SingleChannelImage<T>& mask, AbortTester& abort, ProgressUpdateSink& progress, double from,
                   double glowEnd, double to, const BoltBandRunner& runBands = BoltBandRunner(),
                   const std::function<void()>& makeBolt = std::function<void()>(), BoltWorkMemory* keepWork = nullptr);

    /// The second part of Render: composites the layer of `coverage` (levels
    /// outside its rectangle read 0) over `destination`. Arguments as Render;
    /// progress from `from` to `to` by rows. Cancellation throws
    /// RenderAbortException (rows already done stay composited).
    ///
    /// With `runBands` the rows are composited in bands through it (the same
    /// pixels; progress is then set to `to` once, from the calling thread),
    /// so a destination the bolt crosses in a few places keeps every thread
    /// busy.
    template <typename T>
    static void CompositeCoverage(const SingleChannelImage<T>& coverage, Image<T>& destination, const KWColor& inner,
                                  const KWColor& outer, bool useMask, const SingleChannelImage<T>& mask,
                                  AbortTester& abort, ProgressUpdateSink& progress, double from, double to,
                                  const BoltBandRunner& runBands = BoltBandRunner());

    /// Raises `target` to the bolt's coverage (intensity 1, maximum
    /// blending), wrapping every pixel into `wrapRect` when `wrap` is set.
    /// The three unnamed numbers and `from` are accepted for the callers and
    /// not read. result: 1 when cancelled (asked before each path; nothing
    /// drawn after that and no progress), -108 out of memory, else 0 with
    /// progress set to `to`. Never throws.
    static void RenderVariant(const BoltParameters& bolt, KWResult& result, SingleChannelImage<float>& target,
                              double scale, double, double, double, bool wrap, const Rect& wrapRect,
                              AbortTester& abort, ProgressUpdateSink& progress, double from, double to);
};

} // namespace didora
