#pragma once
// Tiled parallel resize: the destination is cut into near-square cells and
// each cell is resampled (Image<T>::Resample) on the calling thread and the
// helper threads of ParallelFor (the render pool once a render has run). Each tile maps through the rectangles of the whole resize, so
// a tiled result equals one untiled Resample byte for byte for every filter
// (filter 5 aside when source and destination have identical bounds: the
// untiled call copies, tiles point-sample).
//
// Tiles write disjoint cells of the destination through non-owning views and
// only read the source, so they take no lock. T is unsigned char or unsigned
// short.

#include "image/core/Image.h"
#include "image/core/KWImageBuffer.h"
#include "image/core/KWResult.h"
#include "image/core/PixelFormat.h"
#include "image/core/Rect.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <vector>

namespace didora {

namespace ImageResize {

/// One tile of a resize.
template <typename T>
struct ScaleTileData {
    /// A view of one cell of the destination; the tile writes exactly its
    /// bounds. It keeps the destination image object it views alive.
    boost::shared_ptr<Image<T>> dst;
    /// The whole source image, shared by every tile of one resize.
    boost::shared_ptr<Image<T>> src;
    Rect srcRect;       ///< source rectangle of the whole mapping
    Rect dstRect;       ///< destination rectangle of the whole mapping
    int32_t filter = 0; ///< filter code 0..5 (ResizeKernels.h)
};

template <typename T>
using ScaleTileList = std::vector<boost::shared_ptr<ScaleTileData<T>>>;

/// The tile functor of the parallel runs. Holds no data.
template <typename T>
class ScaleTile {
public:
    using argument_type = boost::shared_ptr<ScaleTileData<T>>;
    using result_type = KWResult;

    virtual ~ScaleTile() = default;

    /// Resamples the tile's cell. 0 when done, -108 when memory ran out, -1
    /// for any other failure (a null tile or image included). No exception
    /// leaves the call.
    virtual KWResult operator()(const boost::shared_ptr<ScaleTileData<T>>& tile) const;
};

/// Reduce step of the parallel runs: a tile result of -108 sets `acc` to
/// -108, -1 or 1 sets it to -1, anything else leaves it. The last failing
/// tile reduced decides between -108 and -1.
void ReduceResult(KWResult& acc, const KWResult& tile);

} // namespace ImageResize

/// Tiles for resampling `srcRect` of `src` onto `dstRect` into `dst`: the
/// destination's bounds (not dstRect) split into at most n near-square cells
/// (Rect::SplitIntoCells), empty cells skipped, in cell order. n below 1
/// counts as 1; a destination narrower or lower than n pixels gets one tile,
/// so cells never overlap. Throws std::bad_alloc.
template <typename T>
ImageResize::ScaleTileList<T> MakeScaleTiles(const boost::shared_ptr<Image<T>>& dst,
                                             const boost::shared_ptr<Image<T>>& src, const Rect& srcRect,
                                             const Rect& dstRect, int32_t filter, int32_t n);

/// Resizes `srcRect` of `src` onto `dstRect` of `dst` in n tiles through
/// ParallelFor and returns when every tile has run. The calling thread takes
/// part and never waits for a tile no helper has begun, so a busy pool slows
/// the call down to one thread's pace but does not hold it up.
///
/// `depth` 1 reads both buffers as 8-bit samples, 2 as 16-bit samples; both
/// are read with `format`, their steps being their byte counts divided by
/// the sample size. Result: 0 when done (also when the destination is
/// empty); -1 for another depth or for a buffer whose layout does not hold
/// its bounds (null data, pixel or row bytes not whole samples, rows shorter
/// than width x pixel bytes, differing pixel steps), nothing written then; a
/// failing tile gives -1 or -108 (ReduceResult) and leaves its cell unwritten.
/// Out of memory while making the tiles leaves as std::bad_alloc. Both
/// buffers must stay alive and unchanged by others during the call.
KWResult ResizeImage(KWImageBuffer& dst, const KWImageBuffer& src, int32_t depth, const PixelFormat& format,
                     const Rect& srcRect, const Rect& dstRect, int32_t filter, int32_t n);

} // namespace didora
