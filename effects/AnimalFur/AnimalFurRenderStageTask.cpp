// The Animal Fur kernel: roots, strands and the final composite of a cell.

#include "effects/AnimalFur/AnimalFurRenderStageTask.h"

#include "effects/AnimalFur/AnimalFurParameters.h"
#include "effects/AnimalFur/AnimalFurPixelOps.h"
#include "effects/framework/core/AbortTester.h"
#include "effects/framework/core/RenderStatus.h"
#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/EffectValueHelpers.h"
#include "effects/framework/parameters/SizeUnits.h"
#include "engines/GaussianBlurIIR.h"
#include "engines/LightingModel.h"
#include "engines/ProbabilityField.h"
#include "engines/SelectionMaskForRect.h"
#include "image/core/KWColor.h"
#include "image/core/KWResult.h"
#include "image/core/LargeBlock.h"
#include "image/core/Numeric.h"
#include "image/core/ParallelFor.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/RandomGenerator.h"
#include "image/core/RegionOperations.h"
#include "image/core/SampleTraits.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <numeric>
#include <type_traits>
#include <utility>
#include <vector>

namespace didora::animalfur {

namespace {

/// The same format with an alpha sample (its position and flag as given).
PixelFormat WithAlpha(PixelFormat f)
{
    f.hasAlpha = true;
    f.UpdateSamplesPerPixel();
    return f;
}

PixelFormat WithoutAlpha(PixelFormat f)
{
    f.hasAlpha = false;
    f.UpdateSamplesPerPixel();
    return f;
}

/// Central differences of the blurred mask (raw sample differences).
template <typename T>
inline void MaskGradient(const SingleChannelImage<T>& blurred, int32_t x, int32_t y, double& gx, double& gy)
{
    gx = static_cast<double>(*blurred.SampleAddress(x + 1, y)) - *blurred.SampleAddress(x - 1, y);
    gy = static_cast<double>(*blurred.SampleAddress(x, y + 1)) - *blurred.SampleAddress(x, y - 1);
}

/// The blocks the hair layer is drawn in: a grid of near-square rectangles
/// of about 512 KiB each, or the layer itself when it is no larger. Block
/// (i, j) spans columns x[i] .. x[i + 1] and rows y[j] .. y[j + 1].
struct HairBlocks {
    HairBlocks(const Rect& r, size_t pixelBytes)
    {
        const double edge = std::max(64.0, std::floor(std::sqrt(512.0 * 1024.0 / static_cast<double>(pixelBytes))));
        const int32_t columns = std::max(1, static_cast<int32_t>(std::ceil(r.Width() / edge)));
        const int32_t rows = std::max(1, static_cast<int32_t>(std::ceil(r.Height() / edge)));
        for (int32_t i = 0; i <= columns; ++i)
            x.push_back(r.left + static_cast<int32_t>(static_cast<int64_t>(r.Width()) * i / columns));
        for (int32_t j = 0; j <= rows; ++j)
            y.push_back(r.top + static_cast<int32_t>(static_cast<int64_t>(r.Height()) * j / rows));
    }
    size_t Count() const { return (x.size() - 1) * (y.size() - 1); }
    Rect Block(size_t b) const
    {
        const size_t i = b % (x.size() - 1);
        const size_t j = b / (x.size() - 1);
        return Rect(x[i], y[j], x[i + 1], y[j + 1]);
    }
    /// Calls visit(b) for every block b that `box` (not empty) meets, in
    /// block order.
    template <typename Visit>
    void ForEachMet(const Rect& box, Visit visit) const
    {
        const size_t columns = x.size() - 1;
        for (size_t j = 0; j + 1 < y.size(); ++j) {
            if (y[j] >= y[j + 1] || y[j + 1] <= box.top || y[j] >= box.bottom)
                continue;
            for (size_t i = 0; i < columns; ++i) {
                if (x[i] < x[i + 1] && x[i + 1] > box.left && x[i] < box.right)
                    visit(j * columns + i);
            }
        }
    }
    std::vector<int32_t> x;
    std::vector<int32_t> y;
};

} // namespace

void FurRoots::Allocate(size_t count)
{
    x = {};
    rank = {};
    pullA = {};
    pullB = {};
    flags = {};
    m_block.reset();
    if (count == 0)
        return;
    if (count > SIZE_MAX / kBytesPerRoot)
        throw std::bad_alloc();
    // The doubles first, then the 32-bit values, then the bytes: each array
    // starts aligned for its values.
    m_block = MakeLargeArray<unsigned char>(count * kBytesPerRoot);
    unsigned char* const block = m_block.get();
    pullA = {reinterpret_cast<double*>(block), count};
    pullB = {reinterpret_cast<double*>(block + count * sizeof(double)), count};
    x = {reinterpret_cast<int32_t*>(block + count * 2 * sizeof(double)), count};
    rank = {reinterpret_cast<int32_t*>(block + count * (2 * sizeof(double) + sizeof(int32_t))), count};
    flags = {block + count * (2 * sizeof(double) + 2 * sizeof(int32_t)), count};
}

namespace {

/// Rows per band of the preparation's parallel loops.
constexpr int32_t kRowsPerBand = 16;

/// How many bands ForEachRowBand cuts `rows` rows into.
inline int32_t RowBandCount(int32_t rows)
{
    return rows > 0 ? (rows - 1) / kRowsPerBand + 1 : 0;
}

/// Runs body(band, top, bottom) for every band of kRowsPerBand consecutive
/// rows of [top, bottom) (the last band may be shorter) through the
/// preparation's `parallelFor`, asking the abort tester before every band.
template <typename ParallelFor, typename Body>
void ForEachRowBand(int32_t top, int32_t bottom, const ParallelFor& parallelFor, AbortTester& abort, Body body)
{
    parallelFor(RowBandCount(bottom - top), [&](int band) {
        abort.ThrowIfAborted();
        const int32_t from = top + band * kRowsPerBand;
        body(band, from, std::min(bottom, from + kRowsPerBand));
    });
}

/// The roots of the whole mask (see FurRoots): for every pixel the root
/// field turns on where the mask is above 0, in raster order, rngA draws the
/// colour pull (the factors of a Gaussian, FurRoots) and the highlight flag
/// (probability 0.1), rngB the edge flag (probability the edge map's
/// gradient / (0.57 / k), clamped to 0..1); then the whole list is shuffled
/// (ShuffleStrandSeeds with the setting's seed) into the draw order.
/// The scan of the mask and the edge probabilities run in bands of rows
/// through `parallelFor`; each generator's draws follow the raster order,
/// the two generators and the shuffle side by side, and the colour pulls'
/// factors are worked out from rngA's steps afterwards in bands.
template <typename T, typename ParallelFor>
void LayOutRoots(const Settings& settings, const RenderContext<T>& context, const SingleChannelImage<T>& mask,
                 const SingleChannelImage<float>& blurred, double k, double s, AbortTester& abort,
                 const ParallelFor& parallelFor, FurRoots& out)
{
    const Rect& area = context.selectionRect;
    const double density = AnimalFurRootDensity(settings, context.referenceRect, s);
    const ProbabilityField field(density, AnimalFurSeed(settings, 0), settings.seamless,
                                 IntPoint(area.Width(), area.Height()));
    const double gradientScale = 0.57 / k;
    const Rect maskRect = mask.Bounds();
    const int32_t height = std::max(0, maskRect.Height());
    out.rowStart.assign(static_cast<size_t>(height) + 1, 0);

    // Each band's roots in raster order: their columns and edge
    // probabilities; rowStart holds each row's count for now.
    struct Band {
        std::vector<int32_t> x;
        std::vector<double> edge;
    };
    std::vector<Band> bands(static_cast<size_t>(RowBandCount(height)));
    ForEachRowBand(maskRect.top, maskRect.bottom, parallelFor, abort, [&](int band, int32_t top, int32_t bottom) {
        Band& b = bands[static_cast<size_t>(band)];
        for (int32_t y = top; y < bottom; ++y) {
            const size_t before = b.x.size();
            const T* m = mask.SampleAddress(maskRect.left, y);
            for (int32_t x = maskRect.left; x < maskRect.right; ++x, m += mask.pixelStep) {
                if (!field.IsOn(x, y) || !(*m > 0))
                    continue;
                double gx, gy;
                MaskGradient(blurred, x, y, gx, gy);
                const double g = std::sqrt(gx * gx + gy * gy);
                b.x.push_back(x);
                b.edge.push_back(ClampDouble(g / gradientScale, 0.0, 1.0));
            }
            out.rowStart[static_cast<size_t>(y - maskRect.top)] = static_cast<int32_t>(b.x.size() - before);
        }
    });
    abort.ThrowIfAborted();
    int32_t total = 0;
    for (int32_t& start : out.rowStart) {
        const int32_t count = start;
        start = total;
        total += count;
    }
    const size_t n = static_cast<size_t>(total);
    out.Allocate(n);
    // The edge probabilities, rngB's flags and the shuffled order, for now:
    // one block too.
    const LargeArray<unsigned char> scratch =
        n > 0 ? MakeLargeArray<unsigned char>(n * (sizeof(double) + sizeof(int32_t) + sizeof(uint8_t)))
              : LargeArray<unsigned char>();
    double* const edge = reinterpret_cast<double*>(scratch.get());
    int32_t* const order = reinterpret_cast<int32_t*>(edge + n);
    uint8_t* const edgeRoot = reinterpret_cast<uint8_t*>(order + n);
    {
        std::vector<size_t> at(bands.size() + 1, 0);
        for (size_t b = 0; b < bands.size(); ++b)
            at[b + 1] = at[b] + bands[b].x.size();
        parallelFor(static_cast<int>(bands.size()), [&](int i) {
            const Band& b = bands[static_cast<size_t>(i)];
            const auto to = static_cast<std::ptrdiff_t>(at[static_cast<size_t>(i)]);
            std::copy(b.x.begin(), b.x.end(), out.x.begin() + to);
            std::copy(b.edge.begin(), b.edge.end(), edge + to);
        });
    }
    bands.clear();

    // The draws of the two generators, each in raster order, and the draw
    // order (the shuffle of the whole list, each root's place in it): the
    // three share nothing and run side by side. rngA's colour pulls are
    // Gaussian deviates made in pairs: an even root takes a pair's steps and
    // its first deviate, the odd root after it the pair's spare. Only the
    // steps are bound to the raster order; the factors (a logarithm and a
    // root per pair) are worked out afterwards in bands, to the same bits.
    parallelFor(3, [&](int part) {
        if (part == 0) {
            RandomGenerator rngA(AnimalFurSeed(settings, 53));
            for (size_t i = 0; i < n; ++i) {
                if (i % 2 == 0) {
                    // pullB holds r and the spare's pullA holds v until the
                    // factors are worked out.
                    double v = 0.0;
                    rngA.NextPolarPair(out.pullA[i], v, out.pullB[i]);
                    if (i + 1 < n)
                        out.pullA[i + 1] = v;
                }
                out.flags[i] = rngA.NextBool(0.1) ? FurRoots::kHighlightRoot : 0;
            }
        } else if (part == 1) {
            RandomGenerator rngB(AnimalFurSeed(settings, 239));
            for (size_t i = 0; i < n; ++i)
                edgeRoot[i] = rngB.NextBool(edge[i]) ? FurRoots::kEdgeRoot : 0;
        } else {
            for (size_t i = 0; i < n; ++i)
                order[i] = static_cast<int32_t>(i);
            abort.ThrowIfAborted();
            AnimalFurRenderStageTask<T>::ShuffleStrandSeeds(order, order + n, AnimalFurSeed(settings, 0));
            for (size_t i = 0; i < n; ++i)
                out.rank[static_cast<size_t>(order[i])] = static_cast<int32_t>(i);
        }
    });
    abort.ThrowIfAborted();
    // The pairs' factors (the first deviate's b; the spare's a is v times it,
    // its b 1) and the edge flags, in bands of an even number of roots.
    constexpr size_t kRootsPerBand = size_t(1) << 16;
    parallelFor(static_cast<int>((n + kRootsPerBand - 1) / kRootsPerBand), [&](int band) {
        const size_t from = static_cast<size_t>(band) * kRootsPerBand;
        const size_t to = std::min(n, from + kRootsPerBand);
        for (size_t i = from; i < to; i += 2) {
            const double f = RandomGenerator::PolarFactor(out.pullB[i]);
            out.pullB[i] = f;
            if (i + 1 < n) {
                out.pullA[i + 1] = out.pullA[i + 1] * f;
                out.pullB[i + 1] = 1.0;
            }
        }
        for (size_t i = from; i < to; ++i)
            out.flags[i] |= edgeRoot[i];
    });
}

} // namespace

template <typename T>
std::shared_ptr<const FurLayout> FurSelectionCache<T>::Find(const FurSelectionKey& key,
                                                            const SingleChannelImage<T>& mask) const
{
    std::shared_ptr<const Entry> entry;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        entry = m_entry;
    }
    // The samples are compared outside the lock; an entry never changes.
    const Rect r = mask.Bounds();
    if (!entry || !(entry->key == key) || entry->mask.Bounds() != r)
        return nullptr;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const T* a = mask.SampleAddress(r.left, y);
        const T* b = entry->mask.SampleAddress(r.left, y);
        for (int32_t x = r.left; x < r.right; ++x, a += mask.pixelStep, b += entry->mask.pixelStep) {
            if (*a != *b)
                return nullptr;
        }
    }
    return entry->layout;
}

template <typename T>
void FurSelectionCache<T>::Keep(const FurSelectionKey& key, const SingleChannelImage<T>& mask,
                                std::shared_ptr<const FurLayout> layout)
{
    const Rect r = mask.Bounds();
    if (!layout || r.Area() > kMostPixels)
        return;
    const FurRoots& roots = layout->roots;
    const int64_t bytes =
        r.Area() * static_cast<int64_t>(sizeof(T)) +
        (layout->edges ? layout->edges->Bounds().Area() * static_cast<int64_t>(sizeof(float)) : 0) +
        static_cast<int64_t>(roots.rowStart.size() * sizeof(int32_t) + roots.x.size() * FurRoots::kBytesPerRoot);
    if (bytes > kMostBytes)
        return;
    auto entry = std::make_shared<Entry>(Entry{key, SingleChannelImage<T>(r), std::move(layout)});
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const T* from = mask.SampleAddress(r.left, y);
        T* to = entry->mask.SampleAddress(r.left, y);
        for (int32_t x = r.left; x < r.right; ++x, from += mask.pixelStep, to += entry->mask.pixelStep)
            *to = *from;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entry = std::move(entry);
}

template <typename T>
ProgressUpdateSink& AnimalFurRenderStageTask<T>::Sink() const
{
    return TaskProgressSink(*this);
}

template <typename T>
template <typename Element>
void AnimalFurRenderStageTask<T>::ShuffleStrandSeeds(Element* first, Element* last, int32_t seed)
{
    const int64_t count = last - first;
    if (count <= 1)
        return;
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(count, std::numeric_limits<int32_t>::max()));
    RandomGenerator random(seed);
    for (int32_t i = 0; i < n; ++i)
        std::swap(first[i], first[random.NextInt(n)]);
}

template <typename T>
void AnimalFurRenderStageTask<T>::CompositePattern(const Context& context, Image<T>& cell, const Image<T>& pattern,
                                                   const Rect& outputBounds)
{
    const Rect rect = Rect::Intersection(Rect::Intersection(pattern.Bounds(), cell.Bounds()), outputBounds);
    if (rect.IsEmpty())
        return;
    AbortTester& abort = TaskAbortTester(context);
    Pixel<T> top(pattern.format);
    Pixel<T> bottom(cell.format);
    const bool copyColour = context.layerTransparencyIsMask;
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        abort.ThrowIfAborted();
        top.data = pattern.PixelAddress(rect.left, y);
        bottom.data = cell.PixelAddress(rect.left, y);
        if (copyColour) {
            for (int32_t x = rect.left; x < rect.right; ++x) {
                bottom.SetColor(top);
                top.data += pattern.pixelStep;
                bottom.data += cell.pixelStep;
            }
        } else {
            for (int32_t x = rect.left; x < rect.right; ++x) {
                bottom.CompositeOver(top, bottom);
                top.data += pattern.pixelStep;
                bottom.data += cell.pixelStep;
            }
        }
    }
}

template <typename T>
Rect AnimalFurRenderStageTask<T>::InputRect(const Rect& chunk, const Rect& scaledSelectionRect,
                                            const RenderContext<T>* context)
{
    if (!context || !context->parameters)
        return chunk;
    const Settings settings = Settings::Read(*context->parameters);
    const double fullLength = AnimalFurHairLengthPixels(settings, context->referenceRect, 1.0);
    double margin = std::isfinite(fullLength) ? std::ceil(fullLength + 3.0 * fullLength) + 1.0 : 1.0;

    // What the tasks of this chunk read around their cells at the render's own
    // scale: roots within reach of the cell, and, with a coat pattern, the
    // pixels that keep the pattern's softening blur equal to a render of the
    // whole area. Without this a chunk edge closer than that shows as a seam.
    double scale = context->inverseScale;
    if (!(scale > 0.0) || !std::isfinite(scale))
        scale = 1.0;
    const double k = AnimalFurHairLengthPixels(settings, context->referenceRect, scale);
    const double width = AnimalFurStrandWidthTenths(context->referenceRect, scale) * 0.1;
    double needed = AnimalFurWorkMargin(k, width);
    if (settings.patternType != kFurPatternOriginal)
        needed += kAnimalFurPatternBlurMargin;
    margin = std::min(std::max(margin, needed), 2097152.0);

    Rect result = chunk;
    result.Inflate(static_cast<int32_t>(margin));
    if (settings.seamless && !result.IsInside(scaledSelectionRect))
        result = scaledSelectionRect;
    return result;
}

template <typename T>
void AnimalFurRenderStageTask<T>::StopRecording(StrandRenderer& renderer, FurHairEntry<T>& entry)
{
    renderer.record = nullptr;
    renderer.highlights = nullptr;
    entry.recorded = false;
    entry.tooLarge = true;
    entry.strands = {};
    entry.highlights = {};
    entry.strips = {};
}

template <typename T>
std::shared_ptr<FurHairEntry<T>> AnimalFurRenderStageTask<T>::Compacted(const FurHairEntry<T>& drawn,
                                                                        const FurRoots& roots, const Rect& layer,
                                                                        AbortTester& abort)
{
    auto entry = std::make_shared<FurHairEntry<T>>();
    entry->key = drawn.key;
    entry->recorded = true;
    entry->compact = true;
    entry->strands = drawn.strands;
    entry->strips.Reserve(drawn.strips.Bytes());
    entry->strips.Append(drawn.strips);
    entry->strips.Finish();
    // The blocks' strands composite pixels of their own block only: one
    // pass over the whole layer finds what each block's would.
    std::vector<IntPoint> origins;
    origins.reserve(entry->strands.size());
    for (const typename FurHairEntry<T>::Strand& strand : entry->strands)
        origins.emplace_back(roots.x[static_cast<size_t>(strand.root)], strand.y);
    std::vector<uint8_t> quadKept;
    entry->strips.DropHidden(origins.data(), origins.size(), layer, quadKept, &abort);
    entry->highlights.reserve(quadKept.size());
    for (size_t q = 0; q < quadKept.size() && q < drawn.highlights.size(); ++q)
        if (quadKept[q])
            entry->highlights.push_back(drawn.highlights[q]);
    entry->highlights.shrink_to_fit();
    return entry;
}

template <typename T>
template <typename ColourAt>
bool AnimalFurRenderStageTask<T>::ReplayHair(const FurHairEntry<T>& kept, const FurRoots& roots,
                                             StrandRenderer& renderer, const ColourAt& colourAt, Image<T>& hair)
{
    AbortTester& abort = this->Abort();
    ProgressUpdateSink& sink = Sink();
    // The strands' colours first: one of another alpha than the record's
    // would take other alphas, and the hair is drawn afresh.
    const PixelFormat format = WithAlpha(hair.format);
    const size_t samples = static_cast<size_t>(format.samplesPerPixel);
    std::vector<T> colours(kept.strands.size() * samples);
    Pixel<T> colour(format);
    colour.SetOpaque();
    for (size_t i = 0; i < kept.strands.size(); ++i) {
        if (i % 4096 == 0)
            abort.ThrowIfAborted();
        const typename FurHairEntry<T>::Strand& strand = kept.strands[i];
        colourAt(static_cast<size_t>(strand.root), strand.y, colour);
        if ((format.hasAlpha ? *colour.AlphaSample() : T(0)) != strand.alpha)
            return false;
        std::copy(colour.data, colour.data + samples, colours.begin() + static_cast<std::ptrdiff_t>(i * samples));
    }
    sink.SetProgress(0.6);

    // Transparent, with colours zeroed, as the strands' layer starts.
    hair.Fill(0);
    renderer.PrepareShading();
    Pixel<T> shaded(format);
    // RGB quads take the strand's colour scaled by the brightness of their
    // place and pulled toward the highlight by their share, as ShadeColour
    // makes them (without the alpha, which is the record's), in integers.
    constexpr int32_t kMax = SampleTraits<T>::kMax;
    const bool rgb = format.colorModel == ColorModelRGB && format.colorChannels == 3;
    std::vector<int32_t> scales;
    if (rgb)
        for (const typename StrandRenderer::VertexShade& place : renderer.shading)
            scales.push_back(place.brightnessScale);
    const T* const highlightColour = renderer.highlightPixel.ColorSamples();
    const int32_t colourOffset = format.FirstColorIndex();
    const T* highlight = kept.highlights.data();
    const uint8_t* at = kept.strips.Start();
    DidoraRasterize::StripReplay<T> replay(hair);
    const double total = static_cast<double>(std::max<size_t>(1, kept.strands.size()));
    for (size_t i = 0; i < kept.strands.size(); ++i) {
        if (i % 4096 == 0) {
            sink.SetProgress(0.6 + 0.4 * static_cast<double>(i) / total);
            abort.ThrowIfAborted();
        }
        const typename FurHairEntry<T>::Strand& strand = kept.strands[i];
        const T* strandColour = colours.data() + i * samples;
        const size_t firstVertex = static_cast<size_t>(strand.firstVertex);
        // 8-bit products fit an int.
        using Wide = std::conditional_t<sizeof(T) == 1, int32_t, int64_t>;
        Wide from[3] = {0, 0, 0};
        if (rgb)
            std::copy(strandColour + colourOffset, strandColour + colourOffset + 3, from);
        T* const to = shaded.ColorSamples();
        const int32_t* const scale = scales.data();
        const size_t scaleCount = scales.size();
        const auto scaleAt = [&](size_t place) {
            return static_cast<Wide>(place < scaleCount ? scale[place] : renderer.ShadeAt(place).brightnessScale);
        };
        const auto colourOf = [&](size_t vertex) {
            const size_t place = firstVertex + vertex;
            const Wide share = *highlight++;
            if (!rgb) {
                std::copy(strandColour, strandColour + samples, shaded.data);
                renderer.ShadeColour(shaded, place, share, false);
                return static_cast<const T*>(shaded.ColorSamples());
            }
            const Wide s = scaleAt(place);
            for (int32_t c = 0; c < 3; ++c) {
                const Wide v = s * from[c] / kMax;
                to[c] = static_cast<T>(v + share * (static_cast<Wide>(highlightColour[c]) - v) / kMax);
            }
            return static_cast<const T*>(to);
        };
        // The same for 8-bit RGB, in one number: x / 255 = (x + 1 + (x >> 8))
        // >> 8 for 0 <= x < 65535, the pull toward the highlight truncated
        // toward 0.
        const auto packedColourOf = [&](size_t vertex) __attribute__((always_inline))
        {
            uint32_t packed = 0;
            if constexpr (sizeof(T) == 1) {
                const uint32_t share = *highlight++;
                const uint32_t s = static_cast<uint32_t>(scaleAt(firstVertex + vertex));
                for (int32_t c = 0; c < 3; ++c) {
                    const uint32_t x = s * static_cast<uint32_t>(from[c]);
                    const int32_t v = static_cast<int32_t>((x + 1 + (x >> 8)) >> 8);
                    const int32_t d = static_cast<int32_t>(highlightColour[c]) - v;
                    const uint32_t n = share * static_cast<uint32_t>(d < 0 ? -d : d);
                    const int32_t q = static_cast<int32_t>((n + 1 + (n >> 8)) >> 8);
                    packed |= static_cast<uint32_t>(v + (d < 0 ? -q : q)) << (8 * c);
                }
            }
            return packed;
        };
        at = replay.Strip(at, IntPoint(roots.x[static_cast<size_t>(strand.root)], strand.y), colourOf, packedColourOf);
    }
    return true;
}

template <typename T>
void AnimalFurRenderStageTask<T>::Render(const Settings& settings)
{
    constexpr int32_t kMax = SampleTraits<T>::kMax;
    if (!this->context->source)
        return;
    const Context& context = *this->context;
    Image<T>& cell = this->Cell();
    const Image<T>& source = *context.source;
    AbortTester& abort = this->Abort();
    ProgressUpdateSink& sink = Sink();
    const double s = this->PixelScale();
    const Rect& reference = context.referenceRect;
    const Rect& area = context.selectionRect;
    const Rect& outputBounds = context.scaledSelectionRect;
    const bool seamless = settings.seamless;
    const int32_t patternType = settings.patternType;
    const bool hasPattern = patternType != kFurPatternOriginal;

    const double k = AnimalFurHairLengthPixels(settings, reference, s);
    const bool drawsHair = k > 0.0 && std::isfinite(k);
    // Whether this render keeps its hair in the pipeline's cache (a preview
    // small enough, not tiled): the cache's KeepsMoreOnRepeat holds for it.
    const bool keepsHair = this->KeptCache() && drawsHair && !seamless &&
                           context.scaledSelectionRect.Area() <= FurHairCache<T>::kMostPixels;
    if (this->KeptCache())
        this->KeptCache()->lastRenderKeepsHair.store(keepsHair);
    // A preview's pattern is made once over the whole source for all cells,
    // and kept whatever the hair.
    const bool wholePattern =
        hasPattern && this->KeptCache() && context.scaledSelectionRect.Area() <= FurPatternCache<T>::kMostPixels;

    // The mask, and the strands' layout made once for the render or taken
    // from the last render over the same mask whose roots lie alike.
    const std::shared_ptr<const FurSelection<T>> selection =
        this->Prepared().Get([&](const typename AnimalFurRenderStageTask<T>::Preparation::ParallelFor& parallelFor) {
            auto made = std::make_shared<FurSelection<T>>();
            made->mask = SelectionMaskForDepth(context.scaledMask, outputBounds);
            if (wholePattern)
                made->pattern =
                    WholePattern(context, settings, source, *made->mask, parallelFor, this->Prepared().Threads());
            if (!drawsHair)
                return std::shared_ptr<const FurSelection<T>>(std::move(made));
            const SingleChannelImage<T>& m = *made->mask;
            FurSelectionCache<T>* cache = this->KeptCache() ? &this->KeptCache()->selection : nullptr;
            const FurSelectionKey key{area,          reference, s, k, AnimalFurRootDensity(settings, reference, s),
                                      settings.seed, seamless};
            if (cache)
                made->layout = cache->Find(key, m);
            if (made->layout)
                return std::shared_ptr<const FurSelection<T>>(std::move(made));
            auto layout = std::make_shared<FurLayout>();
            layout->edges.reset(new SingleChannelImage<float>(m.Bounds().Inflated(1)));
            layout->edges->Fill(0.0f);
            const Rect r = m.Bounds();
            ForEachRowBand(r.top, r.bottom, parallelFor, abort, [&](int, int32_t top, int32_t bottom) {
                for (int32_t y = top; y < bottom; ++y) {
                    const T* from = m.SampleAddress(r.left, y);
                    float* to = layout->edges->SampleAddress(r.left, y);
                    for (int32_t x = r.left; x < r.right; ++x, from += m.pixelStep)
                        *to++ = static_cast<float>(static_cast<double>(*from) / kMax);
                }
            });
            KWResult result;
            GaussianBlurIIR(result, *layout->edges, 0.2 * (3.0 * k), &abort, false, nullptr, 0.0, 0.0,
                            this->Prepared().Threads());
            ThrowOnRenderStatus(result);
            LayOutRoots(settings, context, m, *layout->edges, k, s, abort, parallelFor, layout->roots);
            made->layout = std::move(layout);
            if (cache)
                cache->Keep(key, m, made->layout);
            return std::shared_ptr<const FurSelection<T>>(std::move(made));
        });
    const SingleChannelImage<T>* const mask = selection->mask.get();
    abort.ThrowIfAborted();
    sink.SetProgress(0.03);
    cell.CopyOverlapFrom(source);

    // Waves, lengths, lighting.
    const double waveSpacing =
        MultiModeValueToPixels(reference, 1.0f, AdaptiveScaleFactor(kFurWaveSpacing), settings.waveSpacing);
    const NoiseField<double> wave(DoublePoint(waveSpacing, waveSpacing), settings.waveStrength * 0.0314159256,
                                  AnimalFurSeed(settings, 0), s, seamless, IntPoint(area.Width(), area.Height()), true);
    const double widthTenths = AnimalFurStrandWidthTenths(reference, s);
    const double softnessTenths = AnimalFurStrandSoftnessTenths(reference, s);
    const double mainAngle = settings.mainDirection * 0.017453292;
    const Vector2<double> mainDirection = Vector2<double>::FromPolar(1.0, mainAngle);

    LightingModel lighting(settings.lighting);
    lighting.SetHighlightSize((lighting.inclination / 90.0 * 100.0 + lighting.highlightSize) * 0.5);
    const LightSource<double> light(lighting, cell.format);

    // Colours in the output's model, without alpha.
    const PixelFormat colourFormat = WithoutAlpha(cell.format);
    Pixel<T> black(colourFormat);
    Pixel<T> white(colourFormat);
    Pixel<T> base(colourFormat);
    SetGray(black, false);
    SetGray(white, true);
    {
        KWColor colour;
        colour.FromString(settings.baseColor);
        ConvertColorInto(colour, base);
    }

    // Work area. Of its roots only those whose strands can reach the cell
    // are drawn (the others change nothing the task keeps); with seamless
    // tiling a strand may wrap in from anywhere, so all of them.
    const double strandWidth = widthTenths * 0.1;
    Rect work = source.Bounds();
    Rect drawn = work;
    if (!seamless) {
        work = Rect::Intersection(cell.Bounds().Inflated(AnimalFurWorkMargin(k, strandWidth)), source.Bounds());
        drawn = Rect::Intersection(cell.Bounds().Inflated(AnimalFurStrandReach(k, strandWidth)), work);
    }

    // Coat pattern; from here on the colour source of the strands.
    const Image<T>* colourSource = &source;
    boost::shared_ptr<const Image<T>> pattern;
    if (hasPattern) {
        // The task reads the pattern over the cell and at the roots it draws.
        // The image reaches beyond them by the reach of its softening blur, so
        // that those values equal a render over the whole area (the margin is
        // part of the input rectangle).
        Rect patternRect = work;
        if (!seamless)
            patternRect = Rect::Intersection(drawn.Inflated(kAnimalFurPatternBlurMargin), source.Bounds());
        // The render's pattern is made over the first chunk's source: a cell
        // of another chunk whose pattern it holds finds the same values there.
        if (selection->pattern && Rect::Intersection(selection->pattern->Bounds(), patternRect) == patternRect) {
            pattern = selection->pattern;
            sink.SetProgress(0.2);
        } else {
            pattern = CellPattern(context, settings, source, *mask, patternRect);
        }
        CompositePattern(context, cell, *pattern, outputBounds);
        colourSource = pattern.get();
    }
    if (!drawsHair)
        return; // strands of no length draw nothing

    // The hair layer lies over the cell: a pixel's hair comes from the
    // strands over it in their order alone, so the parts of strands beyond
    // the cell are not drawn. The layer is made once the strands are traced
    // (tracing needs only its rectangle), after the pattern they take their
    // colours from is gone.
    const Rect layer = Rect::Intersection(cell.Bounds(), drawn);
    StrandRenderer renderer;
    renderer.Setup(nullptr, seamless, outputBounds, light, settings.stiffness, settings.shadowStrength, k, widthTenths,
                   softnessTenths, mainDirection);

    // A strand's colour: the colour source at its root, pulled toward white
    // or black (highlight roots) or the base colour by its colour pull.
    const SingleChannelImage<float>& blurred = *selection->layout->edges;
    const FurRoots& roots = selection->layout->roots;
    const double sigma = settings.speckle * 0.004; // of the colour pull
    Pixel<T> colourPixel(colourSource->format);    // a view of the colour source
    const auto colourAt = [&](size_t index, int32_t y, Pixel<T>& colour) {
        colourPixel.data = colourSource->PixelAddress(roots.x[index], y);
        colour.Assign(colourPixel);
        if (!hasPattern)
            return;
        const double colourOffset = roots.ColourOffset(index, sigma);
        if (roots.flags[index] & FurRoots::kHighlightRoot) {
            const double o = colourOffset * 0.5;
            if (o > 0.0)
                BlendToward(o, colour, white, colour);
            else
                BlendToward(-o, colour, black, colour);
        } else {
            BlendToward(std::fabs(colourOffset), colour, base, colour);
        }
    };

    // Finish: hair cut to the selection when asked, then over the cell.
    const auto finish = [&](Image<T>& hair) {
        const Rect cellRect = Rect::Intersection(cell.Bounds(), hair.Bounds());
        if (!settings.drawsOutside)
            MultiplyAlphaByMask(cellRect, hair, *mask, hair);
        CompositeOver(cellRect, hair, cell, cell);
    };

    // The hair a render of the same strands drew, drawn again in this
    // render's colours; or, the second time a setting comes (the first, for
    // a setting chosen at once), a record of it.
    FurHairCache<T>* const hairCache = keepsHair ? &this->KeptCache()->hair : nullptr;
    std::shared_ptr<FurHairEntry<T>> recording;
    if (hairCache) {
        FurHairKey key;
        key.area = cell.Bounds();
        key.place = FurRenderPlace::Of(context, cell.format);
        key.layout = selection->layout;
        key.hairLength = k;
        key.widthTenths = widthTenths;
        key.softnessTenths = softnessTenths;
        key.seed = settings.seed;
        key.mainDirection = settings.mainDirection;
        key.waveStrength = settings.waveStrength;
        key.waveSpacing = settings.waveSpacing;
        key.stiffness = settings.stiffness;
        key.edgeCover = settings.edgeCover;
        key.lighting = settings.lighting;
        key.shadowStrength = settings.shadowStrength;
        std::shared_ptr<const FurHairEntry<T>> kept = hairCache->Find(key);
        if (kept && kept->recorded) {
            if (!kept->compact && context.unseen) {
                std::shared_ptr<const FurHairEntry<T>> compact = Compacted(*kept, roots, layer, abort);
                hairCache->Keep(compact);
                kept = std::move(compact);
            }
            Image<T> hair(WithAlpha(cell.format), layer);
            if (ReplayHair(*kept, roots, renderer, colourAt, hair)) {
                colourSource = nullptr;
                pattern.reset();
                finish(hair);
                return;
            }
        }
        auto entry = std::make_shared<FurHairEntry<T>>();
        entry->key = std::move(key);
        if (!kept && !context.settled) {
            hairCache->Keep(std::move(entry)); // seen: the next render records
        } else if (!kept || !kept->tooLarge) {
            recording = std::move(entry);
            recording->recorded = true;
        }
    }

    // The roots whose strands can reach the cell, in the draw order.
    const double gradientScale = 0.57 / k;
    const int32_t edgeCover = settings.edgeCover;
    sink.SetProgress(0.3);
    struct Kept {
        int32_t rank;
        int32_t index;
        int32_t y;
    };
    LargeVector<Kept> draw;
    const Rect maskRect = mask->Bounds();
    const Rect rootRows = Rect::Intersection(maskRect, drawn);
    // A row's roots within the drawn columns (a row lists its roots by
    // column). They are counted first, so that the list is made at its size
    // at once: grown entry by entry it would be copied into fresh pages again
    // and again.
    const auto rowRoots = [&](int32_t y) {
        const size_t row = static_cast<size_t>(y - maskRect.top);
        const auto first = roots.x.begin() + roots.rowStart[row];
        const auto last = roots.x.begin() + roots.rowStart[row + 1];
        const auto from = std::lower_bound(first, last, drawn.left);
        return std::make_pair(from, std::lower_bound(from, last, drawn.right));
    };
    size_t rootCount = 0;
    for (int32_t y = rootRows.top; y < rootRows.bottom; ++y) {
        const auto r = rowRoots(y);
        rootCount += static_cast<size_t>(r.second - r.first);
    }
    draw.reserve(rootCount);
    for (int32_t y = rootRows.top; y < rootRows.bottom; ++y) {
        const auto r = rowRoots(y);
        for (auto i = r.first; i != r.second; ++i) {
            const int32_t index = static_cast<int32_t>(i - roots.x.begin());
            draw.push_back(Kept{roots.rank[static_cast<size_t>(index)], index, y});
        }
    }
    std::sort(draw.begin(), draw.end(), [](const Kept& a, const Kept& b) { return a.rank < b.rank; });
    sink.SetProgress(0.4);

    // Strands: first each one's colour, root, direction and box, in the draw
    // order (a twin right after its strand), then the hair layer in blocks
    // that stay in the caches, each block drawn from the strands whose boxes
    // meet it in that order. A pixel gets its strands in the draw order
    // whatever the blocks.
    struct Strand {
        Pixel<T> colour;
        DoublePoint root;
        Vector2<double> direction;
        Rect box;
        int32_t index; ///< of the root
    };
    LargeVector<Strand> strands;
    // Room for a twin of every edge root too.
    size_t edgeRoots = 0;
    if (!seamless)
        for (const Kept& k : draw)
            edgeRoots += (roots.flags[static_cast<size_t>(k.index)] & FurRoots::kEdgeRoot) != 0;
    strands.reserve(draw.size() + edgeRoots);
    Pixel<T> colour(WithAlpha(cell.format));
    colour.SetOpaque();
    const double count = static_cast<double>(draw.size());
    const auto keep = [&](const DoublePoint& root, const Vector2<double>& direction, int32_t index) {
        strands.push_back(Strand{colour, root, direction, Rect(), index});
    };
    for (size_t i = 0; i < draw.size(); ++i) {
        if (i % 200 == 0) {
            sink.SetProgress(0.4 + 0.2 * static_cast<double>(i) / count);
            abort.ThrowIfAborted();
        }
        const size_t index = static_cast<size_t>(draw[i].index);
        const int32_t x = roots.x[index];
        const int32_t y = draw[i].y;
        colourAt(index, y, colour);
        const DoublePoint root(x, y);
        const double angle = wave.ValueAtPoint(root) + mainAngle;
        const Vector2<double> direction(std::cos(angle), -std::sin(angle));
        keep(root, direction, draw[i].index);

        if (!seamless && (roots.flags[index] & FurRoots::kEdgeRoot)) {
            double gx, gy;
            MaskGradient(blurred, x, y, gx, gy);
            const double g = std::sqrt(gx * gx + gy * gy);
            if (g > 0.02 * gradientScale) {
                const double t = ClampDouble(g / gradientScale, 0.0, 1.0);
                const Vector2<double> out(-gx / g, -gy / g); // out of the selection
                const Vector2<double> r(0.86603 * out.x + 0.5 * out.y, -0.5 * out.x + 0.86603 * out.y);
                const double a = t * 0.01 * edgeCover;
                Vector2<double> twin(direction.x + (r.x - direction.x) * a, direction.y + (r.y - direction.y) * a);
                Normalize(twin);
                keep(root, twin, draw[i].index);
            }
        }
    }
    colourSource = nullptr;
    pattern.reset();

    // Each strand's box within the layer, its centre line traced with its
    // neighbours' in the draw order; strands whose boxes miss the layer go.
    constexpr int32_t kLanes = StrandRenderer::kTraceLanes;
    struct Lanes {
        std::vector<DoublePoint> lines[kLanes];
        IntPoint origins[kLanes];
        DoublePoint roots[kLanes];
        Vector2<double> directions[kLanes];
    };
    // Traces strands[index(j)] for j < n into `lanes`.
    const auto traceLanes = [&](Lanes& lanes, int32_t n, const auto& index) {
        for (int32_t j = 0; j < n; ++j) {
            const Strand& strand = strands[static_cast<size_t>(index(j))];
            lanes.roots[j] = strand.root;
            lanes.directions[j] = strand.direction;
        }
        renderer.TraceLines(n, lanes.roots, lanes.directions, lanes.lines, lanes.origins);
    };
    {
        Lanes lanes;
        size_t kept = 0;
        for (size_t i = 0; i < strands.size(); i += kLanes) {
            if (i % 200 == 0)
                abort.ThrowIfAborted();
            const int32_t n = static_cast<int32_t>(std::min<size_t>(kLanes, strands.size() - i));
            traceLanes(lanes, n, [&](int32_t j) { return i + static_cast<size_t>(j); });
            const auto& lines = lanes.lines;
            const auto& origins = lanes.origins;
            for (int32_t j = 0; j < n; ++j) {
                const Rect box = Rect::Intersection(renderer.Box(lines[j], origins[j]), layer);
                if (lines[j].size() >= 2 && !box.IsEmpty()) {
                    strands[kept] = strands[i + static_cast<size_t>(j)];
                    strands[kept++].box = box;
                }
            }
        }
        strands.resize(kept);
    }

    // Transparent, with colours zeroed so that no sample is left undefined.
    Image<T> hair(WithAlpha(cell.format), layer);
    hair.Fill(0);
    // Each block's strands, in the draw order: a strand goes to the blocks
    // its box meets.
    const HairBlocks blocks(layer, sizeof(T) * hair.format.samplesPerPixel);
    std::vector<size_t> blockStart(blocks.Count() + 1, 0);
    for (const Strand& strand : strands)
        blocks.ForEachMet(strand.box, [&](size_t b) { ++blockStart[b + 1]; });
    for (size_t b = 0; b < blocks.Count(); ++b)
        blockStart[b + 1] += blockStart[b];
    LargeVector<int32_t> blockStrands(blockStart.back());
    {
        std::vector<size_t> next(blockStart.begin(), blockStart.end() - 1);
        for (size_t i = 0; i < strands.size(); ++i)
            blocks.ForEachMet(strands[i].box, [&](size_t b) { blockStrands[next[b]++] = static_cast<int32_t>(i); });
    }
    const double drawCount = static_cast<double>(std::max<size_t>(1, blockStrands.size()));
    // What a record keeps of a block: its strands' strips in the order drawn
    // and, per strand, its root, row, first vertex and alpha, per quad its
    // highlight share. Each block composites its own pixels alone, so the
    // records of the blocks in turn are the record of the cell.
    struct BlockRecord {
        std::vector<typename FurHairEntry<T>::Strand> strands;
        std::vector<T> highlights;
        DidoraRasterize::StripRecord<T> strips;
        size_t Bytes() const
        {
            return strands.size() * sizeof(strands[0]) + highlights.size() * sizeof(T) + strips.Bytes();
        }
        bool tooLarge = false;
    };
    std::vector<BlockRecord> blockRecords(recording ? blocks.Count() : 0);
    const size_t mostBytes = static_cast<size_t>(FurHairCache<T>::kMostBytesPerPixel * layer.Area());
    std::atomic<size_t> drawnStrands{0};
    // Draws block b's strands in their order with `r`, and records them when
    // the cell records.
    const auto drawBlock = [&](StrandRenderer& r, Lanes& lanes, size_t b) {
        const Rect blockRect = blocks.Block(b);
        Image<T> block(hair, blockRect);
        r.target = &block;
        BlockRecord* record = recording ? &blockRecords[b] : nullptr;
        if (record) {
            // Room for what a record of its size usually takes (about 95
            // bytes per pixel, 12 of them per quad), made at once.
            record->strips.Reserve(static_cast<size_t>(blockRect.Area()) * 96);
            record->highlights.reserve(static_cast<size_t>(blockRect.Area()) * 8);
            r.record = &record->strips;
            r.highlights = &record->highlights;
        }
        for (size_t k = blockStart[b]; k < blockStart[b + 1]; k += kLanes) {
            const int32_t n = static_cast<int32_t>(std::min<size_t>(kLanes, blockStart[b + 1] - k));
            if ((k - blockStart[b]) % 200 == 0) {
                sink.SetProgress(0.6 + 0.4 * static_cast<double>(drawnStrands.load()) / drawCount);
                abort.ThrowIfAborted();
            }
            drawnStrands.fetch_add(static_cast<size_t>(n));
            traceLanes(lanes, n, [&](int32_t j) { return blockStrands[k + static_cast<size_t>(j)]; });
            for (int32_t j = 0; j < n; ++j) {
                const Strand& strand = strands[static_cast<size_t>(blockStrands[k + static_cast<size_t>(j)])];
                r.points.swap(lanes.lines[j]);
                r.origin = lanes.origins[j];
                r.Fill(strand.colour);
                r.points.swap(lanes.lines[j]);
                if (r.record) {
                    const T alpha = strand.colour.format.hasAlpha ? *strand.colour.AlphaSample() : T(0);
                    record->strands.push_back(typename FurHairEntry<T>::Strand{
                        strand.index, lanes.origins[j].y, static_cast<int32_t>(r.firstVertex), alpha});
                    if (record->Bytes() > mostBytes) {
                        // The cell's record would be larger still.
                        r.record = nullptr;
                        r.highlights = nullptr;
                        *record = BlockRecord();
                        record->tooLarge = true;
                    }
                }
            }
        }
        r.target = nullptr;
        r.record = nullptr;
        r.highlights = nullptr;
        if (!record || record->tooLarge)
            return;
        record->strips.Finish();
    };
    const int blockCount = static_cast<int>(blocks.Count());
    if (blockCount < 2) {
        Lanes lanes;
        for (int b = 0; b < blockCount; ++b)
            drawBlock(renderer, lanes, static_cast<size_t>(b));
    } else {
        // The blocks are parts of the layer apart, each drawn from its own
        // strands in their order: threads whose own cells have ended draw
        // (and record) some of this cell's blocks, to the same pixels. The
        // blocks with the most strands go first, so that the last ones taken
        // are the lightest and the cell's end waits less for a long block.
        std::vector<size_t> byWork(static_cast<size_t>(blockCount));
        std::iota(byWork.begin(), byWork.end(), size_t(0));
        std::stable_sort(byWork.begin(), byWork.end(), [&](size_t a, size_t b) {
            return blockStart[a + 1] - blockStart[a] > blockStart[b + 1] - blockStart[b];
        });
        ParallelFor(blockCount, std::min(blockCount, AvailableThreads()), [&](int i) {
            StrandRenderer r = renderer;
            Lanes lanes;
            drawBlock(r, lanes, byWork[static_cast<size_t>(i)]);
        });
    }
    renderer.target = &hair;
    if (recording) {
        size_t drawnBytes = 0;
        bool tooLarge = false;
        size_t strandCount = 0, shareCount = 0, stripBytes = 0;
        for (const BlockRecord& record : blockRecords) {
            drawnBytes += record.Bytes();
            tooLarge = tooLarge || record.tooLarge;
            strandCount += record.strands.size();
            shareCount += record.highlights.size();
            stripBytes += record.strips.Bytes();
        }
        if (tooLarge || drawnBytes > mostBytes) {
            StopRecording(renderer, *recording);
        } else {
            recording->strands.reserve(strandCount);
            recording->highlights.reserve(shareCount);
            recording->strips.Reserve(stripBytes + DidoraRasterize::StripRecord<T>::kSlack);
            for (BlockRecord& record : blockRecords) {
                recording->strands.insert(recording->strands.end(), record.strands.begin(), record.strands.end());
                recording->highlights.insert(recording->highlights.end(), record.highlights.begin(),
                                             record.highlights.end());
                recording->strips.Append(record.strips);
                record = BlockRecord();
            }
            recording->strips.Finish();
        }
        hairCache->Keep(recording);
        // Kept as drawn first: a change that stops the pass meanwhile
        // finds the record.
        if (context.unseen && recording->recorded)
            hairCache->Keep(Compacted(*recording, roots, layer, abort));
    }
    finish(hair);
}

template class FurSelectionCache<unsigned char>;
template class FurSelectionCache<unsigned short>;
template class AnimalFurRenderStageTask<unsigned char>;
template class AnimalFurRenderStageTask<unsigned short>;
template void AnimalFurRenderStageTask<unsigned char>::ShuffleStrandSeeds<int32_t>(int32_t*, int32_t*, int32_t);
template void AnimalFurRenderStageTask<unsigned short>::ShuffleStrandSeeds<int32_t>(int32_t*, int32_t*, int32_t);

} // namespace didora::animalfur
