#pragma once
// The machinery shared by the image walkers of Image<T> and
// SingleChannelImage<T>: beginning and stepping a walk in row or column
// order, the common interface fields, and the concrete walker templates.
//
// Progress goes to the sink once per finished line (row or column):
// from + (to - from) * count / total; the last report of a complete walk is
// `to`; an empty rectangle ends the walk at once and reports nothing. The
// per-pixel step is one pointer addition and one comparison.

#include "image/core/ProgressUpdateSink.h"
#include "image/core/Rect.h"

#include <cstdint>

namespace didora {

namespace detail {

/// Row order (x fastest) or column order (y fastest) of a walk.
enum class WalkOrder { Rows, Columns };

/// Positions a walker on the first pixel of a non-empty rectangle and sets
/// its steps and progress range. Returns false (touching nothing) for an empty
/// rectangle.
template <WalkOrder kOrder, typename Walker, typename ImageT, typename Ptr>
inline bool BeginWalk(Walker& w, const ImageT& image, Ptr& current, const Rect& r, ProgressUpdateSink* sink,
                      double from, double to)
{
    if (r.IsEmpty())
        return false;
    w.rect = r;
    w.x = r.left;
    w.y = r.top;
    current = image.PixelAddress(r.left, r.top);
    if (kOrder == WalkOrder::Rows) {
        w.step = image.pixelStep;
        w.lineWrap = image.rowStep - r.Width() * image.pixelStep;
    } else {
        w.step = image.rowStep;
        w.lineWrap = image.pixelStep - r.Height() * image.rowStep;
    }
    w.count = 0;
    w.total = static_cast<uint32_t>(r.Width()) * static_cast<uint32_t>(r.Height());
    w.sink = sink;
    w.from = from;
    w.to = to;
    return true;
}

/// One step of a walk. Returns true when a line (row or column) was finished,
/// after the pointer has moved to the start of the next line and progress
/// from + (to - from) * count / total has been reported.
template <WalkOrder kOrder, typename Walker, typename Ptr>
inline bool StepWalk(Walker& w, Ptr& current)
{
    ++w.count;
    current += w.step;
    if (kOrder == WalkOrder::Rows) {
        if (++w.x < w.rect.right)
            return false;
        w.x = w.rect.left;
        ++w.y;
    } else {
        if (++w.y < w.rect.bottom)
            return false;
        w.y = w.rect.top;
        ++w.x;
    }
    current += w.lineWrap;
    if (w.sink)
        w.sink->SetProgress(w.from + (w.to - w.from) * (static_cast<double>(w.count) / static_cast<double>(w.total)));
    return true;
}

/// An empty rectangle ends a walk at once: the walker stands past the last
/// line of that rectangle (the rectangle is kept so the test sees its edge).
template <WalkOrder kOrder, typename Walker>
inline void EndWalkEmpty(Walker& w, const Rect& r)
{
    w.rect = r;
    if (kOrder == WalkOrder::Rows)
        w.y = r.bottom;
    else
        w.x = r.right;
}


/// What every image walker interface holds and does: the walked image (not
/// owned), the rectangle, the position, the step counts, the progress sink
/// and range, and the pointer steps. Begin walks the image's own rectangle.
template <typename ImageT>
class WalkerInterface {
public:
    explicit WalkerInterface(ImageT& walked) : image(&walked) {}
    virtual ~WalkerInterface() = default;
    /// BeginRect over the image's own rectangle.
    virtual void Begin(ProgressUpdateSink* progress = nullptr, double fromValue = 0.0, double toValue = 1.0)
    {
        BeginRect(image->Bounds(), progress, fromValue, toValue);
    }
    /// Starts a walk of `r` (inside the image; never clipped), reporting into
    /// the part [fromValue, toValue] of `progress` (may be null).
    virtual void BeginRect(const Rect& r, ProgressUpdateSink* progress = nullptr, double fromValue = 0.0,
                           double toValue = 1.0) = 0;
    virtual void Next() = 0;
    virtual bool IsValid() const = 0;
    virtual bool AtLineStart() const = 0;

    ImageT* image;
    Rect rect; ///< all zero until the first BeginRect
    int32_t x = 0;
    int32_t y = 0;
    uint32_t count = 0; ///< steps since BeginRect
    uint32_t total = 0; ///< width x height of rect
    ProgressUpdateSink* sink = nullptr;
    double from = 0.0;
    double to = 0.0;
    int32_t step = 0;     ///< samples to the next pixel in walking order
    int32_t lineWrap = 0; ///< samples added at the end of a line on top of step
};

/// A mutable walker in row or column order over an interface that exposes
/// its current-pointer as Cursor(). Rows: valid while y < bottom, standing at
/// (left, bottom) after a complete walk. Columns: valid while x < right.
template <typename Interface, WalkOrder kOrder>
class OrderedWalker : public Interface {
public:
    template <typename ImageT>
    explicit OrderedWalker(ImageT& walked) : Interface(walked)
    {
    }
    void BeginRect(const Rect& r, ProgressUpdateSink* progress = nullptr, double fromValue = 0.0,
                   double toValue = 1.0) override
    {
        if (!BeginWalk<kOrder>(*this, *this->image, this->Cursor(), r, progress, fromValue, toValue))
            EndWalkEmpty<kOrder>(*this, r);
    }
    void Next() override { StepWalk<kOrder>(*this, this->Cursor()); }
    bool IsValid() const override
    {
        return kOrder == WalkOrder::Rows ? this->y < this->rect.bottom : this->x < this->rect.right;
    }
    bool AtLineStart() const override
    {
        return kOrder == WalkOrder::Rows ? this->x == this->rect.left : this->y == this->rect.top;
    }
};

/// A read-only walker in row order; `valid` is set by BeginRect and cleared
/// when the walk is over.
template <typename Interface>
class ConstRowWalker : public Interface {
public:
    template <typename ImageT>
    explicit ConstRowWalker(ImageT& walked) : Interface(walked)
    {
    }
    void BeginRect(const Rect& r, ProgressUpdateSink* progress = nullptr, double fromValue = 0.0,
                   double toValue = 1.0) override
    {
        this->valid = BeginWalk<WalkOrder::Rows>(*this, *this->image, this->Cursor(), r, progress, fromValue, toValue);
    }
    void Next() override
    {
        if (StepWalk<WalkOrder::Rows>(*this, this->Cursor()) && this->y >= this->rect.bottom)
            this->valid = false;
    }
    bool IsValid() const override { return this->valid; }
    bool AtLineStart() const override { return this->x == this->rect.left; }
};

} // namespace detail

} // namespace didora
