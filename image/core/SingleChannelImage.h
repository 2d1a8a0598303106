#pragma once
// A one-sample-per-pixel picture: masks, alpha planes, height fields,
// distance maps, per-pixel vectors, grids of records. The layout and rules of
// Image<T> with the single-channel format {666, 1, no alpha, 1, 1, 1},
// followed by `outsideValue`, the value that reads outside the rectangle
// return.

#include "image/core/Image.h"
#include "image/core/Vector2.h"

namespace didora {

template <typename T>
class SingleChannelImage : public Image<T> {
public:
    /// Owning image over `bounds`, outside value T() (0 for the sample types).
    /// Samples are not initialised. Throws std::bad_alloc ("bad allocation").
    explicit SingleChannelImage(const Rect& bounds) : Image<T>(PixelFormat::SingleChannel(), bounds), outsideValue() {}

    /// A view of a one-channel buffer of sizeof(T)-byte samples (not owned).
    explicit SingleChannelImage(const KWImageBuffer& memory)
        : Image<T>(PixelFormat::SingleChannel(), memory), outsideValue()
    {
    }

    /// A view of the part of `source` inside `area` (clipped), keeping its
    /// outside value.
    SingleChannelImage(const SingleChannelImage& source, const Rect& area)
        : Image<T>(source, area), outsideValue(source.outsideValue)
    {
    }

    SingleChannelImage(SingleChannelImage&&) noexcept = default;
    SingleChannelImage& operator=(SingleChannelImage&&) noexcept = default;

    /// The sample at (x, y); no bounds check.
    T* SampleAddress(int32_t x, int32_t y) const { return this->PixelAddress(x, y); }

    /// The sample when the point lies in the rect, else the outside value.
    T GetValue(const IntPoint& p) const
    {
        return this->Bounds().ContainsPoint(p) ? *this->PixelAddress(p.x, p.y) : outsideValue;
    }

    /// Bilinear value at a real point: the four neighbours around (floor x,
    /// floor y), each the outside value beyond the rect; exactly their value
    /// when all four are equal; otherwise
    /// (P00 (1 - fy) + P01 fy)(1 - fx) + (P10 (1 - fy) + P11 fy) fx in double,
    /// truncated for integer samples. unsigned char, unsigned short, float.
    T SampleBilinear(const DoublePoint& point) const;

    /// Central differences ((v(x+1, y) - v(x-1, y)) * 0.5, (v(x, y+1) - v(x, y-1)) * 0.5),
    /// neighbours beyond the rect reading the outside value; computed in T.
    /// float, double.
    Vector2<T> GradientAt(const IntPoint& p) const
    {
        const T dx = GetSample(p.x + 1, p.y) - GetSample(p.x - 1, p.y);
        const T dy = GetSample(p.x, p.y + 1) - GetSample(p.x, p.y - 1);
        return Vector2<T>(dx * static_cast<T>(0.5), dy * static_cast<T>(0.5));
    }
    /// GradientAt with the differences (formed in T) widened to double before
    /// halving. float.
    Vector2<double> Gradient(const IntPoint& p) const
    {
        const T dx = GetSample(p.x + 1, p.y) - GetSample(p.x - 1, p.y);
        const T dy = GetSample(p.x, p.y + 1) - GetSample(p.x, p.y - 1);
        return Vector2<double>(static_cast<double>(dx) * 0.5, static_cast<double>(dy) * 0.5);
    }

    /// Over the overlap, the destination's alpha sample takes this image's
    /// value; nothing when the destination has no alpha. unsigned char,
    /// unsigned short.
    void CopyToAlpha(Image<T>& destination) const;
    /// Copies the rows of the overlap with `source`; every other pixel of this
    /// image takes `fill`. unsigned char, unsigned short.
    void CopyFromAndFill(const SingleChannelImage& source, T fill);

    // Walkers over single samples; same rules as Image<T>'s walkers, with
    // `current` pointing at the current sample.

    class IteratorInterface : public detail::WalkerInterface<SingleChannelImage> {
    public:
        explicit IteratorInterface(SingleChannelImage& walked) : detail::WalkerInterface<SingleChannelImage>(walked) {}
        T*& Cursor() { return current; }

        T* current = nullptr; ///< the current sample while walking
    };

    class ConstIteratorInterface : public detail::WalkerInterface<const SingleChannelImage> {
    public:
        explicit ConstIteratorInterface(const SingleChannelImage& walked)
            : detail::WalkerInterface<const SingleChannelImage>(walked)
        {
        }
        const T*& Cursor() { return current; }

        const T* current = nullptr;
        bool valid = false;
    };

    class LeftToRightTopToBottomIterator final
        : public detail::OrderedWalker<IteratorInterface, detail::WalkOrder::Rows> {
        using Base = detail::OrderedWalker<IteratorInterface, detail::WalkOrder::Rows>;

    public:
        explicit LeftToRightTopToBottomIterator(SingleChannelImage& walked) : Base(walked) {}
    };

    class TopToBottomLeftToRightIterator final
        : public detail::OrderedWalker<IteratorInterface, detail::WalkOrder::Columns> {
        using Base = detail::OrderedWalker<IteratorInterface, detail::WalkOrder::Columns>;

    public:
        explicit TopToBottomLeftToRightIterator(SingleChannelImage& walked) : Base(walked) {}
    };

    class LeftToRightTopToBottomConstIterator final : public detail::ConstRowWalker<ConstIteratorInterface> {
        using Base = detail::ConstRowWalker<ConstIteratorInterface>;

    public:
        explicit LeftToRightTopToBottomConstIterator(const SingleChannelImage& walked) : Base(walked) {}
    };

    T outsideValue;

private:
    T GetSample(int32_t x, int32_t y) const
    {
        const Rect& b = this->Bounds();
        if (x < b.left || x >= b.right || y < b.top || y >= b.bottom)
            return outsideValue;
        return *this->PixelAddress(x, y);
    }
};

} // namespace didora
