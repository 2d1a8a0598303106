/*
 * Turns a mask into numbered 8-connected components by passing one 16-bit image through three
 * states: markers, provisional labels, then final indices. Each pass overwrites what the one
 * before left, so the passes must stay in this order and each may run once only. A pass over bands
 * of rows, or over the whole image, hands out provisional labels and notes which belong together.
 * A resolving pass then maps each label to its component and gathers extents, from which the
 * records are built. Reduction by the scale and sorting come last.
 */
#include "engines/ConnectedComponents.h"

#include "engines/LabelEquivalences.h"
#include "engines/ProvisionalLabelling.h"
#include "engines/SaturatedRect.h"
#include "image/core/ParallelFor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>

namespace didora {

namespace {

// Running extent with inclusive maxima. The minima start at the largest int and the maxima at the
// smallest, so the first pixel sets all four, and merging an extent that saw no pixel changes
// nothing.
struct ComponentExtent {
    int32_t minX = std::numeric_limits<int32_t>::max();
    int32_t minY = std::numeric_limits<int32_t>::max();
    int32_t maxX = std::numeric_limits<int32_t>::min();
    int32_t maxY = std::numeric_limits<int32_t>::min();
    int64_t pixels = 0;
};

// Only the records move; the values in the label image stay. After sorting, a record's position no
// longer tells its label, so look it up through its `index` field.
void SortComponents(std::vector<ConnectedComponent>& components, int order)
{
    switch (order) {
    case ConnectedComponents::ByTopAscending:
        std::stable_sort(components.begin(), components.end(),
                         [](const ConnectedComponent& a, const ConnectedComponent& b) { return a.bounds.top < b.bounds.top; });
        break;
    case ConnectedComponents::ByBottomDescending:
        std::stable_sort(components.begin(), components.end(), [](const ConnectedComponent& a, const ConnectedComponent& b) {
            return a.bounds.bottom > b.bounds.bottom;
        });
        break;
    case ConnectedComponents::ByPixelCountAscending:
        std::stable_sort(components.begin(), components.end(), [](const ConnectedComponent& a, const ConnectedComponent& b) {
            return a.pixelCount < b.pixelCount;
        });
        break;
    case ConnectedComponents::ByPixelCountDescending:
        std::stable_sort(components.begin(), components.end(), [](const ConnectedComponent& a, const ConnectedComponent& b) {
            return a.pixelCount > b.pixelCount;
        });
        break;
    default:
        break;
    }
}

} // namespace

ConnectedComponents::~ConnectedComponents() = default;

template <typename T>
void ConnectedComponents::Label(int& status, AbortTester& abort, ProgressUpdateSink* progress,
                                const SingleChannelImage<T>& mask, int order, double scale, int threads)
{
    const Rect maskBounds = mask.Bounds();
    // The mask framed by a ring of unselected pixels.
    const Rect frame = InflatedSaturated(maskBounds, 1);
    // The check comes before any allocation. A 50000 x 50000 mask has a frame of 50002 x 50002 =
    // 2500200004 pixels, above 2147483647, and throws here. Below the limit, pixel and label
    // counts fit an int.
    if (frame.Area() > std::numeric_limits<int32_t>::max())
        throw std::bad_alloc();
    const int32_t width = frame.IsEmpty() ? 0 : frame.Width();
    const int32_t height = frame.IsEmpty() ? 0 : frame.Height();

    boost::shared_ptr<SingleChannelImage<unsigned short>> image =
        MakeSharedImage(new SingleChannelImage<unsigned short>(frame));
    image->outsideValue = kNoComponent;
    // Here `y` counts from the top of the frame, not in image coordinates. The lambda holds
    // `image` by reference, so it follows any later reassignment of that pointer.
    auto imageRow = [&image, &frame](int32_t y) { return image->SampleAddress(frame.left, frame.top + y); };

    // Bands of rows for the passes that run on several threads.
    threads = std::max(1, threads);
    // Four bands per thread, but no more than there are rows, and at least one so that the
    // division in bandTop is defined. Two threads and 10 rows give 8 bands, with tops 0, 1, 2, 3,
    // 5, 6, 7, 8 and the end at 10: no gap and no overlap.
    const int bands = threads > 1 ? static_cast<int>(std::min<int64_t>(int64_t(4) * threads, std::max(1, height))) : 1;
    const auto bandTop = [&](int band) { return static_cast<int32_t>(int64_t(height) * band / bands); };

    // Marking: selected pixels get the marker 65535, the rest 0.
    ParallelFor(bands, threads, [&](int band) {
        for (int32_t y = bandTop(band); y < bandTop(band + 1); ++y) {
            abort.ThrowIfAborted();
            unsigned short* row = imageRow(y);
            std::fill(row, row + width, static_cast<unsigned short>(0));
            const int32_t maskY = frame.top + y;
            // Frame rows above and below the mask have no samples to read; they keep the zeros
            // just filled in.
            if (maskY >= maskBounds.top && maskY < maskBounds.bottom && !maskBounds.IsEmpty()) {
                const T* samples = mask.SampleAddress(maskBounds.left, maskY);
                unsigned short* out = row + (maskBounds.left - frame.left);
                for (int32_t x = 0; x < maskBounds.Width(); ++x)
                    out[x] = samples[x] != T(0) ? kNoComponent : static_cast<unsigned short>(0);
            }
        }
    });
    abort.ThrowIfAborted();
    if (progress)
        progress->SetProgress(0.2);

    // Provisional labels go into the label image while they fit below its
    // reserved value; a mask that needs more starts over on a 32-bit plane,
    // so labels never wrap and numbering is the same either way. With
    // several threads the bands of rows are labelled at once (each band's
    // labels fitting on its own).
    auto noRow = [](int32_t) {};
    auto askRow = [&abort](int32_t) { abort.ThrowIfAborted(); };
    BandLabels banded;
    // When this gives false, the sequential branch labels the same image again, so it relies on
    // selected pixels still being nonzero there.
    const bool inBands =
        threads > 1 && LabelInBands<unsigned short>(imageRow, width, height, bands, threads, 65535,
                                                    std::numeric_limits<int64_t>::max(), askRow, banded);
    bool fits = true;
    std::vector<uint32_t> wide;
    std::vector<int32_t> table;
    int sets = 0;
    if (inBands) {
        sets = banded.components;
    } else {
        LabelEquivalences equivalences;
        // Labels start at 1 because 0 means unselected. Afterwards the counter is one past the
        // last label handed out.
        int counter = 1;
        fits = LabelProvisionally<unsigned short>(
            imageRow, width, height, equivalences, counter, [](int next) { return next < 65535; }, true, askRow, noRow);
        if (!fits) {
            wide.resize(static_cast<size_t>(static_cast<int64_t>(width) * height));
            // The abandoned pass may have left labels in some pixels and markers in others. Both
            // are nonzero, so this test recovers the selection without reading the mask again.
            for (int32_t y = 0; y < height; ++y) {
                abort.ThrowIfAborted();
                const unsigned short* row = imageRow(y);
                uint32_t* out = wide.data() + static_cast<int64_t>(y) * width;
                for (int32_t x = 0; x < width; ++x)
                    out[x] = row[x] != 0 ? std::numeric_limits<uint32_t>::max() : 0u;
            }
            // Groups and numbers of the abandoned pass must go, or they would mix with the labels
            // of the second pass.
            equivalences.Clear();
            counter = 1;
            auto wideRow = [&wide, width](int32_t y) { return wide.data() + static_cast<int64_t>(y) * width; };
            LabelProvisionally<uint32_t>(
                wideRow, width, height, equivalences, counter,
                [](int next) { return next < std::numeric_limits<int>::max(); }, false, askRow, noRow);
        }
        // Final index of every provisional label: its group's place in the list.
        table.assign(static_cast<size_t>(counter), -1);
        // Sets count from 1, final indices from 0. If labels 1 and 3 form set 1 and label 2 is set
        // 2, the table becomes -1, 0, 1, 0; entry 0 stays -1 because label 0 is no component.
        for (int label = 1; label < counter; ++label)
            table[static_cast<size_t>(label)] = equivalences.FindSet(label) - 1;
        sets = equivalences.Size();
    }
    if (progress)
        progress->SetProgress(0.3);
    abort.ThrowIfAborted();

    count = sets;
    // This exit comes before the reduction, so the label image keeps its full size even with scale
    // > 1, and progress stops at 0.3.
    if (sets == 0) {
        status = -1;
        labels = image;
        return;
    }
    const int kept = std::min(sets, kMaxComponents);
    count = kept;

    // Resolution: final indices into the label image, records from the
    // pixels. Every band keeps its own extents (unless there are very many
    // components), merged afterwards: minima, maxima and counts do not depend
    // on the order.
    const int resolutionBands = int64_t(bands) * kept <= (int64_t(1) << 20) ? bands : 1;
    // One extent per component and band. With 32 bands, 32768 components make exactly 1048576
    // extents and still split; 65535 components would make 2097120, so a single band does all
    // rows.
    std::vector<std::vector<ComponentExtent>> bandExtents(static_cast<size_t>(resolutionBands));
    // Rewrites rows top..bottom - 1 in place from provisional labels to final indices. A second
    // run over the same row would take indices for labels.
    const auto resolveRows = [&](int32_t top, int32_t bottom, std::vector<ComponentExtent>& extents) {
        extents.assign(static_cast<size_t>(kept), ComponentExtent());
        // Bands number their labels independently, so the same label can mean different components
        // in two bands. The rows resolved here may start inside any labelling band or span
        // several, hence the search forward from band 0.
        int labelBand = 0;
        for (int32_t y = top; y < bottom; ++y) {
            abort.ThrowIfAborted();
            // The final indices of the labels of this row's band.
            while (inBands && y >= banded.tops[static_cast<size_t>(labelBand) + 1])
                ++labelBand;
            const int32_t* final = inBands ? banded.Table(labelBand) : table.data();
            unsigned short* row = imageRow(y);
            const uint32_t* wideRow = fits ? nullptr : wide.data() + static_cast<int64_t>(y) * width;
            for (int32_t x = 0; x < width; ++x) {
                // With the wide plane in use, the 16-bit row still holds leftovers of the
                // abandoned pass and serves only as output.
                const uint32_t provisional = fits ? row[x] : wideRow[x];
                if (provisional == 0) {
                    row[x] = kNoComponent;
                    continue;
                }
                const int32_t f = final[provisional];
                // Components past the limit are dropped here; what remains is at most 65534, so
                // the cast below cannot produce the reserved value.
                if (f < 0 || f >= kept) {
                    row[x] = kNoComponent;
                    continue;
                }
                row[x] = static_cast<unsigned short>(f);
                ComponentExtent& e = extents[static_cast<size_t>(f)];
                const int32_t px = frame.left + x;
                const int32_t py = frame.top + y;
                e.minX = std::min(e.minX, px);
                e.maxX = std::max(e.maxX, px);
                e.minY = std::min(e.minY, py);
                e.maxY = std::max(e.maxY, py);
                ++e.pixels;
            }
        }
    };
    ParallelFor(resolutionBands, threads, [&](int band) {
        const int32_t top = static_cast<int32_t>(int64_t(height) * band / resolutionBands);
        const int32_t bottom = static_cast<int32_t>(int64_t(height) * (band + 1) / resolutionBands);
        resolveRows(top, bottom, bandExtents[static_cast<size_t>(band)]);
    });
    std::vector<ComponentExtent> extents = std::move(bandExtents[0]);
    for (size_t b = 1; b < bandExtents.size(); ++b) {
        for (size_t j = 0; j < extents.size(); ++j) {
            ComponentExtent& e = extents[j];
            const ComponentExtent& o = bandExtents[b][j];
            e.minX = std::min(e.minX, o.minX);
            e.maxX = std::max(e.maxX, o.maxX);
            e.minY = std::min(e.minY, o.minY);
            e.maxY = std::max(e.maxY, o.maxY);
            e.pixels += o.pixels;
        }
    }
    // Swapping with an empty vector releases the memory, which clear() would not, before the
    // records and the reduced image are allocated.
    std::vector<std::vector<ComponentExtent>>().swap(bandExtents);
    std::vector<uint32_t>().swap(wide);

    components.assign(static_cast<size_t>(kept), ConnectedComponent());
    for (int j = 0; j < kept; ++j) {
        const ComponentExtent& e = extents[static_cast<size_t>(j)];
        ConnectedComponent& c = components[static_cast<size_t>(j)];
        c.index = j;
        // Maxima are inclusive and Rect's right and bottom exclusive: columns 3 to 5 give left 3,
        // right 6.
        if (e.pixels > 0)
            c.bounds = Rect(e.minX, e.minY, e.maxX + 1, e.maxY + 1);
        c.pixelCount = static_cast<int>(std::min<int64_t>(e.pixels, std::numeric_limits<int>::max()));
    }

    // Nearest sampling: at scale 2.5, column 3 reads floor(7.5 + 0.5) = 8. A small component can
    // miss every sampled position and vanish from the reduced image, yet its record stays.
    if (scale > 1.0) {
        Rect reduced = frame;
        reduced.DivideOutward(scale);
        boost::shared_ptr<SingleChannelImage<unsigned short>> small =
            MakeSharedImage(new SingleChannelImage<unsigned short>(reduced));
        small->outsideValue = kNoComponent;
        for (int32_t y = reduced.top; y < reduced.bottom; ++y) {
            unsigned short* out = small->SampleAddress(reduced.left, y);
            const double sy = std::floor(static_cast<double>(y) * scale + 0.5);
            const bool rowInside = sy >= frame.top && sy < frame.bottom;
            for (int32_t x = reduced.left; x < reduced.right; ++x) {
                const double sx = std::floor(static_cast<double>(x) * scale + 0.5);
                unsigned short value = kNoComponent;
                // The range test is done on doubles, before the casts, so no coordinate outside
                // the frame is converted or read. With frame.left = -1 and scale 2.5, column -1
                // maps to -2 and gets 65535.
                if (rowInside && sx >= frame.left && sx < frame.right)
                    value = *image->SampleAddress(static_cast<int32_t>(sx), static_cast<int32_t>(sy));
                out[x - reduced.left] = value;
            }
        }
        // From here imageRow would address the reduced image with full-size coordinates, so it
        // must not be called any more.
        image = small;
        for (ConnectedComponent& c : components)
            c.bounds.DivideOutward(scale);
    }
    labels = image;

    if (progress)
        progress->SetProgress(0.4);
    // Position orders compare the reduced bounds. At scale 2, bottoms 7 and 8 both become 4, so
    // these two components stay in index order.
    SortComponents(components, order);
    if (progress)
        progress->SetProgress(1.0);
    abort.ThrowIfAborted();
    // Set last, so an abort or failed allocation leaves the caller's status untouched, although
    // `count`, `components` or `labels` may already hold new values.
    status = 0;
}

// The template's body is in this source file, so only the sample types instantiated here link; a
// further type needs its own line.
template void ConnectedComponents::Label<unsigned char>(int&, AbortTester&, ProgressUpdateSink*,
                                                        const SingleChannelImage<unsigned char>&, int, double, int);
template void ConnectedComponents::Label<unsigned short>(int&, AbortTester&, ProgressUpdateSink*,
                                                         const SingleChannelImage<unsigned short>&, int, double, int);

} // namespace didora
