/*
 * Checks two raw buffers, wraps them as typed image views, cuts the destination into tiles and
 * resamples these in parallel, folding the tile results into one. ResizeImage picks the sample
 * type and hands over to ResizeAtDepth, which validates both layouts before a view is built.
 * MakeScaleTiles also serves callers that hold images of their own and run the tiles themselves.
 * The tile functor turns exceptions into result codes, so the parallel loop needs no error
 * handling and a failed tile does not stop the others.
 */
#include "image/qt/ImageResize.h"

#include "image/core/ParallelFor.h"

#include <algorithm>
#include <new>
#include <vector>

namespace didora {

namespace ImageResize {

template <typename T>
KWResult ScaleTile<T>::operator()(const boost::shared_ptr<ScaleTileData<T>>& tile) const
{
    if (!tile || !tile->dst || !tile->src)
        return KWResult(KWResult::Failed);
    try {
        tile->dst->Resample(*tile->src, tile->srcRect, tile->dstRect, tile->filter);
        return KWResult(KWResult::Done);
    } catch (const std::bad_alloc&) {
        return KWResult::FromCode(KWResult::OutOfMemory);
    } catch (...) {
        return KWResult(KWResult::Failed);
    }
}

// The accumulator is overwritten, not ranked by severity, so the order of the calls matters:
// Failed, Done, OutOfMemory ends as OutOfMemory, while the same three reversed end as Failed.
void ReduceResult(KWResult& acc, const KWResult& tile)
{
    switch (tile.Code()) {
    case KWResult::OutOfMemory:
        acc = KWResult(KWResult::OutOfMemory);
        break;
    case KWResult::Failed:
    case KWResult::Cancelled:
        acc = KWResult(KWResult::Failed);
        break;
    default:
        break;
    }
}

// The functor's body is visible only in this source file, so a further sample type needs its own
// instantiation here to link.
template class ScaleTile<unsigned char>;
template class ScaleTile<unsigned short>;

} // namespace ImageResize

namespace {

/// Whether `buffer` holds its bounds with whole samples of `sampleBytes`.
bool LayoutHolds(const KWImageBuffer& buffer, int32_t sampleBytes)
{
    // Empty bounds pass before the pointer is looked at, so an empty buffer may have null data and
    // zero steps.
    if (buffer.bounds.IsEmpty())
        return true;
    if (buffer.data == nullptr || buffer.pixelBytes <= 0 || buffer.rowBytes <= 0)
        return false;
    // Both steps must be whole samples because the view counts its pixel step in samples. With
    // 2-byte samples, 8 bytes per pixel pass and 7 fail.
    if (buffer.pixelBytes % sampleBytes != 0 || buffer.rowBytes % sampleBytes != 0)
        return false;
    // The subtraction is widened first, since bounds far apart on both sides of zero would
    // overflow 32 bits. A row 100 pixels wide at 4 bytes per pixel needs at least 400 row bytes;
    // padding beyond that is accepted.
    const int64_t width = static_cast<int64_t>(buffer.bounds.right) - buffer.bounds.left;
    return static_cast<int64_t>(buffer.rowBytes) >= width * buffer.pixelBytes;
}

/// A non-owning view of the buffer's memory as samples of T.
template <typename T>
boost::shared_ptr<Image<T>> ViewOf(const KWImageBuffer& buffer, const PixelFormat& format)
{
    const int32_t sampleBytes = static_cast<int32_t>(sizeof(T));
    // The row step stays in bytes while the pixel step becomes samples: 8 bytes per pixel at 16
    // bits give a step of 4. The division is exact only because LayoutHolds has run before.
    const KWImageBuffer memory(buffer.data, buffer.rowBytes, sampleBytes, buffer.pixelBytes / sampleBytes,
                               buffer.bounds);
    return MakeSharedImage(new Image<T>(format, memory));
}

template <typename T>
KWResult ResizeAtDepth(KWImageBuffer& dst, const KWImageBuffer& src, const PixelFormat& format, const Rect& srcRect,
                       const Rect& dstRect, int32_t filter, int32_t n)
{
    const int32_t sampleBytes = static_cast<int32_t>(sizeof(T));
    if (!LayoutHolds(dst, sampleBytes) || !LayoutHolds(src, sampleBytes))
        return KWResult(KWResult::Failed);
    // This comes after both layout checks, so a malformed source still gives Failed for an empty
    // destination, but before the step comparison, which an empty destination therefore skips.
    if (dst.bounds.IsEmpty())
        return KWResult(KWResult::Done);
    // One format describes both views, so their pixels must be equally far apart.
    if (dst.pixelBytes != src.pixelBytes)
        return KWResult(KWResult::Failed);
    const boost::shared_ptr<Image<T>> dstView = ViewOf<T>(dst, format);
    const boost::shared_ptr<Image<T>> srcView = ViewOf<T>(src, format);
    const ImageResize::ScaleTileList<T> tiles = MakeScaleTiles<T>(dstView, srcView, srcRect, dstRect, filter, n);
    if (tiles.empty())
        return KWResult(KWResult::Done);
    // On this thread and on the helpers that are free: a blocking map of the
    // pool would wait for its queued share behind long render tasks, and the
    // UI thread resizes for the display while a render keeps the pool busy.
    std::vector<KWResult> results(tiles.size());
    const ImageResize::ScaleTile<T> run;
    // Each index writes its own element of the presized vector, so the threads need no lock. The
    // reduction below then runs in cell order on this thread, which makes the combined code
    // independent of the order in which tiles finish.
    ParallelFor(static_cast<int>(tiles.size()), std::max(1, n), [&](int i) { results[i] = run(tiles[i]); });
    KWResult result;
    for (const KWResult& tile : results)
        ImageResize::ReduceResult(result, tile);
    return result;
}

} // namespace

template <typename T>
ImageResize::ScaleTileList<T> MakeScaleTiles(const boost::shared_ptr<Image<T>>& dst,
                                             const boost::shared_ptr<Image<T>>& src, const Rect& srcRect,
                                             const Rect& dstRect, int32_t filter, int32_t n)
{
    ImageResize::ScaleTileList<T> tiles;
    if (!dst || dst->Bounds().IsEmpty())
        return tiles;
    // The requested count goes through DisjointCellCount first; splitting by the raw n could give
    // a small destination overlapping cells, which two threads would then write at once.
    const std::vector<Rect> cells = dst->Bounds().SplitIntoCells(dst->Bounds().DisjointCellCount(n));
    tiles.reserve(cells.size());
    for (const Rect& cell : cells) {
        if (cell.IsEmpty())
            continue;
        auto tile = boost::shared_ptr<ImageResize::ScaleTileData<T>>(new ImageResize::ScaleTileData<T>());
        // The view borrows the destination's pixels; its deleter keeps the
        // destination object alive for as long as any tile can still write.
        tile->dst = boost::shared_ptr<Image<T>>(new Image<T>(*dst, cell), [owner = dst](Image<T>* view) {
            delete view;
        });
        tile->src = src;
        // Both rectangles are those of the whole resize, not of the cell. Narrowing them to the
        // cell would change the scale mapping and show seams between tiles.
        tile->srcRect = srcRect;
        tile->dstRect = dstRect;
        tile->filter = filter;
        tiles.push_back(tile);
    }
    return tiles;
}

template ImageResize::ScaleTileList<unsigned char>
MakeScaleTiles<unsigned char>(const boost::shared_ptr<Image<unsigned char>>&,
                              const boost::shared_ptr<Image<unsigned char>>&, const Rect&, const Rect&, int32_t,
                              int32_t);
template ImageResize::ScaleTileList<unsigned short>
MakeScaleTiles<unsigned short>(const boost::shared_ptr<Image<unsigned short>>&,
                               const boost::shared_ptr<Image<unsigned short>>&, const Rect&, const Rect&, int32_t,
                               int32_t);

KWResult ResizeImage(KWImageBuffer& dst, const KWImageBuffer& src, int32_t depth, const PixelFormat& format,
                     const Rect& srcRect, const Rect& dstRect, int32_t filter, int32_t n)
{
    switch (depth) {
    case 1:
        return ResizeAtDepth<unsigned char>(dst, src, format, srcRect, dstRect, filter, n);
    case 2:
        return ResizeAtDepth<unsigned short>(dst, src, format, srcRect, dstRect, filter, n);
    default:
        return KWResult(KWResult::Failed);
    }
}

} // namespace didora
