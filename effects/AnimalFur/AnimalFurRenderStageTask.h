#pragma once
// One cell of an Animal Fur render: copies the source, paints the coat
// pattern (unless the hair takes the image's own colours), lays out strand
// roots over the whole selection, draws every strand rooted near the cell
// into a transparent hair layer and composites that layer over the cell.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768); the two
// instantiations differ only in the channel maximum and the typed helpers.
//
// Seams: whatever is laid out over the whole render (roots, pattern points,
// stripes, noise) comes from the whole area and the seed, with freshly seeded
// generators, and each task draws only what reaches its own images. Cells
// and chunks therefore join without seams and the output does not depend on
// the number of threads.
//
// The selection mask, the edge map blurred from it and the strand roots
// cover the whole selection and are the same for every cell: the first task
// of a render makes them (FurSelection), the others read them.
//
// Threads: a task runs on one worker thread and writes only its own output
// cell; everything else it builds is local to Run. The tasks of a render
// share the read-only context, parameters, source, mask and edge map.
//
// A cell's coat pattern depends on none of the hair settings, and the
// selection's edge map and roots on none but the hair length and the seed:
// the pipeline keeps both (FurCaches) for the next render that reads the
// same, which takes them as they are. It also keeps each cell's hair as drawn
// (where every strand's quads fell and the alpha each pixel took), so that a
// render of the same strands in other colours (the coat settings) composites
// the kept quads in its own colours instead of drawing every strand.

#include "effects/AnimalFur/AnimalFurParameters.h"
#include "effects/AnimalFur/FurHairCache.h"
#include "effects/AnimalFur/FurPatternCache.h"
#include "effects/AnimalFur/HighlightShare.h"
#include "effects/framework/EffectTaskHelpers.h"
#include "effects/framework/PreparedCellRenderStage.h"
#include "effects/framework/parameters/RenderContext.h"
#include "engines/DidoraRasterize.h"
#include "engines/LightSource.h"
#include "engines/NoiseField.h"
#include "image/core/Image.h"
#include "image/core/LargeBlock.h"
#include "image/core/Pixel.h"
#include "image/core/Rect.h"
#include "image/core/SingleChannelImage.h"
#include "image/core/Vector2.h"

#include <boost/shared_ptr.hpp>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace didora::animalfur {

/// One of the roots' arrays: `count` values from `data`, in memory its
/// FurRoots owns.
template <typename V>
struct FurRootArray {
    V* data = nullptr;
    size_t count = 0;

    size_t size() const { return count; }
    V* begin() { return data; }
    V* end() { return data + count; }
    const V* begin() const { return data; }
    const V* end() const { return data + count; }
    V& operator[](size_t i) { return data[i]; }
    const V& operator[](size_t i) const { return data[i]; }
};

/// The strand roots of the whole selection, laid out once for a render:
/// every selected pixel the root field turns on, in raster order, with the
/// draws of its colour pull and flags made in that order, and its place in
/// the draw order (the shuffle of the whole list). Root i lies in column x[i]
/// of the mask row whose range rowStart[row] .. rowStart[row + 1] holds i.
/// The colour pull, a Gaussian of sigma 0.004 'FUsp', is kept as the two
/// factors of its draw (RandomGenerator::NextGaussianFactors), so that the
/// roots do not depend on the speckle: ColourOffset scales them.
///
/// The per-root arrays lie in one block of memory (Allocate): a preview's
/// take several megabytes, made again whenever the hair length moves, and as
/// one large block they take the pages the last layout gave back rather than
/// fresh ones the system faults in and zeroes page by page.
struct FurRoots {
    std::vector<int32_t> rowStart; ///< one per mask row, and the count at the end
    FurRootArray<int32_t> x;
    FurRootArray<int32_t> rank; ///< place in the draw order
    FurRootArray<double> pullA; ///< the colour pull's factors
    FurRootArray<double> pullB;
    FurRootArray<uint8_t> flags; ///< kHighlightRoot, kEdgeRoot
    static constexpr uint8_t kHighlightRoot = 1;
    static constexpr uint8_t kEdgeRoot = 2;
    /// Bytes of the per-root arrays for one root.
    static constexpr size_t kBytesPerRoot = 2 * sizeof(double) + 2 * sizeof(int32_t) + sizeof(uint8_t);

    /// Makes the per-root arrays for `count` roots, their values undefined
    /// (the arrays made before go).
    void Allocate(size_t count);

    /// Root i's signed pull toward another colour for the colour pull's
    /// `sigma`: the Gaussian draw NextGaussian(0, sigma) made.
    double ColourOffset(size_t i, double sigma) const { return 0.0 + sigma * pullA[i] * pullB[i]; }

private:
    LargeArray<unsigned char> m_block;
};

/// What the strands of a render read of the whole selection: the edge map
/// (the mask grown by 1 and blurred by 0.6 times the hair length, whose
/// gradients turn strands at the selection's edge) and the roots. The edge
/// map holds the mask as fractions of the channel maximum and is blurred in
/// float, so that both depths pick the same edge strands: rounded to 8-bit
/// samples its faint tail far from the edge would pick others than at 16 bit.
struct FurLayout {
    std::unique_ptr<SingleChannelImage<float>> edges;
    FurRoots roots;
};

/// What every cell of a render reads of the whole selection: the mask (the
/// selection, or the output bounds fully selected; it may view the render's
/// own mask), when strands are drawn their layout, and, when the pipeline
/// keeps a preview's work, the coat pattern over the whole source.
template <typename T>
struct FurSelection {
    boost::shared_ptr<SingleChannelImage<T>> mask;
    std::shared_ptr<const FurLayout> layout;   ///< null unless strands are drawn
    boost::shared_ptr<const Image<T>> pattern; ///< null: each cell makes its own (CellPattern)
};

/// What the preparation of a render depends on besides the mask's samples
/// (the mask's rectangle is the output bounds): equal keys and masks give
/// the same edge map and roots.
struct FurSelectionKey {
    Rect selectionRect;
    Rect referenceRect;
    double pixelScale = 1.0;
    double hairLength = 0.0; ///< output pixels
    double density = 0.0;    ///< of the root field
    int32_t seed = 0;
    bool seamless = false;

    bool operator==(const FurSelectionKey& o) const
    {
        return selectionRect == o.selectionRect && referenceRect == o.referenceRect && pixelScale == o.pixelScale &&
               hairLength == o.hairLength && density == o.density && seed == o.seed && seamless == o.seamless;
    }
};

/// The strand layout of the last render over a mask of up to kMostPixels
/// (a preview's scaled copy) that takes up to kMostBytes with the copy of
/// that mask the cache keeps (short hair lays out a root on nearly every
/// pixel), for the next render
/// over the same mask with the same key: a preview pass while a setting the
/// roots do not read moves (speckle, direction, waves, stiffness, edge
/// cover, lighting, shadow, the pattern) takes it as it is.
///
/// Threads: Find and Keep may be called from any thread; the layout kept
/// never changes, and every render keeps the one it reads alive.
template <typename T>
class FurSelectionCache {
public:
    static constexpr int64_t kMostPixels = int64_t(4) << 20;
    static constexpr int64_t kMostBytes = int64_t(64) << 20;

    /// The layout kept for `key` and a mask equal to `mask` (bounds and
    /// every sample), or null.
    std::shared_ptr<const FurLayout> Find(const FurSelectionKey& key, const SingleChannelImage<T>& mask) const;

    /// Keeps `layout`, made for `key` and `mask` (copied), in place of the
    /// one kept; nothing when the mask is larger than kMostPixels or the two
    /// take more than kMostBytes.
    void Keep(const FurSelectionKey& key, const SingleChannelImage<T>& mask, std::shared_ptr<const FurLayout> layout);

private:
    struct Entry {
        FurSelectionKey key;
        SingleChannelImage<T> mask; ///< owns its samples
        std::shared_ptr<const FurLayout> layout;
    };
    mutable std::mutex m_mutex;
    std::shared_ptr<const Entry> m_entry;
};

/// What the pipeline keeps between renders.
template <typename T>
struct FurCaches {
    FurPatternCache<T> patterns;
    FurSelectionCache<T> selection;
    FurHairCache<T> hair;
    /// Whether the last render kept its hair here (a render that cannot,
    /// such as one of a zoomed-in view, leaves the marks of an earlier one).
    std::atomic<bool> lastRenderKeepsHair{false};

    /// The last render marked a cell of its hair seen: another render of the
    /// same setting records it.
    bool KeepsMoreOnRepeat() const { return lastRenderKeepsHair.load() && hair.KeepsMoreOnRepeat(); }
};

template <typename T>
class AnimalFurRenderStageTask : public PreparedCellTask<T, Settings, FurSelection<T>, NoRenderValue, FurCaches<T>> {
public:
    using Context = RenderContext<T>;
    using PreparedCellTask<T, Settings, FurSelection<T>, NoRenderValue, FurCaches<T>>::PreparedCellTask;

    /// The source rectangle a chunk needs: the chunk grown by ceil(4 L) + 1,
    /// L the hair length in full-resolution pixels (at least what a task's
    /// roots, strands and softened pattern need at the render's scale). With
    /// "Seamless tile", a rectangle that leaves the output bounds becomes the
    /// output bounds. The chunk itself without a context or parameters.
    static Rect InputRect(const Rect& chunk, const Rect& scaledSelectionRect, const RenderContext<T>* context);

    /// Draws one hair strand at a time into a hair layer: a polyline of unit
    /// steps bending toward the main direction, filled as a quad strip whose
    /// vertex colours carry the shading (darker toward the root, a highlight
    /// by the strand's orientation against the light, alpha fading in at the
    /// root and out at the tip). Set every field (Setup does it) before
    /// drawing; the two vectors are reused from strand to strand.
    class StrandRenderer {
    public:
        /// Sets the fields from the task's values: `hairLength` K in output
        /// pixels (positive), `stiffnessPercent` ('FUst'), `shadowPercent`
        /// ('FUsh'), width and softness in tenths of a pixel, `mainDirection`
        /// a unit vector. Pull = mainDirection * (0.1 (1 - stiffness) 55 / K).
        void Setup(Image<T>* layer, bool wrapAround, const Rect& wrapArea, const LightSource<double>& light,
                   double stiffnessPercent, double shadowPercent, double hairLength, double widthTenths,
                   double softnessTenths, const Vector2<double>& mainDirection);

        /// Draws one strand. `colour` has an alpha sample (the strand's
        /// opacity) in the layer's format, `root` is the root pixel, `direction`
        /// a unit vector. A length that is not positive draws nothing. A
        /// strand that cannot reach the layer (without wrapping) is left
        /// unshaded: its points are made, its vertices stay empty. The same
        /// as Trace, then Fill when the box meets the layer.
        void DrawStrand(const Pixel<T>& colour, const DoublePoint& root, const Vector2<double>& direction);

        /// Makes the centre line of the strand from `root` along `direction`
        /// (points and origin; vertices emptied) and returns a box of layer
        /// pixels beyond which its fill draws nothing (without wrapping; with
        /// wrapping, or a centre line that is not finite, a box that meets
        /// every layer; empty for fewer than two points).
        Rect Trace(const DoublePoint& root, const Vector2<double>& direction);

        /// The most centre lines TraceLines makes at once.
        static constexpr int32_t kTraceLanes = 4;

        /// Makes the centre lines of `count` strands (at most kTraceLanes;
        /// root and direction j each) into lines[j] and origins[j], the same
        /// points and origin as Trace makes for each on its own.
        void TraceLines(int32_t count, const DoublePoint* roots, const Vector2<double>* directions,
                        std::vector<DoublePoint>* lines, IntPoint* origins) const;

        /// The box Trace returns for the centre line `line` about the pixel `at`.
        Rect Box(const std::vector<DoublePoint>& line, const IntPoint& at) const;

        /// Shades the vertices of the centre line Trace made with `colour`
        /// and fills its quads into the layer. Only vertices whose quad
        /// lands in the layer are shaded (the last vertex goes with the last
        /// quad); vertices are made from the first quad that may land to the
        /// last (none when none may). With a `record`, the quads drawn go
        /// into it as one strip (an empty one when none is drawn) and their
        /// highlight shares into `highlights`.
        void Fill(const Pixel<T>& colour);

        /// Shades `colour` as Fill shades vertex i of a strand whose normal
        /// there gives the highlight share `highlight` (0: none): the
        /// brightness of its place, the highlight, the fades of its alpha
        /// (with `fadeAlpha`). PrepareShading first.
        void ShadeColour(Pixel<T>& colour, size_t i, int64_t highlight, bool fadeAlpha = true) const;
        /// Makes `shading` for the fields, unless it was made for them.
        void PrepareShading();

        /// Where Fill records the quads it draws, or null.
        DidoraRasterize::StripRecord<T>* record = nullptr;
        std::vector<T>* highlights = nullptr;

        Image<T>* target = nullptr; ///< the hair layer; not owned
        bool wrap = false;
        Rect wrapRect;
        double specularExponent = 3.0;
        double brightnessFactor = 0.0;
        double lightX = 1.0; ///< the light vector's x and y, normalised
        double lightY = 0.0;
        double stiffness = 0.0;
        double step = 1.0;     ///< pixels per polyline step
        double width = 3.2;    ///< strand width, output pixels
        double softness = 1.4; ///< edge softness of the fill, output pixels
        double rootFade = 0.0;
        double shadeLength = 0.0;
        double shadow = 0.0;
        double tipFade = 0.0;
        double length = 0.0;
        double pullX = 0.0;
        double pullY = 0.0;
        Pixel<T> highlightPixel; ///< the highlight colour in the layer's format, 0..max
        /// The brightness factor and exponent the cut-off and the highlight
        /// share below were made for.
        double highlightFields[2] = {NAN, NAN};
        double cutoff = -1.0; ///< facings below it take no highlight (none: -1)
        HighlightShare highlightShare;
        std::vector<DoublePoint> points; ///< the last centre line, relative to its root's pixel
        IntPoint origin;                 ///< that pixel
        std::vector<Vector2<double>> normals;

        /// What shading a vertex reads of its place along the strand alone
        /// (vertex i's centre lies (i + 0.5) steps from the root): the shade
        /// share a, the brightness factor and the integer Pixel::ScaleBrightness
        /// makes of it, and the alpha factors of the root and tip fades.
        struct VertexShade {
            double a = 0.0;
            double brightness = 1.0;
            int32_t brightnessScale = 0;
            double rootFade = 1.0;
            double tipFade = 1.0;
        };
        /// The shading of vertex i from the fields.
        VertexShade ShadeAt(size_t i) const;
        /// ShadeAt(i) for the vertices of a strand of the fields' length, made
        /// again by Fill whenever a field it reads changed; later vertices
        /// are shaded from ShadeAt.
        std::vector<VertexShade> shading;
        /// The fields `shading` was made from: step, shade length, shadow,
        /// root fade, tip fade, length.
        double shadingFields[6] = {};
        /// The vertices of the last strand filled, from vertex firstVertex
        /// of its centre line on to the last whose quads may land in the
        /// layer (all of them for a strand within the layer).
        std::vector<DidoraRasterize::StripVertex<T>> vertices;
        size_t firstVertex = 0;
    };

    /// Paints the pattern shapes into the pattern image: every covered pixel
    /// gets the drawing colour composited over it with the coverage as alpha;
    /// only the colour samples are written, the image's alpha (the selection)
    /// stays. Where the result is transparent the pixel keeps its colour.
    class Drawer final : public DidoraRasterize::IDrawPixel {
    public:
        /// `colour`'s colour samples in its format with an alpha sample added.
        /// With `wrap`, positions are wrapped into the image's rectangle.
        Drawer(Image<T>* image, const Pixel<T>& colour, bool wrap);
        /// `p` (after the wrap) must lie in the image; coverage is clamped to
        /// [0, 1] (NaN draws nothing visible) and becomes trunc(coverage * max).
        void DrawPixel(const IntPoint& p, double coverage) override;

        Image<T>* target; ///< not owned
        Pixel<T> colour;
        Pixel<T> composite;
        bool wrap;

    private:
        Pixel<T> view;
    };

    /// The irregular edge of Cheetah spots: a fine and a broad noise field.
    class Perturber final : public DidoraRasterize::IPerturb {
    public:
        /// `spacing` and `fullResolutionRadius` in full-resolution pixels,
        /// `radius` in output pixels.
        Perturber(const Context& context, const Settings& settings, double spacing, double radius,
                  double fullResolutionRadius);
        double Offset(const IntPoint& p) override;
        double MaxOffset() override { return maxOffset; }
        void OffsetsAlongRow(int32_t x0, int32_t y, int32_t n, double* out) override;

        double maxOffset = 0.0;
        boost::shared_ptr<NoiseField<double>> fine;
        boost::shared_ptr<NoiseField<double>> broad;
    };

    /// The edge noise of Leopard cells and ring spots.
    class LeopardPerturber final : public DidoraRasterize::IPerturb {
    public:
        /// Amplitude = amplitudeFactor * cellSize / pixel scale; cellSize in
        /// full-resolution pixels.
        LeopardPerturber(const Context& context, const Settings& settings, double cellSize, double amplitudeFactor);
        double Offset(const IntPoint& p) override { return field->ValueAtPixel(p); }
        double MaxOffset() override { return maxOffset; }
        void OffsetsAlongRow(int32_t x0, int32_t y, int32_t n, double* out) override
        {
            field->ValuesAlongRow(x0, y, n, out);
        }

        double maxOffset = 0.0;
        boost::shared_ptr<NoiseField<double>> field;
    };

    /// The wavy outlines of Giraffe patches: one field read at the pixel and
    /// at the pixel moved by (30000, 30000).
    class GiraffePerturber final : public DidoraRasterize::IPerturb2D {
    public:
        GiraffePerturber(const Context& context, const Settings& settings, double cellSize, double amplitudeFactor);
        Vector2<double> Displacement(const IntPoint& p) override;
        double MaxDisplacement() override { return maxDisplacement; }
        void DisplacementsAlongRow(int32_t x0, int32_t y, int32_t n, Vector2<double>* out) override;

        double maxDisplacement = 0.0;
        boost::shared_ptr<NoiseField<double>> field;
    };

    /// Prepares the pattern image (every sample 0, alpha from the source's
    /// alpha with use-source-transparency, else from the mask), runs the
    /// pattern that 'FUpa' names within [from, from + 0.9 (to - from)] and
    /// blurs the whole image (sigma 1.6, edges replicated) in the rest.
    void RenderPattern(const Context& context, const Settings& settings, const Image<T>& source,
                       const SingleChannelImage<T>& mask, Image<T>& pattern, double from, double to);

    /// The first step of RenderPattern: every sample 0, then the alpha.
    static void StartPattern(const Context& context, const Image<T>& source, const SingleChannelImage<T>& mask,
                             Image<T>& pattern);
    /// The rest of RenderPattern: the pattern that 'FUpa' names, then the blur.
    void PaintPattern(const Context& context, const Settings& settings, const Image<T>& source, Image<T>& pattern,
                      double from, double to);
    /// The shapes of the pattern that 'FUpa' names, drawn into `pattern`
    /// (progress from `from` to `to`), without the blur.
    void DrawPatternShapes(const Context& context, const Settings& settings, const Image<T>& source, Image<T>& pattern,
                           double from, double to);

    /// The coat pattern over `patternRect` as RenderPattern makes it within
    /// progress [0.03, 0.2]: the one the pipeline's cache keeps for the same
    /// key and starting alpha, or a new one, which the cache then keeps.
    boost::shared_ptr<const Image<T>> CellPattern(const Context& context, const Settings& settings,
                                                  const Image<T>& source, const SingleChannelImage<T>& mask,
                                                  const Rect& patternRect);

    /// What a pattern over `area` is kept by in the pipeline's cache.
    static FurPatternKey<T> PatternKey(const Context& context, const Settings& settings,
                                       const PixelFormat& sourceFormat, const Rect& area);

    /// The coat pattern over the whole of `source`'s bounds, for a render
    /// whose pipeline keeps its work: the one the cache keeps for the same key
    /// and starting alpha, or a new one, which the cache then keeps. A new one
    /// has its shapes drawn in bands of rows through `parallelFor` (a
    /// seamless one, whose shapes wrap, at once) and is then softened whole on
    /// `threads` threads: the pattern of a render over the whole area, the
    /// values a cell's own pattern has where the cell reads it. Its rectangle
    /// does not follow the strands' reach: a pass while a hair slider moves
    /// takes it as it is.
    boost::shared_ptr<const Image<T>>
    WholePattern(const Context& context, const Settings& settings, const Image<T>& source,
                 const SingleChannelImage<T>& mask,
                 const typename SharedPreparation<FurSelection<T>>::ParallelFor& parallelFor, int threads);

    // The coat patterns. Each reads the context and the setting, takes the
    // colour format from `source`, writes colour samples of `pattern` only,
    // polls the abort tester and reports progress within [from, to].
    void RenderCheetahPattern(const Context& context, const Settings& settings, const Image<T>& source,
                              Image<T>& pattern, double from, double to);
    void RenderLeopardPattern(const Context& context, const Settings& settings, const Image<T>& source,
                              Image<T>& pattern, double from, double to);
    void RenderGiraffePattern(const Context& context, const Settings& settings, const Image<T>& source,
                              Image<T>& pattern, double from, double to);
    void RenderTigerPattern(const Context& context, const Settings& settings, const Image<T>& source, Image<T>& pattern,
                            double from, double to);
    void RenderDalmatianPattern(const Context& context, const Settings& settings, const Image<T>& source,
                                Image<T>& pattern, double from, double to);
    void RenderZebraPattern(const Context& context, const Settings& settings, const Image<T>& source, Image<T>& pattern,
                            double from, double to);

    /// Over the pattern's rectangle within the cell and `outputBounds`, each
    /// cell pixel becomes the pattern pixel over it (the pattern's alpha as
    /// coverage); with use-source-transparency the pattern's colour samples are
    /// copied and the cell keeps its alpha. Polls the abort tester per row.
    static void CompositePattern(const Context& context, Image<T>& cell, const Image<T>& pattern,
                                 const Rect& outputBounds);

    /// Reorders seeds: for each position i from first to last, j =
    /// NextInt(n) of a generator seeded with `seed` (n the range's length), and
    /// the elements at i and j swap.
    template <typename Element>
    static void ShuffleStrandSeeds(Element* first, Element* last, int32_t seed);

    /// The task's progress sink, or one that drops reports when none is set.
    ProgressUpdateSink& Sink() const;

protected:
    /// The kernel for the task's cell; nothing without a source.
    void Render(const Settings& settings) override;

private:
    /// Draws the hair of `kept` again into `hair` (the layer over the cell
    /// the record was made for) in the colours colourAt(root, row, colour)
    /// gives, shaded by `renderer` (set up for the record's setting): the
    /// same pixels as drawing those strands afresh. False, with `hair` as
    /// it was, when a strand's colour has another alpha than the record's.
    template <typename ColourAt>
    bool ReplayHair(const FurHairEntry<T>& kept, const FurRoots& roots, StrandRenderer& renderer,
                    const ColourAt& colourAt, Image<T>& hair);
    /// The record grew larger than the cache holds: `entry` becomes a mark
    /// that the setting's hair is not recorded, and `renderer` records no more.
    static void StopRecording(StrandRenderer& renderer, FurHairEntry<T>& entry);
    /// A copy of a record as drawn (its strands rooted at `roots`, drawn
    /// within `layer`) without the composites a later one of full alpha
    /// hides at their pixel, marked compact: drawn again, it gives the same
    /// pixels. Leaves with RenderAbortException when `abort` stops it.
    static std::shared_ptr<FurHairEntry<T>> Compacted(const FurHairEntry<T>& drawn, const FurRoots& roots,
                                                      const Rect& layer, AbortTester& abort);
};

} // namespace didora::animalfur
