#include "effects/WaterDrops/WaterDropsLayout.h"

#include "engines/DistanceTransformBands.h"
#include "engines/NoiseField.h"
#include "image/core/ParallelFor.h"
#include "image/core/SampleTraits.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace didora::waterdrops {

namespace {

/// Samples a row loop takes at a time where it is to become vector code.
constexpr int32_t kBlock = 64;

/// The contour level of a mask of T: half the channel maximum.
template <typename T>
float HalfLevel()
{
    return sizeof(T) == 1 ? 127.5f : 16384.0f;
}

/// Edge distances of the available area, in whole pixels, from the signed
/// distances of its transform.
template <typename T>
struct EdgeDistanceRule {
    float maximumDistance;

    static T Clamped(float v)
    {
        constexpr float kMax = static_cast<float>(SampleTraits<T>::kMax);
        return static_cast<T>(v > 0.0f ? (v < kMax ? v : kMax) : 0.0f);
    }
    /// A reached pixel.
    static T Visited(float d) { return d > 0.0f ? T(0) : Clamped(0.5f - d); }
    /// An unreached pixel inside the area (one outside it holds 0).
    T Inside() const { return Clamped(maximumDistance + 0.5f); }
};

/// The rule as a visitor of ComputeDistanceTransform writing only the pixel
/// it is given into `distances`.
template <typename T>
struct EdgeDistanceWriter : EdgeDistanceRule<T> {
    SingleChannelImage<T>* distances; ///< not owned

    void VisitPixel(int32_t x, int32_t y, float d) const { *distances->SampleAddress(x, y) = this->Visited(d); }
    void InsidePixel(int32_t x, int32_t y) const { *distances->SampleAddress(x, y) = this->Inside(); }
    void OutsidePixel(int32_t x, int32_t y) const { *distances->SampleAddress(x, y) = 0; }
};

/// The rule for one pixel, into `value`.
template <typename T>
struct EdgeDistanceOfPixel : EdgeDistanceRule<T> {
    T* value; ///< not owned

    void VisitPixel(int32_t, int32_t, float d) const { *value = this->Visited(d); }
    void InsidePixel(int32_t, int32_t) const { *value = this->Inside(); }
    void OutsidePixel(int32_t, int32_t) const { *value = 0; }
};

/// The edge distances of the available area over its rectangle, as the
/// whole transform gives them, measured where the placement asks for them:
/// pixel by pixel (a few thousand attempts ask, against tens of millions
/// of pixels in the area), or over the whole area at once where that costs
/// less: where the distances run deeper than the pixel measure pays for,
/// where the transform is shallow and cheap anyway, where pools leave
/// little room, or once the pixels measured have taken a good part of the
/// work the whole area would.
template <typename T>
class EdgeDistances {
public:
    /// Pixel by pixel only for a maximum distance of at least this ...
    static constexpr float kShallowest = 32.0f;
    /// ... and where no pixel can hold more than this: on 8-bit maps always
    /// (larger drops then fail without a measure), on 16-bit maps up to
    /// this maximum distance (beyond it, many more attempts would ask).
    static constexpr int32_t kDeepest = 256;
    /// Pixels measured together on the threads, per thread.
    static constexpr size_t kPixelsPerThread = 4;
    /// Pixel by pixel only where at least this share of the area lies near
    /// the contour (the whole transform's work; far from the contour, as
    /// without pools, it is cheap) ...
    static constexpr double kNearest = 0.5;
    /// ... where at least this share of the area is room (most attempts
    /// elsewhere ask about pixels deep in pools, far from the room's edge) ...
    static constexpr double kLeastRoom = 0.5;
    /// ... and until the pixels measured have run regions of this many
    /// times the near area: a region's pixel costs about a quarter of a
    /// near pixel of the whole transform, so the pixels then have cost
    /// about a third of it, and the whole area is measured after all.
    static constexpr double kBudget = 1.5;

    EdgeDistances(const SingleChannelImage<T>& available, float maximumDistance, AbortTester& abort, int threads)
        : m_available(available), m_area(available.Bounds()), m_rule{maximumDistance}, m_abort(abort),
          m_threads(std::max(1, threads)), m_most(m_rule.Inside())
    {
        if (!(maximumDistance >= kShallowest) || static_cast<int32_t>(m_most) > kDeepest || RoomShare() < kLeastRoom)
            return;
        m_look =
            DistanceTransformParts<T, float>::LookAt(Samples(), maximumDistance, m_area, HalfLevel<T>(), m_threads);
        AddParts(1);
        const double near = m_parts[0]->NearShare();
        if (near >= kNearest) {
            m_byPixel = true;
            m_budget = static_cast<int64_t>(kBudget * near * static_cast<double>(m_area.Area()));
        }
    }

    /// The most any pixel holds (the distances lie within the maximum).
    T Most() const { return m_most; }

    /// Measures the whole area now, unless pixel by pixel is the cheaper way.
    void MeasureAreaUnlessByPixel(ProgressUpdateSink* progress)
    {
        if (!m_byPixel)
            MeasureArea(progress);
    }

    /// Whether pixel (x, y) of the area lies below the contour level: no
    /// room, where every transform gives 0. Such a pixel is no corner of a
    /// contour cell above the level, so whatever reaches it carries its side
    /// (seeding gives every corner its own side, and a node passes its side
    /// on only to its neighbours, which share it where no contour runs
    /// between); reached, its distance is not negative, and unreached it is
    /// outside: 0 either way, without a measure.
    bool OutsideRoom(int32_t x, int32_t y) const
    {
        return static_cast<float>(*m_available.SampleAddress(x, y)) < HalfLevel<T>();
    }

    /// The edge distance of pixel (x, y) of the area. Measuring it, also
    /// measures the pixels `ahead(list, most)` appends to a list (at most
    /// `most`): those the next attempts will likely ask for.
    template <class Ahead>
    T At(int32_t x, int32_t y, Ahead&& ahead)
    {
        if (m_whole)
            return m_whole->GetValue(IntPoint(x, y));
        if (OutsideRoom(x, y))
            return 0;
        const auto known = m_known.find(Key(x, y));
        if (known != m_known.end())
            return known->second;
        if (m_worked > m_budget) {
            MeasureArea(nullptr);
            return m_whole->GetValue(IntPoint(x, y));
        }
        std::vector<IntPoint> pixels{IntPoint(x, y)};
        ahead(pixels, static_cast<size_t>(m_threads) * kPixelsPerThread);
        Measure(pixels);
        return m_known.at(Key(x, y));
    }

private:
    int64_t Key(int32_t x, int32_t y) const
    {
        return (static_cast<int64_t>(y) - m_area.top) * m_area.Width() + (static_cast<int64_t>(x) - m_area.left);
    }

    distance_bands::MaskSamples<T> Samples() const
    {
        return distance_bands::SamplesOf(m_available, m_available.Bounds());
    }

    /// The share of the area's pixels at or above the contour level.
    double RoomShare() const
    {
        const T level = static_cast<T>(std::ceil(HalfLevel<T>()));
        std::atomic<int64_t> room{0};
        ParallelForRows(m_area.top, m_area.bottom, m_threads, [&](int32_t y) {
            const T* row = m_available.SampleAddress(m_area.left, y);
            int64_t n = 0;
            if (m_available.pixelStep == 1) {
                // Counted in blocks of a fixed length (vector code), in 32 bits,
                // which hold a whole row's count.
                const int32_t width = m_area.Width();
                uint32_t count = 0;
                int32_t i = 0;
                for (; i + kBlock <= width; i += kBlock)
                    for (int32_t k = 0; k < kBlock; ++k)
                        count += row[i + k] >= level;
                for (; i < width; ++i)
                    count += row[i] >= level;
                n = count;
            } else {
                for (int32_t i = 0; i < m_area.Width(); ++i, row += m_available.pixelStep)
                    n += *row >= level;
            }
            room.fetch_add(n, std::memory_order_relaxed);
        });
        return static_cast<double>(room.load()) / static_cast<double>(std::max<int64_t>(1, m_area.Area()));
    }

    /// Work arrays for `count` threads.
    void AddParts(int count)
    {
        while (m_parts.size() < static_cast<size_t>(count))
            m_parts.push_back(std::make_unique<DistanceTransformParts<T, float>>(Samples(), m_rule.maximumDistance,
                                                                                 m_area, HalfLevel<T>(), m_look));
    }

    void MeasureArea(ProgressUpdateSink* progress)
    {
        // The pixel measures' arrays go back to the engine for the tiles.
        m_parts.clear();
        m_whole = std::make_unique<SingleChannelImage<T>>(m_area);
        EdgeDistanceWriter<T> writer;
        writer.maximumDistance = m_rule.maximumDistance;
        writer.distances = m_whole.get();
        ComputeDistanceTransform(m_available, m_rule.maximumDistance, m_area, HalfLevel<T>(), m_abort, progress,
                                 m_threads, writer);
    }

    /// The pixels not measured yet among `pixels`, on the threads.
    void Measure(std::vector<IntPoint>& pixels)
    {
        std::vector<IntPoint> wanted;
        for (const IntPoint& p : pixels) {
            if (m_known.count(Key(p.x, p.y)) == 0 && std::find(wanted.begin(), wanted.end(), p) == wanted.end())
                wanted.push_back(p);
        }
        AddParts(1);
        // The longest measures first: a batch then ends about when its
        // threads' shares of the work do, not with one long measure begun last.
        std::vector<std::pair<int64_t, IntPoint>> byWork;
        byWork.reserve(wanted.size());
        for (const IntPoint& p : wanted)
            byWork.emplace_back(m_parts[0]->VisitEstimate(Rect(p.x, p.y, p.x + 1, p.y + 1)), p);
        std::stable_sort(byWork.begin(), byWork.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (size_t i = 0; i < wanted.size(); ++i)
            wanted[i] = byWork[i].second;
        std::vector<T> values(wanted.size());
        std::vector<int64_t> worked(wanted.size());
        const int workers = static_cast<int>(std::min<size_t>(static_cast<size_t>(m_threads), wanted.size()));
        AddParts(workers);
        std::atomic<size_t> next{0};
        ParallelFor(workers, workers, [&](int w) {
            DistanceTransformParts<T, float>& parts = *m_parts[static_cast<size_t>(w)];
            for (size_t i = next.fetch_add(1); i < wanted.size(); i = next.fetch_add(1)) {
                EdgeDistanceOfPixel<T> visitor;
                visitor.maximumDistance = m_rule.maximumDistance;
                visitor.value = &values[i];
                const IntPoint& p = wanted[i];
                worked[i] = parts.Visit(Rect(p.x, p.y, p.x + 1, p.y + 1), m_abort, visitor);
            }
        });
        for (size_t i = 0; i < wanted.size(); ++i) {
            m_known.emplace(Key(wanted[i].x, wanted[i].y), values[i]);
            m_worked += worked[i];
        }
    }

    const SingleChannelImage<T>& m_available;
    Rect m_area;
    EdgeDistanceRule<T> m_rule;
    AbortTester& m_abort;
    int m_threads;
    T m_most;
    bool m_byPixel = false;
    int64_t m_worked = 0; ///< the regions the pixel measures ran, added up
    int64_t m_budget = 0; ///< the most m_worked may reach
    std::unique_ptr<SingleChannelImage<T>> m_whole;
    std::unordered_map<int64_t, T> m_known;
    std::shared_ptr<const typename DistanceTransformParts<T, float>::Look> m_look;
    std::vector<std::unique_ptr<DistanceTransformParts<T, float>>> m_parts;
};

/// The drops placed so far, found by position: each drop is listed in every
/// cell its bounding square (centre +- radius, one pixel wider for rounding)
/// meets, so the drops that can lie closer than 1 + r + their radius to a
/// point are among those listed in the cells its square of half side 1 + r
/// (one pixel wider) meets. Gives exactly the answers of a test against every
/// drop, in far less time once many drops are placed. A cell's list is a
/// chain through one array, newest first: the grid is made anew for every
/// layout, and most of its cells stay empty.
class DropGrid {
public:
    explicit DropGrid(const Rect& area) : m_area(area)
    {
        m_columns = std::max<int64_t>(1, (static_cast<int64_t>(area.Width()) + kCell - 1) / kCell);
        m_rows = std::max<int64_t>(1, (static_cast<int64_t>(area.Height()) + kCell - 1) / kCell);
        m_newest.assign(static_cast<size_t>(m_columns * m_rows), kNone);
    }

    void Add(const WaterDrop& drop, int32_t index)
    {
        const Cells c = CellsAround(drop.x, drop.y, static_cast<double>(drop.radius) / 65536.0 + 1.0);
        for (int64_t row = c.top; row <= c.bottom; ++row) {
            for (int64_t column = c.left; column <= c.right; ++column) {
                int64_t& newest = m_newest[static_cast<size_t>(row * m_columns + column)];
                m_entries.push_back(Entry{index, newest});
                newest = static_cast<int64_t>(m_entries.size() - 1);
            }
        }
    }

    /// True when a drop lies closer than 1 + r + its radius to (x, y) (the
    /// distance between the centres in single precision).
    bool Crowded(int32_t x, int32_t y, float r, const std::vector<WaterDrop>& drops) const
    {
        const Cells c = CellsAround(x, y, 1.0 + static_cast<double>(r) + 1.0);
        for (int64_t row = c.top; row <= c.bottom; ++row) {
            for (int64_t column = c.left; column <= c.right; ++column) {
                for (int64_t e = m_newest[static_cast<size_t>(row * m_columns + column)]; e != kNone;
                     e = m_entries[static_cast<size_t>(e)].older) {
                    const WaterDrop& q = drops[static_cast<size_t>(m_entries[static_cast<size_t>(e)].drop)];
                    const float dx = static_cast<float>(x - q.x);
                    const float dy = static_cast<float>(y - q.y);
                    if (std::sqrt(dx * dx + dy * dy) < 1.0f + r + static_cast<float>(q.radius) / 65536.0f)
                        return true;
                }
            }
        }
        return false;
    }

private:
    static constexpr int64_t kCell = 16;
    static constexpr int64_t kNone = -1;

    /// A drop listed in a cell, and the entry listed there before it.
    struct Entry {
        int32_t drop;
        int64_t older;
    };

    /// Inclusive cell columns and rows.
    struct Cells {
        int64_t left, top, right, bottom;
    };

    /// The cells the square of half side `reach` around (x, y) meets.
    Cells CellsAround(int32_t x, int32_t y, double reach) const
    {
        return Cells{
            CellOf(std::floor(x - reach) - m_area.left, m_columns), CellOf(std::floor(y - reach) - m_area.top, m_rows),
            CellOf(std::ceil(x + reach) - m_area.left, m_columns), CellOf(std::ceil(y + reach) - m_area.top, m_rows)};
    }
    static int64_t CellOf(double offset, int64_t count)
    {
        const double c = std::floor(offset / static_cast<double>(kCell));
        return static_cast<int64_t>(std::max(0.0, std::min(static_cast<double>(count - 1), c)));
    }

    Rect m_area;
    int64_t m_columns = 1;
    int64_t m_rows = 1;
    /// Per cell, the entry of the drop listed last (kNone: none).
    std::vector<int64_t> m_newest;
    std::vector<Entry> m_entries;
};

} // namespace

template <typename T>
void BuildClumpMap(SingleChannelImage<T>& water, int32_t coverage, int32_t clumping, int32_t seed, float dropSize,
                   AbortTester& abort, int threads)
{
    const double w = 1.0 - 0.0002 * coverage * clumping;
    // The noise never exceeds 1: no pixel would pass.
    if (!(w < 1.0))
        return;
    const double band = (1.0 - w) * 0.1;
    const NoiseField<double> noise(DoublePoint(dropSize, dropSize), 1.0, seed, 1.0, false, IntPoint(0, 0), true);
    constexpr double kMax = SampleTraits<T>::kMax;
    const Rect r = water.Bounds();
    // The noise a run of pixels at a time (ValuesAlongRow: the same values),
    // only where the lattice corners let it pass w: elsewhere the map is
    // left as it is anyway.
    constexpr int32_t kRun = 256;
    // Spans of an eighth of a cell: bounds close enough to leave out most
    // of the dry pixels, few enough to cost little beside the noise.
    const float eighth = dropSize / 8.0f;
    const int32_t boundSpan = eighth >= 16.0f ? (eighth <= 256.0f ? static_cast<int32_t>(eighth) : 256) : 16;
    ParallelForRows(r.top, r.bottom, threads, [&](int32_t y) {
        abort.ThrowIfAborted();
        double values[kRun];
        thread_local std::vector<std::pair<int32_t, int32_t>> runs;
        runs.clear();
        noise.RunsAboveAlongRow(r.left, y, r.Width(), w, boundSpan, runs);
        for (const auto& [first, count] : runs) {
            T* out = water.SampleAddress(first, y);
            for (int32_t done = 0; done < count; done += kRun) {
                const int32_t n = std::min(kRun, count - done);
                noise.ValuesAlongRow(first + done, y, n, values);
                for (int32_t i = 0; i < n; ++i, ++out) {
                    if (values[i] > w) {
                        const double v = (values[i] - w) / band;
                        *out = static_cast<T>((v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0) * kMax);
                    }
                }
            }
        }
    });
}

template <typename T>
double MakeAvailableArea(const SingleChannelImage<T>& water, const SingleChannelImage<T>* fullMask,
                         const Rect& selected, SingleChannelImage<T>& available, AbortTester& abort, int threads)
{
    using Acc = typename SampleTraits<T>::Accum;
    constexpr Acc kMax = SampleTraits<T>::kMax;
    const Rect r = available.Bounds();
    const Rect masked = Rect::Intersection(r, fullMask ? fullMask->Bounds() : selected);
    // Outside the masked part m is 0, and so is the room. Within it the map
    // is read straight from its rows where it covers the rectangle (as it
    // does when `available` was made over its bounds).
    const bool waterCovers = r.IsInside(water.Bounds());
    const auto fill = [&](auto withMask) {
        ParallelForRows(r.top, r.bottom, threads, [&](int32_t y) {
            abort.ThrowIfAborted();
            T* out = available.SampleAddress(r.left, y);
            if (y < masked.top || y >= masked.bottom || masked.IsEmpty()) {
                std::fill(out, out + r.Width(), T(0));
                return;
            }
            std::fill(out, out + (masked.left - r.left), T(0));
            std::fill(out + (masked.right - r.left), out + r.Width(), T(0));
            out += masked.left - r.left;
            const T* wetRow = waterCovers ? water.SampleAddress(masked.left, y) : nullptr;
            if (!decltype(withMask)::value && wetRow && water.pixelStep == 1) {
                // m = max: the room is what the water leaves, (max - wet) max / max
                // (blocks of a fixed length, which the compiler makes vector code of).
                const int32_t width = masked.Width();
                int32_t i = 0;
                for (; i + kBlock <= width; i += kBlock)
                    for (int32_t k = 0; k < kBlock; ++k)
                        out[i + k] = static_cast<T>(kMax - static_cast<Acc>(wetRow[i + k]));
                for (; i < width; ++i)
                    out[i] = static_cast<T>(kMax - static_cast<Acc>(wetRow[i]));
                return;
            }
            for (int32_t x = masked.left; x < masked.right; ++x, ++out) {
                const Acc m = decltype(withMask)::value ? *fullMask->SampleAddress(x, y) : kMax;
                const Acc wet = wetRow ? wetRow[static_cast<ptrdiff_t>(x - masked.left) * water.pixelStep]
                                       : water.GetValue(IntPoint(x, y));
                *out = static_cast<T>((kMax - wet) * m / kMax);
            }
        });
    };
    if (!fullMask) {
        fill(std::false_type());
        // Every selected pixel adds max / max = 1: the running sum is exact.
        return static_cast<double>(masked.Area());
    }
    fill(std::true_type());
    // One running sum in row order (pixels outside the mask add nothing), so
    // the target area does not depend on how the rows were shared out.
    double sum = 0.0;
    for (int32_t y = masked.top; y < masked.bottom; ++y) {
        const T* m = fullMask->SampleAddress(masked.left, y);
        for (int32_t x = masked.left; x < masked.right; ++x, m += fullMask->pixelStep)
            sum += static_cast<double>(*m) / static_cast<double>(kMax);
    }
    return sum;
}

double DropTargetArea(int32_t coverage, int32_t clumping, double selectedArea)
{
    return (coverage * 0.01 - clumping * 0.01 * coverage * 0.01) * selectedArea;
}

template <typename T>
void PlaceDrops(const SingleChannelImage<T>& available, const Rect& effectRect, float dropSize,
                RandomGenerator& generator, double targetArea, std::vector<WaterDrop>& drops, AbortTester& abort,
                ProgressUpdateSink* progress, double from, double to, int threads)
{
    if (!(targetArea >= 1.0))
        return;
    const double mid = from + (to - from) * 0.5;
    const Rect area = available.Bounds();
    float r = static_cast<float>(std::min(effectRect.Width(), effectRect.Height())) * 0.5f;
    r = std::min(r, dropSize * 0.5f);

    // Edge distances, measured for the starting radius: drops of a smaller
    // radius are placed against the same whole-pixel distances.
    EdgeDistances<T> edges(available, 1.0f + r, abort, threads);
    {
        ProgressRange measuring(progress, from, mid);
        edges.MeasureAreaUnlessByPixel(&measuring);
    }
    const float most = static_cast<float>(edges.Most());

    DropGrid grid(area);
    float placed = 0.0f;
    for (;;) {
        abort.ThrowIfAborted();
        if (progress)
            progress->SetProgress(mid + (to - mid) * static_cast<double>(placed) / targetArea);
        bool done = false;
        for (int32_t attempt = 0; attempt < kPlacementAttempts; ++attempt) {
            const int32_t x = generator.NextIntInRange(area.left, area.right);
            const int32_t y = generator.NextIntInRange(area.top, area.bottom);
            // An attempt fails on either test, so the cheap ones go first:
            // no pixel's edge distance passes where even the most a pixel can
            // hold falls short, and the crowding needs no distance.
            if (most < 1.0f + r || grid.Crowded(x, y, r, drops))
                continue;
            // The next attempts' pixels that would be measured now.
            const auto ahead = [&](std::vector<IntPoint>& pixels, size_t count) {
                RandomGenerator next = generator;
                for (size_t draws = 0; draws < 4 * count && pixels.size() < count; ++draws) {
                    const int32_t ax = next.NextIntInRange(area.left, area.right);
                    const int32_t ay = next.NextIntInRange(area.top, area.bottom);
                    if (!grid.Crowded(ax, ay, r, drops) && !edges.OutsideRoom(ax, ay))
                        pixels.push_back(IntPoint(ax, ay));
                }
            };
            if (static_cast<float>(edges.At(x, y, ahead)) < 1.0f + r)
                continue;
            // Radii below 32768 pixels: the edge distances hold no more.
            const double radius = std::floor(static_cast<double>(r) * 65536.0 + 0.5);
            WaterDrop drop{x, y, static_cast<int32_t>(std::min(radius, 2147483647.0))};
            drops.push_back(drop);
            grid.Add(drop, static_cast<int32_t>(drops.size() - 1));
            placed += 3.1415927f * r * r;
            done = true;
            break;
        }
        if (!done)
            r *= 0.9f;
        if (!(r >= kSmallestDropRadius) || static_cast<double>(placed) >= kTargetShare * targetArea)
            break;
    }
}

template <typename T>
void StampDrops(SingleChannelImage<T>& water, const std::vector<WaterDrop>& drops, AbortTester& abort,
                ProgressUpdateSink* progress, double from, double to, int threads)
{
    constexpr double kMax = SampleTraits<T>::kMax;
    const Rect bounds = water.Bounds();
    const size_t count = drops.size();
    if (count == 0 || bounds.IsEmpty())
        return;
    if (progress)
        progress->SetProgress(from);
    // Every band of rows stamps the drops in order, each over its rows of
    // the drop's box: every pixel sees the drops that reach it in the order
    // given, whichever band it lies in.
    const int64_t height = bounds.Height();
    const int bands =
        static_cast<int>(std::max<int64_t>(1, std::min<int64_t>(int64_t(std::max(1, threads)) * 4, height)));
    std::atomic<int> done{0};
    const std::thread::id caller = std::this_thread::get_id();
    ParallelFor(bands, threads, [&](int part) {
        const int32_t top = static_cast<int32_t>(bounds.top + height * part / bands);
        const int32_t bottom = static_cast<int32_t>(bounds.top + height * (part + 1) / bands);
        for (size_t i = 0; i < count; ++i) {
            if (i % 1024 == 0)
                abort.ThrowIfAborted();
            const WaterDrop& d = drops[i];
            const double L = static_cast<double>(d.radius) / 65536.0;
            const Rect box(static_cast<int32_t>(std::floor(d.x - L)), static_cast<int32_t>(std::floor(d.y - L)),
                           static_cast<int32_t>(std::ceil(d.x + L)), static_cast<int32_t>(std::ceil(d.y + L)));
            if (box.bottom <= top || box.top >= bottom)
                continue;
            const double cx = (box.left + box.right - 1) * 0.5;
            const double cy = (box.top + box.bottom - 1) * 0.5;
            const Rect r = Rect::Intersection(box, Rect(bounds.left, top, bounds.right, bottom));
            for (int32_t y = r.top; y < r.bottom; ++y) {
                T* out = water.SampleAddress(r.left, y);
                for (int32_t x = r.left; x < r.right; ++x, ++out) {
                    const double e = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
                    if (e <= L) {
                        const double v = L - e;
                        *out = static_cast<T>((v < 1.0 ? v : 1.0) * kMax);
                    }
                }
            }
        }
        const int finished = done.fetch_add(1) + 1;
        if (progress && std::this_thread::get_id() == caller)
            progress->SetProgress(from + (to - from) * static_cast<double>(finished) / bands);
    });
    if (progress)
        progress->SetProgress(to);
}

template void BuildClumpMap<unsigned char>(SingleChannelImage<unsigned char>&, int32_t, int32_t, int32_t, float,
                                           AbortTester&, int);
template void BuildClumpMap<unsigned short>(SingleChannelImage<unsigned short>&, int32_t, int32_t, int32_t, float,
                                            AbortTester&, int);
template double MakeAvailableArea<unsigned char>(const SingleChannelImage<unsigned char>&,
                                                 const SingleChannelImage<unsigned char>*, const Rect&,
                                                 SingleChannelImage<unsigned char>&, AbortTester&, int);
template double MakeAvailableArea<unsigned short>(const SingleChannelImage<unsigned short>&,
                                                  const SingleChannelImage<unsigned short>*, const Rect&,
                                                  SingleChannelImage<unsigned short>&, AbortTester&, int);
template void PlaceDrops<unsigned char>(const SingleChannelImage<unsigned char>&, const Rect&, float, RandomGenerator&,
                                        double, std::vector<WaterDrop>&, AbortTester&, ProgressUpdateSink*, double,
                                        double, int);
template void PlaceDrops<unsigned short>(const SingleChannelImage<unsigned short>&, const Rect&, float,
                                         RandomGenerator&, double, std::vector<WaterDrop>&, AbortTester&,
                                         ProgressUpdateSink*, double, double, int);
template void StampDrops<unsigned char>(SingleChannelImage<unsigned char>&, const std::vector<WaterDrop>&, AbortTester&,
                                        ProgressUpdateSink*, double, double, int);
template void StampDrops<unsigned short>(SingleChannelImage<unsigned short>&, const std::vector<WaterDrop>&,
                                         AbortTester&, ProgressUpdateSink*, double, double, int);

} // namespace didora::waterdrops
