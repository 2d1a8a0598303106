#pragma once
// Splits the selected pixels of a mask (every sample other than 0) into
// 8-connected components: a 16-bit label image holding each selected pixel's
// component index (65535 elsewhere) and one record per component with its
// bounds and pixel count, sorted in one of four orders.
//
// Components are numbered in raster order of their first pixel (topmost row,
// then leftmost). The label image reserves 65535, so at most 65535
// components (indices 0..65534) are kept; components beyond that, in
// numbering order, are left out whole: their pixels hold 65535 and they get
// no record.
//
// The object belongs to the calling task; several tasks may label different
// masks, or read one mask, at the same time.

#include "effects/framework/core/AbortTester.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/Rect.h"
#include "image/core/SingleChannelImage.h"

#include <boost/shared_ptr.hpp>

#include <vector>

namespace didora {

struct ConnectedComponent {
    int index = 0;       ///< the component's value in the label image, 0-based
    Rect bounds;         ///< smallest rectangle holding its pixels (right/bottom exclusive)
    int pixelCount = 0;  ///< full-resolution pixel count
};

class ConnectedComponents {
public:
    /// Order codes of Label.
    enum Order {
        ByTopAscending = 1,
        ByBottomDescending = 2,
        ByPixelCountAscending = 3,
        ByPixelCountDescending = 4
    };

    /// The largest number of components a label image can hold.
    static constexpr int kMaxComponents = 65535;
    /// Label-image value of pixels outside every component.
    static constexpr unsigned short kNoComponent = 65535;

    ConnectedComponents() = default;
    ~ConnectedComponents();

    /// Labels `mask` (only read). The label image covers the mask's rectangle
    /// grown by 1 on every side. Status 0: at least one component, records
    /// sorted by `order` (1 top ascending, 2 bottom descending, 3 pixel count
    /// ascending, 4 pixel count descending, anything else index order; equal
    /// keys stay in index order). Status -1: the mask selects no pixel; the
    /// label image is all 0, `count` 0 and the records are left as they were.
    /// With scale > 1 the label image is resampled to the rectangle divided
    /// by the scale (outward), each pixel taking the label at
    /// (floor(x * scale + 0.5), floor(y * scale + 0.5)), and every record's
    /// bounds are divided the same way. Progress 0.2, 0.3, 0.4, 1.0 on
    /// `progress` (may be null); abort.ThrowIfAborted per row of the marking,
    /// labelling and resolution passes and between passes. Throws std::bad_alloc when
    /// memory runs out. With `threads` > 1 the marking, labelling (while each
    /// band's labels fit in the label image) and resolution passes run in
    /// bands of rows on the engines' helper threads (ParallelFor); the labels
    /// and records are the same for any count.
    template <typename T>
    void Label(int& status, AbortTester& abort, ProgressUpdateSink* progress, const SingleChannelImage<T>& mask,
               int order, double scale, int threads = 1);

    /// The same for callers that pass their render seed; labelling draws no
    /// random numbers and ignores it.
    template <typename T>
    void Label(int& status, AbortTester& abort, ProgressUpdateSink* progress, int /*seed*/,
               const SingleChannelImage<T>& mask, int order, double scale)
    {
        Label(status, abort, progress, mask, order, scale);
    }

    /// Number of components after Label.
    int count = 0;
    std::vector<ConnectedComponent> components;
    /// The label image; users may keep it after the object is gone.
    boost::shared_ptr<SingleChannelImage<unsigned short>> labels;
};

} // namespace didora
