#pragma once
// A walker over the 2 x 2 sample cells of a single-channel image that stops
// only on the cells an iso-line at a threshold passes through: cells whose
// four corner samples do not all lie on the same side of the threshold.
//
// On each such cell it exposes the cell's top-left corner (x, y), pointers to
// the four corner samples and, per corner, whether the sample is strictly
// above the threshold (a NaN float sample counts as not above). Corners
// outside the image's rectangle read the image's outside value. It computes no
// crossing positions; users interpolate along the cell edges themselves.
//
// Walk rectangle: BeginRect moves a left or top edge that coincides with the
// image's edge one cell outward, so the cells straddling that image edge are
// visited too; at the right and bottom edges the last cells already straddle
// the edge. The first row's cells start at x = left, every later row starts
// one cell further left (x = left - 1), where AtLineStart is true. An empty
// rectangle gives no cell.
//
// Progress: once per row change, from + (to - from) * min(1, count / total).
// Cancellation: `abort`, when set, is asked once per row change (a walk over
// a large uniform area returns to its caller only at its end).
//
// The walker only reads its image; it belongs to the thread that drives it.
// Instantiated for unsigned char, unsigned short and float samples.

#include "effects/framework/core/AbortTester.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/Rect.h"
#include "image/core/SingleChannelImage.h"

#include <cstdint>

namespace didora {

template <typename T>
class ContourIterator : public SingleChannelImage<T>::IteratorInterface {
public:
    using Base = typename SingleChannelImage<T>::IteratorInterface;

    /// Walks `walked` (only read, never written) at `threshold`.
    ContourIterator(const SingleChannelImage<T>& walked, T level)
        : Base(const_cast<SingleChannelImage<T>&>(walked)), threshold(level)
    {
    }

    void BeginRect(const Rect& r, ProgressUpdateSink* progress = nullptr, double fromValue = 0.0,
                   double toValue = 1.0) override
    {
        this->sink = progress;
        this->from = fromValue;
        this->to = toValue;
        this->count = 0;
        this->current = nullptr;
        const Rect& ib = this->image->Bounds();
        m_imageLeft = ib.left;
        m_imageRight = ib.right;
        if (r.IsEmpty()) {
            this->rect = r;
            this->x = r.left;
            this->y = r.bottom;
            this->total = 0;
            return;
        }
        Rect walk = r;
        if (walk.left == ib.left)
            walk.left = r.left - 1;
        if (walk.top == ib.top)
            walk.top = r.top - 1;
        this->rect = walk;
        this->x = walk.left;
        this->y = walk.top;
        const int64_t cells = (static_cast<int64_t>(walk.right) - walk.left) * (static_cast<int64_t>(walk.bottom) - walk.top);
        this->total = cells > static_cast<int64_t>(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(cells);
        this->step = this->image->pixelStep;
        this->lineWrap = this->image->rowStep - (walk.right - walk.left + 1) * this->step;
        LoadRows();
        LoadAllCorners();
        if (AllEqual())
            Advance();
    }

    void Next() override { Advance(); }
    bool IsValid() const override { return this->y < this->rect.bottom; }
    bool AtLineStart() const override { return static_cast<int64_t>(this->x) == static_cast<int64_t>(this->rect.left) - 1; }

    /// Steps to the next crossing cell; uniform cells are skipped here without
    /// returning to the caller. After the last row IsValid is false.
    virtual void Advance()
    {
        const int32_t right = this->rect.right;
        for (;;) {
            ++this->count;
            ++this->x;
            if (this->x >= right) {
                ++this->y;
                this->x = this->rect.left - 1;
                if (this->sink) {
                    double fraction = 1.0;
                    if (this->total != 0) {
                        fraction = static_cast<double>(this->count) / static_cast<double>(this->total);
                        if (fraction > 1.0)
                            fraction = 1.0;
                    }
                    this->sink->SetProgress(this->from + (this->to - this->from) * fraction);
                }
                if (this->y >= this->rect.bottom)
                    return;
                if (abort)
                    abort->ThrowIfAborted();
                LoadRows();
                LoadAllCorners();
            } else {
                topLeft = topRight;
                bottomLeft = bottomRight;
                topLeftAbove = topRightAbove;
                bottomLeftAbove = bottomRightAbove;
                topRight = Corner(this->x + 1, m_rowTop);
                bottomRight = Corner(this->x + 1, m_rowBottom);
                topRightAbove = *topRight > threshold;
                bottomRightAbove = *bottomRight > threshold;
            }
            if (!AllEqual())
                return;
        }
    }

    T threshold;
    /// Asked once per row change when set (not owned).
    AbortTester* abort = nullptr;
    // Corners of the current cell: (x, y), (x + 1, y), (x, y + 1), (x + 1, y + 1).
    const T* topLeft = nullptr;
    const T* topRight = nullptr;
    const T* bottomLeft = nullptr;
    const T* bottomRight = nullptr;
    bool topLeftAbove = false;
    bool topRightAbove = false;
    bool bottomLeftAbove = false;
    bool bottomRightAbove = false;

private:
    /// Row pointers (at the image's left column) for rows y and y + 1, or null
    /// for a row outside the image.
    void LoadRows()
    {
        m_rowTop = RowStart(this->y);
        m_rowBottom = RowStart(static_cast<int64_t>(this->y) + 1);
    }

    const T* RowStart(int64_t row) const
    {
        const Rect& ib = this->image->Bounds();
        if (row < ib.top || row >= ib.bottom || ib.IsEmpty())
            return nullptr;
        return this->image->PixelAddress(ib.left, static_cast<int32_t>(row));
    }

    const T* Corner(int64_t cx, const T* row) const
    {
        if (row == nullptr || cx < m_imageLeft || cx >= m_imageRight)
            return &this->image->outsideValue;
        return row + (cx - m_imageLeft) * this->image->pixelStep;
    }

    void LoadAllCorners()
    {
        const int64_t cx = this->x;
        topLeft = Corner(cx, m_rowTop);
        topRight = Corner(cx + 1, m_rowTop);
        bottomLeft = Corner(cx, m_rowBottom);
        bottomRight = Corner(cx + 1, m_rowBottom);
        topLeftAbove = *topLeft > threshold;
        topRightAbove = *topRight > threshold;
        bottomLeftAbove = *bottomLeft > threshold;
        bottomRightAbove = *bottomRight > threshold;
    }

    bool AllEqual() const
    {
        return topLeftAbove == topRightAbove && topLeftAbove == bottomLeftAbove && topLeftAbove == bottomRightAbove;
    }

    const T* m_rowTop = nullptr;
    const T* m_rowBottom = nullptr;
    int32_t m_imageLeft = 0;
    int32_t m_imageRight = 0;
};

} // namespace didora
