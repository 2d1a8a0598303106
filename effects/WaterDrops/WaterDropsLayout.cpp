#include "effects/WaterDrops/WaterDropsLayout.h"

#include "engines/DistanceTransformBands.h"
#include "engines/NoiseField.h"
#include "image/core/ParallelFor.h"
#include "image/core/SampleTraits.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <type_traits>

namespace didora::waterdrops {

namespace {

/// The contour level of a mask of T: half the channel maximum.
template <typename T>
float HalfLevel()
{
    return sizeof(T) == 1 ? 127.5f : 16384.0f;
}

/// Edge distances of the available area, in whole pixels: a visitor of
/// ComputeDistanceTransform writing only the pixel it is given.
template <typename T>
struct EdgeDistanceRule {
    SingleChannelImage<T>* distances; ///< not owned
    float maximumDistance;

    void Write(int32_t x, int32_t y, float v) const
    {
        constexpr float kMax = static_cast<float>(SampleTraits<T>::kMax);
        *distances->SampleAddress(x, y) = static_cast<T>(v > 0.0f ? (v < kMax ? v : kMax) : 0.0f);
    }
    void VisitPixel(int32_t x, int32_t y, float d) const
    {
        if (d > 0.0f)
            OutsidePixel(x, y);
        else
            Write(x, y, 0.5f - d);
    }
    void InsidePixel(int32_t x, int32_t y) const { Write(x, y, maximumDistance + 0.5f); }
    void OutsidePixel(int32_t x, int32_t y) const { *distances->SampleAddress(x, y) = 0; }
};

/// The drops placed so far, found by position: each drop is listed in every
/// cell its bounding square (centre +- radius, one pixel wider for rounding)
/// meets, so the drops that can lie closer than 1 + r + their radius to a
/// point are among those listed in the cells its square of half side 1 + r
/// (one pixel wider) meets. Gives exactly the answers of a test against every
/// drop, in far less time once many drops are placed.
class DropGrid {
public:
    explicit DropGrid(const Rect& area) : m_area(area)
    {
        m_columns = std::max<int64_t>(1, (static_cast<int64_t>(area.Width()) + kCell - 1) / kCell);
        m_rows = std::max<int64_t>(1, (static_cast<int64_t>(area.Height()) + kCell - 1) / kCell);
        m_cells.resize(static_cast<size_t>(m_columns * m_rows));
    }

    void Add(const WaterDrop& drop, int32_t index)
    {
        const Cells c = CellsAround(drop.x, drop.y, static_cast<double>(drop.radius) / 65536.0 + 1.0);
        for (int64_t row = c.top; row <= c.bottom; ++row)
            for (int64_t column = c.left; column <= c.right; ++column)
                m_cells[static_cast<size_t>(row * m_columns + column)].push_back(index);
    }

    /// True when a drop lies closer than 1 + r + its radius to (x, y) (the
    /// distance between the centres in single precision).
    bool Crowded(int32_t x, int32_t y, float r, const std::vector<WaterDrop>& drops) const
    {
        const Cells c = CellsAround(x, y, 1.0 + static_cast<double>(r) + 1.0);
        for (int64_t row = c.top; row <= c.bottom; ++row) {
            for (int64_t column = c.left; column <= c.right; ++column) {
                for (int32_t i : m_cells[static_cast<size_t>(row * m_columns + column)]) {
                    const WaterDrop& q = drops[static_cast<size_t>(i)];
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
    std::vector<std::vector<int32_t>> m_cells;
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
    // The noise a run of pixels at a time (ValuesAlongRow: the same values).
    constexpr int32_t kRun = 256;
    ParallelForRows(r.top, r.bottom, threads, [&](int32_t y) {
        abort.ThrowIfAborted();
        double values[kRun];
        T* out = water.SampleAddress(r.left, y);
        for (int32_t x0 = r.left; x0 < r.right; x0 += kRun) {
            const int32_t n = static_cast<int32_t>(std::min<int64_t>(kRun, static_cast<int64_t>(r.right) - x0));
            noise.ValuesAlongRow(x0, y, n, values);
            for (int32_t i = 0; i < n; ++i, ++out) {
                if (values[i] > w) {
                    const double v = (values[i] - w) / band;
                    *out = static_cast<T>((v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0) * kMax);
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

    // Edge distances, measured once for the starting radius: drops of a
    // smaller radius are placed against the same whole-pixel distances.
    SingleChannelImage<T> edge(area);
    {
        const float maximumDistance = 1.0f + r;
        EdgeDistanceRule<T> rule{&edge, maximumDistance};
        ProgressRange measuring(progress, from, mid);
        ComputeDistanceTransform(available, maximumDistance, area, HalfLevel<T>(), abort, &measuring, threads, rule);
    }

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
            if (static_cast<float>(edge.GetValue(IntPoint(x, y))) < 1.0f + r)
                continue;
            if (grid.Crowded(x, y, r, drops))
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
