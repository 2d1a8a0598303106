#pragma once
// Walkers over the points of a rectangle, without an image. Same pattern and
// progress rule as the image walkers: BeginRect, then while IsValid use x and
// y and call Next; progress from + (to - from) * count / total once per
// finished row.

#include "image/core/ProgressUpdateSink.h"
#include "image/core/Rect.h"

#include <cstdint>

namespace didora {

class RectIteratorInterface {
public:
    /// Everything zero: no rectangle, no sink, range 0 to 0, not valid.
    RectIteratorInterface() = default;
    virtual ~RectIteratorInterface() = default;
    virtual void BeginRect(const Rect& r, ProgressUpdateSink* progress = nullptr, double fromValue = 0.0,
                           double toValue = 1.0) = 0;
    virtual void Next() = 0;
    virtual bool IsValid() const = 0;
    virtual bool AtLineStart() const = 0;

    Rect rect;
    int32_t x = 0;
    int32_t y = 0;
    uint32_t count = 0;
    uint32_t total = 0;
    ProgressUpdateSink* sink = nullptr;
    double from = 0.0;
    double to = 0.0;
    bool valid = false;
};

/// Rows top to bottom, x fastest. An empty rectangle yields no point.
class RectIteratorLeftToRightTopToBottom final : public RectIteratorInterface {
public:
    void BeginRect(const Rect& r, ProgressUpdateSink* progress = nullptr, double fromValue = 0.0,
                   double toValue = 1.0) override
    {
        if (r.IsEmpty()) {
            valid = false;
            return;
        }
        rect = r;
        valid = true;
        x = r.left;
        y = r.top;
        count = 0;
        total = static_cast<uint32_t>(r.Width()) * static_cast<uint32_t>(r.Height());
        sink = progress;
        from = fromValue;
        to = toValue;
    }

    void Next() override
    {
        ++count;
        if (++x < rect.right)
            return;
        x = rect.left;
        if (++y >= rect.bottom)
            valid = false;
        if (sink)
            sink->SetProgress(from + (to - from) * (static_cast<double>(count) / static_cast<double>(total)));
    }

    bool IsValid() const override { return valid; }
    bool AtLineStart() const override { return x == rect.left; }
};

} // namespace didora
