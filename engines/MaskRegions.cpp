/*
 * Finds the upper or lower edges of the shapes in a mask, groups the edge pixels into connected
 * regions and reduces each region to profiles that hold a position per column. FindEdgeRegions and
 * FindRegionsInPerspective both smooth a working copy, pass it to LabelRegions, sort the regions,
 * build and smooth the profiles, divide the results by the scale and release the points.
 * LabelRegions fills regions and count, and a count of 0 ends either method early with status 0.
 * EdgeOffset needs just the bounds and the row profile, so it works after the points are gone.
 */
#include "engines/MaskRegions.h"

#include "effects/framework/core/RenderStatus.h"
#include "engines/BoxFilter.h"
#include "engines/ContourIterator.h"
#include "engines/GaussianBlurIIR.h"
#include "engines/LabelEquivalences.h"
#include "engines/ProvisionalLabelling.h"
#include "engines/SaturatedRect.h"
#include "image/core/ParallelFor.h"
#include "image/core/TransformSingleChannelImage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <utility>

namespace didora {

namespace {

// The sorts are stable, so regions that tie keep the order LabelRegions numbered them in, and an
// unknown order leaves that numbering as it is. The orders by point count need the points, so
// sorting must come before ReleasePoints.
void SortRegions(std::vector<MaskRegion>& regions, int order)
{
    switch (order) {
    case MaskRegions::ByTopAscending:
        std::stable_sort(regions.begin(), regions.end(),
                         [](const MaskRegion& a, const MaskRegion& b) { return a.bounds.top < b.bounds.top; });
        break;
    case MaskRegions::ByBottomDescending:
        std::stable_sort(regions.begin(), regions.end(),
                         [](const MaskRegion& a, const MaskRegion& b) { return a.bounds.bottom > b.bounds.bottom; });
        break;
    case MaskRegions::ByPointCountDescending:
        std::stable_sort(regions.begin(), regions.end(),
                         [](const MaskRegion& a, const MaskRegion& b) { return a.points.size() > b.points.size(); });
        break;
    case MaskRegions::ByPointCountAscending:
        std::stable_sort(regions.begin(), regions.end(),
                         [](const MaskRegion& a, const MaskRegion& b) { return a.points.size() < b.points.size(); });
        break;
    default:
        break;
    }
}

// Profile of the divided width: entry k = old entry floor(k * s + 0.5)
// (clamped into the old profile) divided by s.
void ResampleProfile(std::vector<float>& profile, int32_t newWidth, double s)
{
    std::vector<float> resampled(static_cast<size_t>(std::max<int32_t>(newWidth, 0)));
    const double last = static_cast<double>(profile.size()) - 1.0;
    for (size_t k = 0; k < resampled.size(); ++k) {
        if (profile.empty()) {
            resampled[k] = static_cast<float>(static_cast<double>(MaskRegions::kNoSample) / s);
            continue;
        }
        // With s = 1.5, entries 0, 1, 2 and 3 take old entries 0, 2, 3 and 5. The clamp below
        // matters at the right end, where the outward-rounded width can ask for a column past the
        // old profile.
        double i = std::floor(static_cast<double>(k) * s + 0.5);
        if (!(i >= 0.0))
            i = 0.0;
        if (i > last)
            i = last;
        // The values are rows or columns of the full-size image, so they shrink along with the
        // index. An entry of kNoSample is divided as well, so tests against kNoSample, such as
        // those in SmoothProfile, belong before this step.
        resampled[k] = static_cast<float>(static_cast<double>(profile[static_cast<size_t>(i)]) / s);
    }
    profile.swap(resampled);
}

// Column offset of (x, y) from the region's middle column under its
// perspective: points move toward the middle in proportion to their height
// above the region's bottom.
double PerspectiveOffset(const MaskRegion& region, double x, double y)
{
    // Reads the region's bounds and depth, so both must be set, and in the same scale, before a
    // call. With columns 0 to 100 the middle w is 50; at depth 100, a point at x = 100 that lies
    // 100 rows above the bottom gives 50 x 100 / 200 = 25, half its plain offset.
    const double n = static_cast<double>(region.bounds.right) - region.bounds.left;
    const double w = (n - 1.0) / 2.0;
    const double d = region.depth;
    return (x - region.bounds.left - w) * d / ((region.bounds.bottom - y) + d);
}

void SetExtent(MaskRegion& region)
{
    // Mapped ends of -20 and 30 give centre 5 and half extent 25. Taking the larger side keeps
    // both ends covered when the midpoint is rounded.
    region.centre = (region.mappedLeft + region.mappedRight) / 2.0;
    region.halfExtent = std::max(region.mappedRight - region.centre, region.centre - region.mappedLeft);
}

void ReleasePoints(std::vector<MaskRegion>& regions)
{
    // Swapping with an empty vector gives the memory back, whereas clear() would keep the
    // capacity.
    for (MaskRegion& region : regions)
        std::vector<IntPoint>().swap(region.points);
}

} // namespace

// Leaves transform, depthScale and workBounds as they are.
void MaskRegions::Clear()
{
    regions.clear();
    count = 0;
    filled = false;
}

// Works in four stages: mark edge pixels along the threshold contour, give connected marks
// provisional labels, map those labels to region indices, and collect each region's points and
// bounds. The label image carries the state between the stages: 0 is background, 65535 a marked
// pixel, and after labelling a value indexes the table of final indices. One thread and several
// threads take different routes through marking and labelling, then share the collection code.
template <typename T>
void MaskRegions::LabelRegions(int& status, const SingleChannelImage<T>& mask, bool bottomEdges, T threshold,
                               double slope, AbortTester& abort, ProgressUpdateSink* progress, int threads)
{
    status = 0;
    if (progress)
        progress->SetProgress(0.0);
    const Rect bounds = mask.Bounds();
    const int32_t width = bounds.IsEmpty() ? 0 : bounds.Width();
    const int32_t height = bounds.IsEmpty() ? 0 : bounds.Height();
    threads = std::max(1, threads);
    // Bands of rows for the passes that run on several threads.
    const int bands = threads > 1 ? static_cast<int>(std::min<int64_t>(int64_t(8) * threads, std::max(1, height))) : 1;
    // Neighbouring bands meet without gap or overlap: 100 rows in 16 bands start at 0, 6, 12 and
    // so on, and band 16 would start at 100. The product is taken in 64 bits so that a tall image
    // cannot overflow it.
    const auto bandTop = [&](int band) { return static_cast<int32_t>(int64_t(height) * band / bands); };

    SingleChannelImage<unsigned short> labelImage(bounds);
    // The rows must be zero before marking, because mark takes 0 to mean a pixel not marked yet.
    ParallelFor(bands, threads, [&](int band) {
        for (int32_t y = bandTop(band); y < bandTop(band + 1); ++y) {
            abort.ThrowIfAborted();
            unsigned short* row = labelImage.SampleAddress(bounds.left, bounds.top + y);
            std::fill(row, row + width, static_cast<unsigned short>(0));
        }
    });

    // Edge marking. The walk keeps 2 pixels inside the mask, so every sample
    // the 3 x 3 sums read lies inside it.
    const int64_t rowStep = mask.rowStep;
    // Compares the vertical with the horizontal change of the mask by two weighted 3 x 3 sums. gy
    // is positive where the mask grows downward, as at the top of a bright shape, and bottomEdges
    // flips the sign. With rows of 0 above and 255 from this row down, gy is 4 x 255 = 1020 and gx
    // is 0, so the pixel is an edge. A larger slope demands a more level edge. Neighbours are read
    // at offsets of 1, so the mask's samples must lie one apart.
    auto isEdge = [&](int32_t x, int32_t y) {
        const T* c = mask.SampleAddress(x, y);
        const int above = -static_cast<int>(rowStep);
        const int below = static_cast<int>(rowStep);
        auto s = [c](int64_t offset) { return static_cast<int>(c[offset]); };
        const int gy = s(below - 1) + 2 * s(below) + s(below + 1) - s(above - 1) - 2 * s(above) - s(above + 1);
        const int gx = s(above - 1) + 2 * s(-1) + s(below - 1) - s(above + 1) - 2 * s(1) - s(below + 1);
        const int v = bottomEdges ? -gy : gy;
        return static_cast<double>(v) > slope * static_cast<double>(std::abs(gx));
    };
    // Adjacent cells share corners, so the test for 0 spares a second edge computation. The value
    // 65535 lies above the provisional labels, which stop below labelLimit, so a mark cannot be
    // mistaken for a label.
    auto mark = [&](int32_t x, int32_t y) {
        unsigned short* label = labelImage.SampleAddress(x, y);
        if (*label == 0 && isEdge(x, y))
            *label = 65535;
    };
    // Two pixels are just enough: cells start one column left of the walk and reach its right and
    // bottom limits, and the 3 x 3 sums read one pixel further, which ends on the mask's outermost
    // samples.
    const Rect walk = bounds.Inflated(-2);
    if (threads <= 1) {
        ContourIterator<T> cells(mask, threshold);
        cells.abort = &abort;
        cells.BeginRect(walk, progress, 0.2, 0.3);
        while (cells.IsValid()) {
            if (cells.AtLineStart())
                abort.ThrowIfAborted();
            mark(cells.x, cells.y);
            mark(cells.x + 1, cells.y);
            mark(cells.x + 1, cells.y + 1);
            mark(cells.x, cells.y + 1);
            cells.Advance();
        }
    } else if (!walk.IsEmpty()) {
        // The cells the walker above visits: top rows walk.top .. bottom - 1,
        // columns from walk.left in the first row and from walk.left - 1 in
        // every later one, to walk.right - 1. Whether an edge pixel is marked
        // depends on the mask alone, so the order of the cells does not
        // matter. A band's cells mark its rows and the first row of the next
        // band: even bands run first, then odd ones, so that no two bands
        // running together write one row.
        const int32_t walkHeight = walk.Height();
        const int walkBands = static_cast<int>(std::min<int64_t>(int64_t(8) * threads, walkHeight));
        // Band limits are absolute rows here, unlike those of bandTop, which count from 0.
        const auto walkTop = [&](int band) {
            return static_cast<int32_t>(walk.top + int64_t(walkHeight) * band / walkBands);
        };
        const int64_t step = mask.pixelStep;
        const auto walkBand = [&](int band) {
            for (int32_t y = walkTop(band); y < walkTop(band + 1); ++y) {
                abort.ThrowIfAborted();
                // Starting one column early in the later rows reproduces the cells of the
                // single-threaded walk, so the result does not depend on the number of threads.
                const int32_t first = y == walk.top ? walk.left : walk.left - 1;
                const T* top = mask.SampleAddress(first, y);
                const T* bottom = mask.SampleAddress(first, y + 1);
                bool leftTop = *top > threshold;
                bool leftBottom = *bottom > threshold;
                for (int32_t x = first; x < walk.right; ++x) {
                    top += step;
                    bottom += step;
                    const bool rightTop = *top > threshold;
                    const bool rightBottom = *bottom > threshold;
                    // The contour crosses a cell unless its four corners lie on the same side of
                    // the threshold. The right corners then become the left corners of the next
                    // cell, so a row pair reads each sample once.
                    if (!(leftTop == rightTop && leftTop == leftBottom && leftTop == rightBottom)) {
                        mark(x, y);
                        mark(x + 1, y);
                        mark(x + 1, y + 1);
                        mark(x, y + 1);
                    }
                    leftTop = rightTop;
                    leftBottom = rightBottom;
                }
            }
        };
        for (int parity = 0; parity < 2; ++parity) {
            // With 5 bands the first pass runs 3 of them (0, 2, 4) and the second runs 2 (1, 3).
            ParallelFor((walkBands + 1 - parity) / 2, threads, [&](int i) { walkBand(2 * i + parity); });
            if (progress)
                progress->SetProgress(0.2 + 0.05 * (parity + 1));
        }
    }
    abort.ThrowIfAborted();

    // Provisional labels stop below the label image's reserved values. With
    // several threads the bands of rows are labelled at once, unless one
    // raster pass would run out of labels: only that pass tells which pixels
    // then go without one.
    auto labelRow = [&labelImage, &bounds](int32_t y) { return labelImage.SampleAddress(bounds.left, bounds.top + y); };
    const auto askRow = [&abort](int32_t) { abort.ThrowIfAborted(); };
    constexpr int labelLimit = 65534;
    BandLabels banded;
    const bool inBands = threads > 1 && LabelInBands<unsigned short>(labelRow, width, height, bands, threads,
                                                                     labelLimit, labelLimit - 1, askRow, banded);
    std::vector<int32_t> table;
    if (inBands) {
        count = banded.components;
        if (progress)
            progress->SetProgress(0.6);
    } else {
        LabelEquivalences equivalences;
        int counter = 1;
        LabelProvisionally<unsigned short>(
            labelRow, width, height, equivalences, counter, [](int next) { return next < labelLimit; }, false, askRow,
            [progress, height](int32_t y) {
                if (progress)
                    progress->SetProgress(0.3 + 0.3 * static_cast<double>(y + 1) / static_cast<double>(height));
            });
        // Entry 0 stays -1 and is not looked up, since the loops below skip pixels of value 0.
        // FindSet counts from 1, hence the subtraction.
        table.assign(static_cast<size_t>(counter), -1);
        for (int label = 1; label < counter; ++label)
            table[static_cast<size_t>(label)] = equivalences.FindSet(label) - 1;
        count = equivalences.Size();
    }
    abort.ThrowIfAborted();
    // No edges is a normal outcome: status stays 0 and the callers test count.
    if (count == 0)
        return;
    // The final indices of the provisional labels of a band's rows (the
    // labelling's bands are these).
    const auto tableOf = [&](int band) { return inBands ? banded.Table(band) : table.data(); };

    // Each region's points in raster order: every band counts its rows'
    // points per region, each region gets room for all of them, and every
    // band writes its points into the room the bands before it leave.
    regions.clear();
    regions.resize(static_cast<size_t>(count));
    // For each band, pairs of a region and a number: first the band's point count in that region,
    // later the index at which the band starts writing.
    std::vector<std::vector<std::pair<int32_t, int64_t>>> counts(static_cast<size_t>(bands));
    ParallelFor(bands, threads, [&](int band) {
        std::vector<int64_t> perRegion(static_cast<size_t>(count), 0);
        std::vector<int32_t> seen;
        for (int32_t y = bandTop(band); y < bandTop(band + 1); ++y) {
            abort.ThrowIfAborted();
            const unsigned short* row = labelRow(y);
            const int32_t* final = tableOf(band);
            for (int32_t x = 0; x < width; ++x) {
                if (row[x] == 0)
                    continue;
                const int32_t r = final[row[x]];
                // The first hit of a region puts it on the seen list, so a band's list holds the
                // regions it touches and not all of them.
                if (perRegion[static_cast<size_t>(r)]++ == 0)
                    seen.push_back(r);
            }
        }
        std::vector<std::pair<int32_t, int64_t>>& list = counts[static_cast<size_t>(band)];
        list.reserve(seen.size());
        for (const int32_t r : seen)
            list.emplace_back(r, perRegion[static_cast<size_t>(r)]);
    });
    // Where each band's points of a region start.
    std::vector<int64_t> sizes(static_cast<size_t>(count), 0);
    // Turns counts into start indices by a running sum in band order, which is what keeps the
    // points in raster order. If region 0 has 5 points in band 0 and 3 in band 1, the starts are 0
    // and 5 and the size ends at 8.
    for (std::vector<std::pair<int32_t, int64_t>>& list : counts) {
        for (std::pair<int32_t, int64_t>& entry : list) {
            const int64_t n = entry.second;
            entry.second = sizes[static_cast<size_t>(entry.first)];
            sizes[static_cast<size_t>(entry.first)] += n;
        }
    }
    // The vectors get their full size before the next pass takes pointers into them; a later
    // resize would leave those pointers dangling.
    ParallelFor(count, threads, [&](int r) {
        regions[static_cast<size_t>(r)].points.resize(static_cast<size_t>(sizes[static_cast<size_t>(r)]));
    });
    ParallelFor(bands, threads, [&](int band) {
        // A region absent from the band keeps a null pointer, which is not followed because this
        // pass visits the same pixels as the count. Bands write to separate ranges of a region's
        // points, so no lock is needed.
        std::vector<IntPoint*> next(static_cast<size_t>(count), nullptr);
        for (const std::pair<int32_t, int64_t>& entry : counts[static_cast<size_t>(band)])
            next[static_cast<size_t>(entry.first)] =
                regions[static_cast<size_t>(entry.first)].points.data() + entry.second;
        for (int32_t y = bandTop(band); y < bandTop(band + 1); ++y) {
            abort.ThrowIfAborted();
            const unsigned short* row = labelRow(y);
            const int32_t* final = tableOf(band);
            for (int32_t x = 0; x < width; ++x) {
                if (row[x] != 0)
                    *next[static_cast<size_t>(final[row[x]])]++ = IntPoint(bounds.left + x, bounds.top + y);
            }
            // Progress by rows is reported on one thread only, as bands running together would
            // finish their rows out of order.
            if (progress && threads <= 1)
                progress->SetProgress(0.6 + 0.2 * static_cast<double>(y + 1) / static_cast<double>(height));
        }
    });
    if (progress)
        progress->SetProgress(0.8);
    abort.ThrowIfAborted();

    ParallelFor(count, threads, [&](int r) {
        abort.ThrowIfAborted();
        MaskRegion& region = regions[static_cast<size_t>(r)];
        int32_t minX = std::numeric_limits<int32_t>::max();
        int32_t minY = std::numeric_limits<int32_t>::max();
        int32_t maxX = std::numeric_limits<int32_t>::min();
        int32_t maxY = std::numeric_limits<int32_t>::min();
        // Points come in raster order: the first point of a column is its
        // topmost, so strict comparisons keep the smallest y among equal x.
        for (const IntPoint& p : region.points) {
            if (p.x < minX) {
                minX = p.x;
                region.leftmost = p;
            }
            if (p.x > maxX) {
                maxX = p.x;
                region.rightmost = p;
            }
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
        // Right and bottom are exclusive: columns 3 to 7 give a right of 8 and a width of 5, the
        // length of the profiles built later.
        region.bounds = Rect(minX, minY, maxX + 1, maxY + 1);
    });
    if (progress)
        progress->SetProgress(1.0);
    count = static_cast<int>(regions.size());
    status = 0;
}

// Gives each region the row of its lowest edge pixel per column, smoothed over neighbouring
// columns. A scale above 1 divides bounds and profiles, so the results then refer to the reduced
// image, while any other scale leaves them at full size.
template <typename T>
void MaskRegions::FindEdgeRegions(int& status, AbortTester& abort, ProgressUpdateSink* progress, const Rect& rect,
                                  const SingleChannelImage<T>& mask, T threshold, bool bottomEdges, int order,
                                  double slope, double scale)
{
    filled = true;

    // The mask over the rectangle grown by 3 (its outside value beyond it).
    const Rect grown = InflatedSaturated(rect, 3);
    // LabelRegions walks 2 pixels inside its image, so a margin of 3 lets the walk cover the
    // rectangle and one pixel around it.
    SingleChannelImage<T> work(grown);
    work.outsideValue = T(0);
    const Rect overlap = Rect::Intersection(grown, mask.Bounds());
    const int threads = AvailableThreads();
    ParallelForRows(grown.top, grown.bottom, threads, [&](int32_t y) {
        abort.ThrowIfAborted();
        T* row = work.SampleAddress(grown.left, y);
        std::fill(row, row + grown.Width(), mask.outsideValue);
        if (!overlap.IsEmpty() && y >= overlap.top && y < overlap.bottom)
            std::copy(mask.SampleAddress(overlap.left, y), mask.SampleAddress(overlap.left, y) + overlap.Width(),
                      work.SampleAddress(overlap.left, y));
    });

    ProgressRange smoothing(progress, 0.0, 0.1);
    BoxFilter<T>(work, 5, abort, progress ? &smoothing : nullptr, threads);
    abort.ThrowIfAborted();

    ProgressRange labelling(progress, 0.1, 0.5);
    int labelStatus = 0;
    LabelRegions<T>(labelStatus, work, bottomEdges, threshold, slope, abort, progress ? &labelling : nullptr, threads);
    ThrowOnRenderStatus(KWResult(labelStatus));
    if (count == 0) {
        status = 0;
        return;
    }

    // Has to come before the points are released, because two of the orders compare their number.
    SortRegions(regions, order);
    if (progress)
        progress->SetProgress(0.7);

    for (MaskRegion& region : regions) {
        abort.ThrowIfAborted();
        const int32_t n = region.bounds.right - region.bounds.left;
        // One entry per column of the bounds; a column without a point keeps kNoSample.
        region.rowProfile.assign(static_cast<size_t>(n), kNoSample);
        // Raster order: each column ends with the row of its lowest pixel.
        for (const IntPoint& p : region.points)
            region.rowProfile[static_cast<size_t>(p.x - region.bounds.left)] = static_cast<float>(p.y);
        // Smoothing comes before the division by scale, so its reach of 3 columns and its limit of
        // 10 rows are measured in full-size pixels.
        SmoothProfile(region.rowProfile);
    }

    if (scale > 1.0) {
        for (MaskRegion& region : regions) {
            // The bounds go first because the new profile length is taken from them; the old
            // length is still known from the profile itself.
            region.bounds.DivideOutward(scale);
            ResampleProfile(region.rowProfile, region.bounds.right - region.bounds.left, scale);
        }
    }
    ReleasePoints(regions);
    if (progress)
        progress->SetProgress(1.0);
    status = 0;
}

// Finds the edges in a transformed copy of the mask and stores, for each column after the
// perspective mapping, the smallest source column and the smallest source row. The mapping narrows
// a region toward its middle with height, so several points can fall on one column. Regions come
// out sorted by their top row.
template <typename T>
void MaskRegions::FindRegionsInPerspective(int& status, AbortTester& abort, ProgressUpdateSink* progress,
                                           const Rect& rect, const SingleChannelImage<T>& mask, double perspective,
                                           double depthArgument, bool bottomEdges, double scale, double slope)
{
    filled = true;
    depthScale = std::ceil(depthArgument);

    SingleChannelImage<T> blurred(mask.Bounds());
    blurred.outsideValue = T(0);
    // Row by row: a fresh image's pages are first touched here, which can
    // take long on a large mask.
    const Rect mb = mask.Bounds();
    for (int32_t y = mb.top; y < mb.bottom; ++y) {
        abort.ThrowIfAborted();
        const T* in = mask.SampleAddress(mb.left, y);
        T* out = blurred.SampleAddress(mb.left, y);
        // Steps through both images by their own pixel step, since the spacing of samples may
        // differ.
        for (int32_t i = 0, n = mb.Width(); i < n; ++i)
            out[static_cast<int64_t>(i) * blurred.pixelStep] = in[static_cast<int64_t>(i) * mask.pixelStep];
    }
    KWResult blurResult(0);
    // The blur is applied to the copy because the caller's mask is const and must keep its values.
    GaussianBlurIIR(blurResult, blurred, 1.0, &abort, false, nullptr, 0.0, 1.0);
    if (blurResult != KWResult(0))
        ThrowOnRenderStatus(blurResult);

    boost::shared_ptr<SingleChannelImage<T>> work =
        TransformSingleChannelImage<T>(transform, rect, blurred, [&abort] { abort.ThrowIfAborted(); });
    workBounds = work->Bounds();
    abort.ThrowIfAborted();

    // About half of the sample range: 127 of 255 at 8 bits, 16384 of 32768 at 16 bits. Samples
    // must exceed it to count as inside.
    const T threshold = static_cast<T>(sizeof(T) == 1 ? 127 : 16384);
    ProgressRange labelling(progress, 0.0, 0.5);
    int labelStatus = 0;
    LabelRegions<T>(labelStatus, *work, bottomEdges, threshold, slope, abort, progress ? &labelling : nullptr);
    ThrowOnRenderStatus(KWResult(labelStatus));
    if (count == 0) {
        status = 0;
        return;
    }

    SortRegions(regions, ByTopAscending);
    if (progress)
        progress->SetProgress(0.5);

    for (MaskRegion& region : regions) {
        abort.ThrowIfAborted();
        const int32_t n = region.bounds.right - region.bounds.left;
        const double w = (static_cast<double>(n) - 1.0) / 2.0;
        region.marked = false;
        region.columnProfile.assign(static_cast<size_t>(n), kNoSample);
        region.rowProfile.assign(static_cast<size_t>(n), kNoSample);
        region.centre = 0.0;
        region.halfExtent = 0.0;
        // The depth must be known before PerspectiveOffset is called below. A width of 100, a
        // depthScale of 4 and a perspective of 50 give 200 / 50 = 4. Without perspective the huge
        // depth makes the factor practically 1, so columns keep their places.
        region.depth = perspective != 0.0 ? std::fabs(n * 0.5 * depthScale) / perspective : 1e9;
        // Rounding goes inward on both sides, to whole columns within the mapped end points.
        region.mappedLeft = std::ceil(PerspectiveOffset(region, region.leftmost.x, region.leftmost.y));
        region.mappedRight = std::floor(PerspectiveOffset(region, region.rightmost.x, region.rightmost.y));
        for (const IntPoint& p : region.points) {
            const double mapped = PerspectiveOffset(region, p.x, p.y);
            // The end points themselves are left out by the strict comparison. So are lower points
            // of the outermost columns, which the mapping pulls in less and which would land
            // outside the range.
            if (region.mappedLeft < mapped && mapped < region.mappedRight) {
                // Adding w turns an offset from the middle into a profile index: offset 25 with w
                // = 50 goes to entry 75. The two minima are kept separately, so a column's x and y
                // may come from different points.
                SetProfileMin(region.columnProfile, mapped + w, p.x);
                SetProfileMin(region.rowProfile, mapped + w, p.y);
            }
        }
        SetExtent(region);
        SmoothProfile(region.rowProfile);
        SmoothProfile(region.columnProfile);
    }

    if (scale > 1.0) {
        const double s = scale;
        for (MaskRegion& region : regions) {
            abort.ThrowIfAborted();
            region.bounds.DivideOutward(s);
            const int32_t n = region.bounds.right - region.bounds.left;
            ResampleProfile(region.columnProfile, n, s);
            ResampleProfile(region.rowProfile, n, s);
            // The depth is a length in pixels like the bounds. Dividing both keeps the narrowing
            // the same: 100 / (100 + 100) equals 50 / (50 + 50). Bounds, depth and end points must
            // all be divided before the mapped ends are computed again below.
            region.depth /= s;
            region.effectValue /= s;
            region.leftmost = IntPoint(SaturatingToInt(std::ceil(region.leftmost.x / s)),
                                       SaturatingToInt(std::ceil(region.leftmost.y / s)));
            region.rightmost = IntPoint(SaturatingToInt(std::floor(region.rightmost.x / s)),
                                        SaturatingToInt(std::floor(region.rightmost.y / s)));
            // One column further inside than at full resolution.
            region.mappedLeft = std::ceil(PerspectiveOffset(region, region.leftmost.x, region.leftmost.y)) + 1.0;
            region.mappedRight = std::floor(PerspectiveOffset(region, region.rightmost.x, region.rightmost.y)) - 1.0;
            SetExtent(region);
        }
    }
    if (progress)
        progress->SetProgress(1.0);
    ReleasePoints(regions);
    status = 0;
}

// Gives the edge's row at column x minus y, so the result is positive when the edge lies below y.
// Columns outside the region use the nearest end of the profile, and an unknown region or an empty
// profile gives 0. With left 10 and profile 100, 104, the point (10.25, 90) gives 100 + 0.25 x 4 -
// 90 = 11.
double MaskRegions::EdgeOffset(int region, double x, double y) const
{
    if (region < 0 || static_cast<size_t>(region) >= regions.size())
        return 0.0;
    const MaskRegion& r = regions[static_cast<size_t>(region)];
    const std::vector<float>& profile = r.rowProfile;
    if (profile.empty())
        return 0.0;
    const double n = static_cast<double>(r.bounds.right) - r.bounds.left;
    const double u = x - r.bounds.left;
    const double i0 = std::floor(u);
    const double i1 = std::ceil(u);
    // Written so that a NaN column takes the first branch.
    if (!(i0 >= 0.0))
        return static_cast<double>(profile.front()) - y;
    // Takes the shorter of the bounds' width and the profile's length, so the index stays inside
    // the profile even if the two differ.
    const double lastIndex = std::max(0.0, std::min(n, static_cast<double>(profile.size())) - 1.0);
    if (i1 >= n || i1 > lastIndex)
        return static_cast<double>(profile[static_cast<size_t>(lastIndex)]) - y;
    const float a = profile[static_cast<size_t>(i0)];
    const float b = profile[static_cast<size_t>(i1)];
    const float difference = b - a;
    // The left bound is a whole number, so the fraction of x equals the fraction of u. At a whole
    // column a and b are the same entry and the step is 0.
    const float step = static_cast<float>(static_cast<double>(difference) * (x - std::floor(x)));
    const float e = a + step;
    return static_cast<double>(e) - y;
}

// Replaces each value by the mean of the values up to 3 columns away that differ from it by less
// than 10. Jumps therefore stay sharp: 100, 102, 150 becomes 101, 101, 150. Empty columns stay
// empty and add nothing to their neighbours. The means go to a second vector so that smoothed
// values do not feed into later ones.
void MaskRegions::SmoothProfile(std::vector<float>& profile)
{
    const int64_t n = static_cast<int64_t>(profile.size());
    std::vector<float> smoothed(profile.size(), kNoSample);
    for (int64_t i = 0; i < n; ++i) {
        const float v = profile[static_cast<size_t>(i)];
        if (v == kNoSample)
            continue;
        float sum = 0.0f;
        int taken = 0;
        const int64_t first = std::max<int64_t>(0, i - 3);
        const int64_t last = std::min<int64_t>(n - 1, i + 3);
        for (int64_t j = first; j <= last; ++j) {
            const float q = profile[static_cast<size_t>(j)];
            if (q != kNoSample && std::fabs(q - v) < 10.0f) {
                sum += q;
                ++taken;
            }
        }
        // A finite v counts itself, so taken is at least 1; the fallback to v covers values whose
        // difference from themselves is NaN.
        smoothed[static_cast<size_t>(i)] = taken > 0 ? sum / static_cast<float>(taken) : v;
    }
    profile.swap(smoothed);
}

// Rounds the position to the nearest entry, halves upward, so 74.5 goes to entry 75. Positions
// outside the profile, and NaN, are ignored.
void MaskRegions::SetProfileMin(std::vector<float>& profile, double position, int value)
{
    const double c = std::floor(position + 0.5);
    if (!(c >= 0.0 && c < static_cast<double>(profile.size())))
        return;
    float& entry = profile[static_cast<size_t>(c)];
    const float v = static_cast<float>(value);
    if (entry == kNoSample || v < entry)
        entry = v;
}

// The template bodies are in this source file, so other sources can link just the two sample types
// instantiated here.
template void MaskRegions::LabelRegions<unsigned char>(int&, const SingleChannelImage<unsigned char>&, bool,
                                                       unsigned char, double, AbortTester&, ProgressUpdateSink*, int);
template void MaskRegions::LabelRegions<unsigned short>(int&, const SingleChannelImage<unsigned short>&, bool,
                                                        unsigned short, double, AbortTester&, ProgressUpdateSink*, int);
template void MaskRegions::FindEdgeRegions<unsigned char>(int&, AbortTester&, ProgressUpdateSink*, const Rect&,
                                                          const SingleChannelImage<unsigned char>&, unsigned char,
                                                          bool, int, double, double);
template void MaskRegions::FindEdgeRegions<unsigned short>(int&, AbortTester&, ProgressUpdateSink*, const Rect&,
                                                           const SingleChannelImage<unsigned short>&, unsigned short,
                                                           bool, int, double, double);
template void MaskRegions::FindRegionsInPerspective<unsigned char>(int&, AbortTester&, ProgressUpdateSink*,
                                                                   const Rect&, const SingleChannelImage<unsigned char>&,
                                                                   double, double, bool, double, double);
template void MaskRegions::FindRegionsInPerspective<unsigned short>(int&, AbortTester&, ProgressUpdateSink*,
                                                                    const Rect&,
                                                                    const SingleChannelImage<unsigned short>&, double,
                                                                    double, bool, double, double);

} // namespace didora
