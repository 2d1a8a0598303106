#pragma once
// The stroke rasteriser: simple vector shapes turned into per-pixel coverage
// with a soft inner edge. Discs and convex polygons (outline pushed outward by
// a perturbation), convex polygons sampled through a 2-D displacement, quad
// strips and thick polylines hand each covered pixel and its coverage (0..1)
// to a pixel sink, IDrawPixel; two quad-strip variants composite a per-vertex
// colour straight into an 8-bit or 16-bit image.
//
// Geometry: pixels are sampled at their integer coordinates, y grows
// downward, rectangles exclude right and bottom. Every shape scans only its
// integer bounding box, row by row from the top, each row left to right.
//
// Clipping and tile mode: without tile mode the box is intersected with the
// clip rectangle. In tile mode the shape is drawn unclipped and each pixel is
// wrapped into the tile rectangle (positive modulo) and drawn only when the
// wrapped pixel lies in the clip rectangle, so one call may draw a pixel more
// than once. A tile-mode box is cut to the tile grown by one tile on every
// side: parts of a shape more than a whole tile beyond the tile are not drawn.
//
// Softness is the width of the soft inner edge: coverage rises linearly from
// 0 on the outline to 1 at this distance inside. A softness that is not a
// positive number draws hard edges (coverage 1 inside).
//
// Nothing here keeps state between calls; calls may run on many threads at
// once, each with its own sink or image. The image strips read the
// process-wide 8-bit compositing table.

#include "effects/framework/core/AbortTester.h"
#include "engines/ParametricLine.h"
#include "image/core/Image.h"
#include "image/core/LargeBlock.h"
#include "image/core/Numeric.h"
#include "image/core/Pixel.h"
#include "image/core/Rect.h"
#include "image/core/Vector2.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace didora {
namespace DidoraRasterize {

/// How far a shape's outline is pushed outward at each pixel.
class IPerturb {
public:
    /// The push at pixel p; may be negative.
    virtual double Offset(const IntPoint& p) = 0;
    /// An upper bound of Offset over all pixels; only grows bounding boxes.
    virtual double MaxOffset() = 0;
    /// out[i] = Offset((x0 + i, y)) for 0 <= i < n (x0 + n - 1 within the
    /// int range), the same bits; perturbers that can make a row's pushes
    /// together override it.
    virtual void OffsetsAlongRow(int32_t x0, int32_t y, int32_t n, double* out)
    {
        for (int32_t i = 0; i < n; ++i)
            out[i] = Offset(IntPoint(x0 + i, y));
    }

protected:
    ~IPerturb() = default;
};

/// Where a shape is sampled for each pixel.
class IPerturb2D {
public:
    /// The offset (dx, dy) at which the shape is sampled for pixel p.
    virtual Vector2<double> Displacement(const IntPoint& p) = 0;
    /// A bound of the displacement's length; only grows bounding boxes.
    virtual double MaxDisplacement() = 0;
    /// out[i] = Displacement((x0 + i, y)) for 0 <= i < n (x0 + n - 1 within
    /// the int range), the same bits; perturbers that can make a row's
    /// displacements together override it.
    virtual void DisplacementsAlongRow(int32_t x0, int32_t y, int32_t n, Vector2<double>* out)
    {
        for (int32_t i = 0; i < n; ++i)
            out[i] = Displacement(IntPoint(x0 + i, y));
    }

protected:
    ~IPerturb2D() = default;
};

/// No push anywhere.
class NullPerturber : public IPerturb {
public:
    double Offset(const IntPoint&) override { return 0.0; }
    double MaxOffset() override { return 0.0; }
};

/// One vertex of a quad strip. `left` and `right` are the band's sides as
/// seen on the image by someone walking along the strip in vertex order;
/// `color` is the colour of the quad that starts here (with an alpha sample
/// when the strip is composited into an image); `sequence` is the caller's
/// and is never read or written here.
template <typename T>
struct StripVertex {
    StripVertex() = default;
    StripVertex(const DoublePoint& l, const DoublePoint& r, const Pixel<T>& c, uint16_t s = 0)
        : left(l), right(r), color(c), sequence(s) {}

    DoublePoint left;
    DoublePoint right;
    Pixel<T> color;
    uint16_t sequence = 0;
};

/// One vertex of a thick polyline: centre and half-width.
struct PolylineVertex {
    PolylineVertex() = default;
    PolylineVertex(const DoublePoint& c, double r) : center(c), radius(r) {}

    DoublePoint center;
    double radius = 0.0;
};

/// A pixel sink. The fill operations are its non-virtual members and call
/// DrawPixel on the same object once per covered pixel (in tile mode with
/// the wrapped position, always inside the clip rectangle).
class IDrawPixel {
public:
    virtual void DrawPixel(const IntPoint& p, double coverage) = 0;

    /// Soft disc whose radius at each pixel p is radius + perturber.Offset(p):
    /// pixels with distance d < radius + Offset(p) get min(1, (radius +
    /// Offset(p) - d) / softness). A pixel exactly on the outline is not drawn.
    void FillPerturbedDisc(const Rect& clip, const DoublePoint& center, double radius, IPerturb& perturber,
                           double softness, bool tileable, const Rect& tile);

    /// Soft convex polygon (clockwise edges used as infinite lines) grown at
    /// each pixel by Offset(p): with m the smallest NormalDistance to the
    /// edges, pixels with m + Offset(p) > 0 get min(1, (m + Offset(p)) /
    /// softness). Fewer than 3 edges draw nothing.
    void FillPerturbedPolygon(const Rect& clip, const PolygonEdgeList& polygon, IPerturb& perturber,
                              double softness, bool tileable, const Rect& tile);

    /// Soft convex polygon judged for each pixel p at q = p + Displacement(p):
    /// m = min(100, smallest NormalDistance of q); pixels with m > 0 get
    /// min(1, m / softness), drawn at p. Fewer than 3 edges draw nothing.
    void FillDisplacedPolygon(const Rect& clip, const PolygonEdgeList& polygon, IPerturb2D& perturber,
                              double softness, bool tileable, const Rect& tile);

    /// Soft band through the vertices' left and right points, one quad per
    /// pair of consecutive vertices (in tile mode each quad's corners are
    /// taken at their torus copies nearest its first corner). Every pixel of
    /// a quad's box between its two cross edges is drawn (a pixel on the
    /// shared cross edge by the later quad only), with coverage clamp(min of
    /// the signed distances to the two sides / softness, 0, 1); pixels on or
    /// beyond a side get coverage 0. Fewer than 2 vertices draw nothing.
    /// Instantiated for unsigned char and unsigned short vertices.
    template <typename T>
    void FillQuadStrip(const Rect& clip, const std::vector<StripVertex<T>>& vertices, double softness, bool tileable,
                       const Rect& tile);

    /// A band of varying half-width through the vertices (a quad strip with
    /// sharp joints) with a disc at the first and at the last vertex. Fewer
    /// than 2 vertices draw nothing.
    void DrawThickPolyline(const Rect& clip, const std::vector<PolylineVertex>& vertices, double softness,
                           bool tileable, const Rect& tile);

protected:
    ~IDrawPixel() = default;
};

/// Maps an image type to its sample type (Image<T> -> T).
template <typename ImageT>
struct ImageSampleOf;
template <typename T>
struct ImageSampleOf<Image<T>> {
    using type = T;
};

/// How the image strips draw the rows of their quads. Chosen takes four
/// pixels at a time where the processor (AVX2) and the image allow it (8-bit,
/// three colour samples and alpha last, no tile mode, a positive finite
/// softness) and the plain loop elsewhere; Plain always takes the plain loop.
/// Both give the same bits: Plain is there for tests that hold them against
/// each other.
enum class StripRows { Chosen, Plain };

/// Composites each quad's colour (the colour of its first vertex) over the
/// image, its alpha scaled by min(m, softness) / softness, m being the smaller
/// signed distance to the quad's two sides; pixels with m <= 0 are skipped.
/// The quads' points are used as given (no torus copies); in tile mode each
/// pixel is wrapped into `tile` and composited when it lands in the image.
/// Without tile mode the boxes are clipped to the image. A vertex colour
/// without alpha counts as opaque. 8-bit composites use the process-wide
/// table. Fewer than 2 vertices draw nothing.
/// A quad whose box lands nowhere in the image (QuadLandsIn) is passed
/// over: its colour is not read.
/// The vertices are relative to the pixel `origin`: pixel (x, y) is tested at
/// (x - origin.x, y - origin.y). A shape drawn from small coordinates about its
/// own origin covers the same pixels wherever the origin lies, where absolute
/// coordinates far from 0 round otherwise and can move a pixel that lies on
/// an edge into the next quad.
/// Instantiated for Image<unsigned char> and Image<unsigned short>.
template <typename ImageT>
void FillQuadStrip(ImageT& image, const std::vector<StripVertex<typename ImageSampleOf<ImageT>::type>>& vertices,
                   double softness, bool tileable, const Rect& tile, const IntPoint& origin = IntPoint(0, 0),
                   StripRows rows = StripRows::Chosen);

/// What image strips drew, quad by quad, kept so that the same quads can be
/// drawn again in other colours (StripReplay): for each strip (one
/// FillQuadStrip call) whether it composites a pixel twice and its quads
/// drawn, each with its first vertex's index and
/// the runs of pixels of each row it composited, with the alpha each pixel
/// took, in the order drawn. The alphas carry the vertex colours' alphas: a
/// replay draws what the fill would draw only with colours of the same alphas.
/// Places are kept relative to the strip's origin. A fill in tile mode records
/// nothing and marks the record unusable. Kept compactly (about ten bytes per
/// quad of a hair strand): a quad's vertex step, each row's pixel count, its
/// place and its alphas.
/// The bytes of a strip record: a buffer that grows by doubling, written
/// through a pointer into room made beforehand, without clearing the room.
class RecordBytes {
public:
    RecordBytes() = default;
    RecordBytes(RecordBytes&& other) noexcept { *this = std::move(other); }
    RecordBytes& operator=(RecordBytes&& other) noexcept
    {
        if (this != &other) {
            FreeLargeBlock(m_data, m_capacity);
            m_data = std::exchange(other.m_data, nullptr);
            m_size = std::exchange(other.m_size, 0);
            m_capacity = std::exchange(other.m_capacity, 0);
        }
        return *this;
    }
    ~RecordBytes() { FreeLargeBlock(m_data, m_capacity); }

    size_t size() const { return m_size; }
    size_t capacity() const { return m_capacity; }
    uint8_t* data() { return m_data; }
    const uint8_t* data() const { return m_data; }
    uint8_t& operator[](size_t i) { return m_data[i]; }
    void reserve(size_t bytes)
    {
        if (bytes > m_capacity)
            Reallocate(bytes);
    }
    /// Room for `bytes` more: where they go. Written, they count once
    /// WrittenTo marks their end.
    uint8_t* Room(size_t bytes)
    {
        if (bytes > m_capacity - m_size)
            Reallocate(std::max(m_size + bytes, 2 * m_capacity));
        return m_data + m_size;
    }
    void WrittenTo(const uint8_t* end) { m_size = static_cast<size_t>(end - m_data); }
    void push_back(uint8_t b)
    {
        *Room(1) = b;
        ++m_size;
    }
    void shrink_to_fit()
    {
        if (m_capacity > m_size)
            Reallocate(m_size);
    }

private:
    // Large blocks: a record the size of a working image takes the pages a
    // freed one left, rather than fresh ones the system must clear.
    void Reallocate(size_t bytes)
    {
        uint8_t* data = static_cast<uint8_t*>(AllocateLargeBlock(bytes));
        if (m_size > 0)
            std::memcpy(data, m_data, m_size);
        FreeLargeBlock(m_data, m_capacity);
        m_data = data;
        m_capacity = bytes;
    }

    uint8_t* m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

template <typename T>
class StripRecord {
public:
    /// False once a fill could not record what it drew (tile mode).
    bool Usable() const { return m_usable; }
    void MarkUnusable() { m_usable = false; }
    /// The bytes held.
    size_t Bytes() const { return m_bytes.size(); }
    /// Room for `bytes` before the record grows again.
    void Reserve(size_t bytes) { m_bytes.reserve(bytes); }
    /// Ends the record: nothing more is written (a replay may read a few
    /// bytes past the last strip).
    void Finish()
    {
        uint8_t* slack = m_bytes.Room(kSlack);
        std::memset(slack, 0, kSlack);
        m_bytes.WrittenTo(slack + kSlack);
        // Room a quarter beyond the record is kept rather than copied away.
        if (m_bytes.capacity() > m_bytes.size() + m_bytes.size() / 4)
            m_bytes.shrink_to_fit();
        m_stamps = {};
    }
    static constexpr size_t kSlack = 8;

    // Written by the fill: a strip starts, quads follow (each with its rows'
    // pixels, left to right in each row), the strip ends.
    void BeginStrip(const IntPoint& origin);
    void Quad(size_t vertex);
    /// `count` pixels from (x, y) on to the right took `alphas`.
    void Pixels(int32_t x, int32_t y, int32_t count, const int32_t* alphas);
    void EndStrip();

    /// Where the record's strips start.
    const uint8_t* Start() const { return m_bytes.data(); }

    /// Appends the strips of `finished` (a finished record) after this
    /// record's strips (this record is not finished): a record of strips
    /// drawn one part after another is the records of the parts in turn.
    void Append(const StripRecord& finished)
    {
        const size_t bytes = finished.Bytes() > kSlack ? finished.Bytes() - kSlack : 0;
        uint8_t* at = m_bytes.Room(bytes);
        if (bytes > 0)
            std::memcpy(at, finished.Start(), bytes);
        m_bytes.WrittenTo(at + bytes);
        m_usable = m_usable && finished.m_usable;
    }

    /// Leaves out of a finished record of `strips` strips (drawn about
    /// origins[i], within `bounds`) every pixel's composites before the last
    /// one of full alpha there: that one gives the pixel its colour and full
    /// alpha whatever lay under it, so a replay gives the same pixels without
    /// them. Quads left without pixels go too; quadKept gets, for every quad
    /// of the record in order, whether it stays. Strips stay, empty or not.
    /// `abort` is asked every few hundred strips; when it stops the work
    /// (RenderAbortException), the record is left unfinished: throw it away.
    void DropHidden(const IntPoint* origins, size_t strips, const Rect& bounds, std::vector<uint8_t>& quadKept,
                    AbortTester* abort = nullptr);

private:
    /// The most bytes Put writes.
    static constexpr size_t kMostPut = 10;
    static uint8_t* Put(uint8_t* at, uint64_t v)
    {
        while (v >= 0x80) {
            *at++ = static_cast<uint8_t>(v | 0x80);
            v >>= 7;
        }
        *at++ = static_cast<uint8_t>(v);
        return at;
    }
    static uint8_t* PutSigned(uint8_t* at, int64_t v)
    {
        return Put(at, v < 0 ? (static_cast<uint64_t>(-(v + 1)) << 1) | 1 : static_cast<uint64_t>(v) << 1);
    }
    void Put(uint64_t v) { m_bytes.WrittenTo(Put(m_bytes.Room(kMostPut), v)); }
    void CloseRow();

    RecordBytes m_bytes;
    // Whether the strip composites a pixel twice: per place about the
    // origin (256 x 256 of them) the strip that composited it last; a strip
    // reaching farther counts as one that may.
    std::vector<uint16_t> m_stamps;
    uint16_t m_strip = 0;
    size_t m_twice = 0; ///< index of the strip's flag
    IntPoint m_origin;
    int64_t m_vertex = -1;
    bool m_inQuad = false;
    size_t m_rowCount = ~size_t(0); ///< index of the open row's pixel count; ~0: none open
    int32_t m_rowY = 0;
    int32_t m_rowEnd = 0;
    bool m_usable = true;
};

/// FillQuadStrip that hands each quad's first vertex (and its index) to
/// `shade` once it finds that the quad lands in the image, before the quad
/// takes that vertex's colour; the vertices of quads that land nowhere, and
/// the last vertex, are left as they are. The shade may change the colour
/// only. Callers that colour only what is drawn find the quads that land
/// once, with the fill. With `continued` the vertices go on from a strip
/// whose earlier quads land nowhere in the image: the fill draws what it
/// would draw of the whole strip's quads from the first vertex given on.
/// With a `record`, what the fill draws goes into it as one strip.
template <typename ImageT>
void FillQuadStrip(ImageT& image, std::vector<StripVertex<typename ImageSampleOf<ImageT>::type>>& vertices,
                   double softness, bool tileable, const Rect& tile, const IntPoint& origin,
                   const std::function<void(StripVertex<typename ImageSampleOf<ImageT>::type>&, size_t)>& shade,
                   bool continued = false, StripRows rows = StripRows::Chosen,
                   StripRecord<typename ImageSampleOf<ImageT>::type>* record = nullptr);

namespace recorded {

inline uint64_t GetRecorded(const uint8_t*& at)
{
    uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
        const uint8_t b = *at++;
        v |= static_cast<uint64_t>(b & 0x7f) << shift;
        if (!(b & 0x80))
            return v;
    }
}

/// The signed number a recorded one stands for (0, -1, 1, -2, ...).
inline int64_t Unzigzag(uint64_t v)
{
    return (v & 1) ? -static_cast<int64_t>(v >> 1) - 1 : static_cast<int64_t>(v >> 1);
}

inline int64_t GetRecordedSigned(const uint8_t*& at)
{
    return Unzigzag(GetRecorded(at));
}

/// Composites `top` (colour samples) over the rows of one recorded quad from
/// `at` on (each its pixel count, place and alphas, up to the 0 that ends
/// them) as the strip fill composites them; returns where the quad's record
/// ends.
template <typename T>
const uint8_t* ReplayQuad(Image<T>& image, const uint8_t* at, const IntPoint& origin, const T* top);

} // namespace recorded

/// Draws the strips of a record again into an image whose layout is that of
/// the image they were recorded from. Each quad's pixels take the colour
/// samples the caller gives for the quad (its first vertex shaded as the fill
/// shaded it; the alphas are the record's) with the fill's composite, to the
/// bit. A strip that composites no pixel twice (every strip of a strand that
/// does not fold over itself) is composited eight pixels at a time where the
/// image has 8-bit samples, three colours and alpha last, and the processor
/// AVX2; other strips quad by quad in the order drawn.
template <typename T>
class StripReplay {
public:
    explicit StripReplay(Image<T>& image);

    /// Draws the strip from `at` (the record's Start() or where the last
    /// strip ended) about the pixel `origin`, colourOf(vertex) giving each
    /// quad's colour samples, or, where the image takes eight pixels at a
    /// time, packedColourOf(vertex) the three of them in one number (the
    /// first in the low byte); returns where the strip's record ends.
    template <typename ColourOf, typename PackedColourOf>
    const uint8_t* Strip(const uint8_t* at, const IntPoint& origin, const ColourOf& colourOf,
                         const PackedColourOf& packedColourOf)
    {
        const bool twice = *at++ != 0;
        int64_t vertex = -1;
        if (!m_eight) {
            for (;;) {
                const uint64_t step = recorded::GetRecorded(at);
                if (step == 0)
                    return at;
                vertex += static_cast<int64_t>(step);
                at = recorded::ReplayQuad(m_image, at, origin, colourOf(static_cast<size_t>(vertex)));
            }
        }
        // The strip's pixels with their colours and alphas, in the order
        // drawn, then composited together.
        m_count = 0;
        for (;;) {
            const uint64_t step = recorded::GetRecorded(at);
            if (step == 0)
                break;
            vertex += static_cast<int64_t>(step);
            const uint32_t colour = packedColourOf(static_cast<size_t>(vertex));
            const __m128i colours4 = _mm_set1_epi32(static_cast<int32_t>(colour));
            for (;;) {
                const int32_t count = *at++;
                if (count == 0)
                    break;
                // The place: two numbers of one byte each, nearly always.
                int64_t dx, dy;
                if (((at[0] | at[1]) & 0x80) == 0) {
                    dx = recorded::Unzigzag(at[0]);
                    dy = recorded::Unzigzag(at[1]);
                    at += 2;
                } else {
                    dx = recorded::GetRecordedSigned(at);
                    dy = recorded::GetRecordedSigned(at);
                }
                const int64_t x = origin.x + dx - m_left;
                const int64_t y = origin.y + dy - m_top;
                if (m_count + static_cast<size_t>(count) + 8 > m_offsets.size())
                    Grow(m_count + static_cast<size_t>(count) + 8);
                const int32_t offset = static_cast<int32_t>(y * m_rowStep + x * 4);
                int32_t* offsets = m_offsets.data() + m_count;
                int32_t* alphas = m_alphas.data() + m_count;
                int32_t* colours = m_colours.data() + m_count;
                if (count <= 4) {
                    // Four pixels written whatever the count (the arrays have
                    // room for eight more; the next run or the padding
                    // writes over those beyond it). The four alphas read lie
                    // in the record: a run is followed by the byte that ends
                    // its quad and at least two more (the next quad's or
                    // strip's first ones, or the record's slack).
                    const __m128i first = _mm_add_epi32(_mm_set1_epi32(offset), _mm_setr_epi32(0, 4, 8, 12));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(offsets), first);
                    int32_t four;
                    std::memcpy(&four, at, sizeof four);
                    const __m128i bytes = _mm_cvtsi32_si128(four);
                    const __m128i words = _mm_unpacklo_epi8(bytes, _mm_setzero_si128());
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(alphas),
                                     _mm_unpacklo_epi16(words, _mm_setzero_si128()));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(colours), colours4);
                } else {
                    for (int32_t i = 0; i < count; ++i) {
                        offsets[i] = offset + 4 * i;
                        alphas[i] = at[i];
                        colours[i] = static_cast<int32_t>(colour);
                    }
                }
                m_count += static_cast<size_t>(count);
                at += count;
            }
        }
        Composite(twice);
        return at;
    }

private:
    /// Composites the strip's pixels: eight at a time unless one comes `twice`.
    void Composite(bool twice);
    /// Room for at least `count` pixels.
    void Grow(size_t count);

    Image<T>& m_image;
    bool m_eight = false;
    int64_t m_left = 0;
    int64_t m_top = 0;
    int64_t m_rowStep = 0;
    // The strip's pixels: byte offsets from the image's top-left pixel,
    // alphas, colour samples (the first in the low byte).
    std::vector<int32_t> m_offsets;
    std::vector<int32_t> m_alphas;
    std::vector<int32_t> m_colours;
    size_t m_count = 0; ///< the strip's pixels so far
};

/// Whether FillQuadStrip scans any pixel of the quad between a vertex
/// (`previousLeft`, `previousRight`) and the next (`left`, `right`) in an
/// image over `bounds` (the same tile mode, tile and origin).
bool QuadLandsIn(const DoublePoint& previousLeft, const DoublePoint& previousRight, const DoublePoint& left,
                 const DoublePoint& right, const Rect& bounds, bool tileable, const Rect& tile, const IntPoint& origin);

/// {floor(min x), floor(min y), ceil(max x), ceil(max y)} of four points,
/// saturated to the int range (NaN reads 0). (Inline: the strip fill makes
/// one per quad.)
inline Rect QuadBoundingRect(const DoublePoint& a, const DoublePoint& b, const DoublePoint& c, const DoublePoint& d)
{
    const double minX = std::min(std::min(a.x, b.x), std::min(c.x, d.x));
    const double minY = std::min(std::min(a.y, b.y), std::min(c.y, d.y));
    const double maxX = std::max(std::max(a.x, b.x), std::max(c.x, d.x));
    const double maxY = std::max(std::max(a.y, b.y), std::max(c.y, d.y));
    return Rect(FloorToInt(minX), FloorToInt(minY), CeilToInt(maxX), CeilToInt(maxY));
}

} // namespace DidoraRasterize
} // namespace didora
