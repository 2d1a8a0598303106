#pragma once
// Working images whose pixel memory is handed on between the cells of one
// stage.
//
// The cells of a render often each make a working image of the cell's size
// (a height field, an unlit colour plane) of a megabyte or so and drop it
// when the cell is done. Such a block comes from the heap, which gives the
// pages of a freed block at its top back to the system, so the next cell's
// image is faulted in and zeroed page by page again. A PixelShelf that lives
// as long as the stage's tasks keeps the blocks of finished cells for the
// cells that follow: it holds at most as many as were in use at once, and
// they go with it. A ShelfImage is an image over such a block (or an image
// of its own without a shelf); its pixels start as whatever the block's last
// user left, as a new image's start undefined. Any thread at any time.

#include "image/core/Image.h"
#include "image/core/KWImageBuffer.h"
#include "image/core/LargeBlock.h"
#include "image/core/PixelFormat.h"
#include "image/core/Rect.h"
#include "image/core/ScratchShelf.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace didora {

class PixelShelf {
public:
    struct Block {
        LargeArray<uint8_t> data;
        size_t bytes = 0; ///< what data holds
    };

    /// The smallest kept block of at least `bytes`, or a new one a sixteenth
    /// larger (so that a cell a row or a column larger than the one before
    /// can take it later). Throws std::bad_alloc.
    Block Take(size_t bytes)
    {
        std::optional<Block> kept = m_kept.Take([bytes](const std::vector<Block>& blocks) {
            size_t best = blocks.size();
            for (size_t i = 0; i < blocks.size(); ++i) {
                if (blocks[i].bytes >= bytes && (best == blocks.size() || blocks[i].bytes < blocks[best].bytes))
                    best = i;
            }
            return best;
        });
        if (kept)
            return std::move(*kept);
        const size_t room = bytes <= std::numeric_limits<size_t>::max() - bytes / 16 ? bytes + bytes / 16 : bytes;
        Block block;
        block.data = MakeLargeArray<uint8_t>(room == 0 ? 1 : room);
        block.bytes = room;
        return block;
    }

    /// Keeps `block` for a later cell (or lets it go where it cannot).
    void Give(Block&& block) noexcept
    {
        if (block.data)
            m_kept.Give(std::move(block));
    }

    /// The blocks kept now.
    size_t KeptCount() { return m_kept.KeptCount(); }

private:
    HandOnShelf<Block> m_kept;
};

/// An Image<T> or SingleChannelImage<T> over `bounds` whose pixels lie in a
/// block of `shelf` (given back when the ShelfImage goes), or, without a
/// shelf, in memory of its own. `format` gives the samples per pixel (for a
/// single-channel image PixelFormat::SingleChannel()). Throws std::bad_alloc
/// as the image's own constructor does.
template <typename ImageT>
class ShelfImage {
public:
    ShelfImage(PixelShelf* shelf, const PixelFormat& format, const Rect& bounds) : m_shelf(shelf)
    {
        using Sample = typename ImageT::SampleType;
        if (!shelf) {
            if constexpr (std::is_constructible_v<ImageT, const Rect&>)
                m_image.emplace(bounds);
            else
                m_image.emplace(format, bounds);
            return;
        }
        const int32_t channels = format.colorChannels + (format.hasAlpha ? 1 : 0);
        const int64_t width = std::max<int64_t>(static_cast<int64_t>(bounds.right) - bounds.left, 0);
        const int64_t height = std::max<int64_t>(static_cast<int64_t>(bounds.bottom) - bounds.top, 0);
        const int64_t row = KWImageBuffer::RoundedRowBytes(width, static_cast<int32_t>(sizeof(Sample)), channels);
        if (row > std::numeric_limits<int32_t>::max() || (row > 0 && height > INT64_MAX / row))
            throw std::bad_alloc();
        m_block = shelf->Take(static_cast<size_t>(row * height));
        const KWImageBuffer memory(m_block.data.get(), static_cast<int32_t>(row), static_cast<int32_t>(sizeof(Sample)),
                                   channels, bounds);
        if constexpr (std::is_constructible_v<ImageT, const KWImageBuffer&>)
            m_image.emplace(memory);
        else
            m_image.emplace(format, memory);
    }

    ShelfImage(const ShelfImage&) = delete;
    ShelfImage& operator=(const ShelfImage&) = delete;

    ~ShelfImage()
    {
        m_image.reset();
        if (m_shelf)
            m_shelf->Give(std::move(m_block));
    }

    ImageT& operator*() { return *m_image; }
    ImageT* operator->() { return &*m_image; }

private:
    PixelShelf* m_shelf;
    PixelShelf::Block m_block;
    std::optional<ImageT> m_image;
};

} // namespace didora
