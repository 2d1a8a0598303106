/*
 * Makes in-memory test documents, either synthetic or read from a TIFF, draws selections into
 * them, derives what the host reports about them and writes them back out. Whoever builds a
 * document sets its size, colour, depth and transparency first and then calls Allocate, because
 * SampleAddress computes offsets from those same fields. Samples stay in the host's scale in
 * memory; conversion to and from the file's scale, and the inversion of CMYK inks, happen only in
 * ReadTiffDocument and WriteTiffDocument. Selections affect FilterCase and EffectiveFilterRect,
 * not the samples.
 */
#include "plugin/host/HostDocument.h"

#include "plugin/HostApi.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace didora::testhost {

namespace {

// Adding about half the divisor rounds to nearest. At the top, 65535 * 32768 + 32768 is exactly
// 2^31, which still fits uint32_t, and the result is 32768; 0 stays 0.
uint16_t FileToHost16(uint16_t v)
{
    return static_cast<uint16_t>((static_cast<uint32_t>(v) * 32768u + 32768u) / 65535u);
}

// The clamp keeps the result within 16 bits: 32768 gives 65535. A host value survives the trip to
// the file and back (1 becomes 2, then 1 again), but a file value may not, since the host scale
// has about half as many steps.
uint16_t HostToFile16(uint16_t v)
{
    return static_cast<uint16_t>((static_cast<uint32_t>(std::min<uint16_t>(v, 32768)) * 65535u + 16384u) >> 15);
}

// Takes a value on a 0..1 scale and rounds it to the document's depth: 0.5 becomes 128 at 8 bits
// and 16384 at 16 bits. A depth other than 8 or 16 is written as a float.
void StoreSample(HostDocument& doc, int32_t x, int32_t y, int32_t plane, double unit)
{
    unit = std::clamp(unit, 0.0, 1.0);
    uint8_t* p = doc.SampleAddress(x, y, plane);
    if (doc.depth == 8) {
        *p = static_cast<uint8_t>(std::lround(unit * 255.0));
    } else if (doc.depth == 16) {
        const uint16_t v = static_cast<uint16_t>(std::lround(unit * 32768.0));
        // The samples are a plain byte vector, so wider values go through memcpy rather than a
        // cast pointer, which keeps clear of alignment and aliasing rules.
        std::memcpy(p, &v, 2);
    } else {
        const float v = static_cast<float>(unit);
        std::memcpy(p, &v, 4);
    }
}

// Lets unique_ptr close the file on every way out, including the throws in the reader and writer.
// For a file being written, TIFFClose also flushes what is pending, so the TIFF is complete only
// once the pointer is destroyed.
struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};

// These handlers are global to libtiff, so this affects other users of it in the process. It runs
// before TIFFOpen so that a failed open prints nothing either; errors reach the caller as
// exceptions instead.
void SilenceLibtiff()
{
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandler(nullptr);
}

} // namespace

int32_t HostDocument::ColorPlanes() const
{
    switch (color) {
    case DocumentColor::Gray:
        return 1;
    case DocumentColor::CMYK:
        return 4;
    default:
        return 3;
    }
}

int16_t HostDocument::ImageMode() const
{
    switch (color) {
    case DocumentColor::Gray:
        return depth == 8 ? plugInModeGrayScale : depth == 16 ? plugInModeGray16 : plugInModeGray32;
    case DocumentColor::CMYK:
        return depth == 8 ? plugInModeCMYKColor : plugInModeCMYK64;
    default:
        return depth == 8 ? plugInModeRGBColor : depth == 16 ? plugInModeRGB48 : plugInModeRGB96;
    }
}

// A selection counts as soon as the optional holds one, even if all its bytes are zero. The
// protection flag matters only when there is a transparency plane.
int16_t HostDocument::FilterCase() const
{
    const bool selected = selection.has_value();
    if (!hasTransparency)
        return selected ? filterCaseFlatImageWithSelection : filterCaseFlatImageNoSelection;
    if (protectedTransparency)
        return selected ? filterCaseProtectedTransparencyWithSelection : filterCaseProtectedTransparencyNoSelection;
    return selected ? filterCaseEditableTransparencyWithSelection : filterCaseEditableTransparencyNoSelection;
}

Rect HostDocument::EffectiveFilterRect() const
{
    if (!filterRect.IsEmpty())
        return filterRect;
    const Rect whole(0, 0, width, height);
    if (!selection)
        return whole;
    // Starts inside out, so the first selected pixel sets all four edges. Right and bottom are
    // exclusive: a single pixel at (3, 5) gives 3, 5, 4, 6. Any nonzero byte counts, so soft edges
    // are included.
    Rect b(width, height, 0, 0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            if ((*selection)[size_t(y) * size_t(width) + size_t(x)]) {
                b.left = std::min(b.left, x);
                b.top = std::min(b.top, y);
                b.right = std::max(b.right, x + 1);
                b.bottom = std::max(b.bottom, y + 1);
            }
    // With no pixel selected the rectangle is still inside out, and the whole image is reported
    // instead.
    return b.IsEmpty() ? whole : b;
}

// Call this again after changing size, colour, depth or transparency, since each of them changes
// RowBytes. It discards the old samples. RowBytes is 64-bit, so the product is not computed in
// int32_t.
void HostDocument::Allocate()
{
    samples.assign(static_cast<size_t>(RowBytes() * height), 0);
}

HostDocument MakeSyntheticDocument(int32_t width, int32_t height, DocumentColor color, int32_t depth,
                                   bool transparency)
{
    HostDocument doc;
    doc.width = width;
    doc.height = height;
    doc.color = color;
    doc.depth = depth;
    doc.hasTransparency = transparency;
    doc.Allocate();
    const double cx = width / 2.0, cy = height / 2.0;
    const double radius = std::min(width, height) * 0.4;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // Pixel centres, hence the 0.5: u and v stay strictly between 0 and 1.
            const double u = (x + 0.5) / width, v = (y + 0.5) / height;
            const bool square = x > width / 8 && x < width * 3 / 8 && y > height / 8 && y < height * 3 / 8;
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            for (int32_t c = 0; c < doc.ColorPlanes(); ++c) {
                // Each plane gets its own slope, so mixed-up planes show: plane 0 is 0.7u + 1.2v,
                // plane 1 is 1.4u + 0.8v. fmod wraps the ramp back to 0 at each whole number.
                double value = std::fmod(u * (c + 1) * 0.7 + v * (3 - c) * 0.4, 1.0);
                if (square)
                    value = 1.0 - value * 0.5;
                StoreSample(doc, x, y, c, value);
            }
            // The disc fades over the last pixel inside its radius. In a 100 x 100 document the
            // radius is 40: distance 39 is opaque, 39.5 is half and 40 is clear.
            if (transparency)
                StoreSample(doc, x, y, doc.ColorPlanes(), std::clamp(radius - d, 0.0, 1.0));
        }
    }
    return doc;
}

// Replaces any earlier selection rather than adding to it. The rectangle is clipped to the
// document first, because memset writes straight into the rows.
void SelectRect(HostDocument& doc, const Rect& r)
{
    doc.selection.emplace(size_t(doc.width) * size_t(doc.height), uint8_t(0));
    const Rect c = Rect::Intersection(r, Rect(0, 0, doc.width, doc.height));
    for (int32_t y = c.top; y < c.bottom; ++y)
        std::memset(doc.selection->data() + size_t(y) * size_t(doc.width) + size_t(c.left), 255,
                    size_t(c.Width()));
}

void SelectEllipse(HostDocument& doc, const Rect& r, double feather)
{
    doc.selection.emplace(size_t(doc.width) * size_t(doc.height), uint8_t(0));
    const double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
    const double rx = r.Width() / 2.0, ry = r.Height() / 2.0;
    // A degenerate rectangle leaves a selection of zeros: FilterCase still reports a selection,
    // while EffectiveFilterRect, without a filterRect, falls back to the whole image. Returning
    // here also avoids dividing by zero below.
    if (rx <= 0 || ry <= 0)
        return;
    const double scale = std::min(rx, ry);
    for (int32_t y = 0; y < doc.height; ++y) {
        for (int32_t x = 0; x < doc.width; ++x) {
            const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
            // Exact for a circle, approximate otherwise. With radii 100 and 50 the value changes
            // by 1 per pixel along the short axis but by 0.5 along the long one, so the soft edge
            // is twice as wide there.
            const double inside = (1.0 - std::sqrt(dx * dx + dy * dy)) * scale; // pixels inside the edge
            // The ramp is centred on the edge: with feather 4, two pixels inside gives 255, the
            // edge itself 128 and two pixels outside 0. It therefore reaches beyond the given
            // rectangle.
            const double a = feather > 0 ? std::clamp(inside / feather + 0.5, 0.0, 1.0) : (inside > 0 ? 1.0 : 0.0);
            (*doc.selection)[size_t(y) * size_t(doc.width) + size_t(x)] = static_cast<uint8_t>(std::lround(a * 255));
        }
    }
}

HostDocument ReadTiffDocument(const std::string& path)
{
    SilenceLibtiff();
    std::unique_ptr<TIFF, TiffCloser> tif(TIFFOpen(path.c_str(), "r"));
    if (!tif)
        throw std::runtime_error("cannot open TIFF " + path);
    uint32_t w = 0, h = 0;
    uint16_t bits = 8, spp = 1, photometric = PHOTOMETRIC_RGB, planar = PLANARCONFIG_CONTIG;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_PLANARCONFIG, &planar);
    // This tag has no default to fall back on, and without it gray, RGB and CMYK cannot be told
    // apart. Missing size tags are caught below, as w and h start at 0.
    if (!TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric))
        throw std::runtime_error("TIFF without photometric interpretation");
    if (w == 0 || h == 0 || w > 30000 || h > 30000 || (bits != 8 && bits != 16) || planar != PLANARCONFIG_CONTIG)
        throw std::runtime_error("unsupported TIFF layout");

    HostDocument doc;
    doc.width = int32_t(w);
    doc.height = int32_t(h);
    doc.depth = bits;
    if (photometric == PHOTOMETRIC_MINISBLACK)
        doc.color = DocumentColor::Gray;
    else if (photometric == PHOTOMETRIC_RGB)
        doc.color = DocumentColor::RGB;
    else if (photometric == PHOTOMETRIC_SEPARATED)
        doc.color = DocumentColor::CMYK;
    else
        throw std::runtime_error("unsupported TIFF colour");
    // ColorPlanes depends on the colour just set, so this must follow it. Four samples are RGB
    // with transparency in an RGB file but plain CMYK in a separated one.
    if (spp == doc.ColorPlanes() + 1)
        doc.hasTransparency = true;
    else if (spp != doc.ColorPlanes())
        throw std::runtime_error("unsupported TIFF sample count");
    doc.Allocate();

    const tmsize_t scanline = TIFFScanlineSize(tif.get());
    // Rows are copied whole into the samples, so the file's row must match the document's layout
    // byte for byte.
    if (scanline != doc.RowBytes())
        throw std::runtime_error("unexpected TIFF row size");
    std::vector<uint8_t> row(static_cast<size_t>(scanline));
    for (uint32_t y = 0; y < h; ++y) {
        if (TIFFReadScanline(tif.get(), row.data(), y, 0) < 0)
            throw std::runtime_error("TIFF read failed");
        uint8_t* out = doc.SampleAddress(0, int32_t(y), 0);
        std::memcpy(out, row.data(), row.size());
        for (uint32_t x = 0; x < w; ++x) {
            for (int32_t p = 0; p < doc.PlaneCount(); ++p) {
                const bool ink = doc.color == DocumentColor::CMYK && p < 4;
                uint8_t* s = doc.SampleAddress(int32_t(x), int32_t(y), p);
                if (bits == 8) {
                    if (ink)
                        *s = uint8_t(255 - *s);
                } else {
                    uint16_t v;
                    std::memcpy(&v, s, 2);
                    // libtiff has already put 16-bit samples into native byte order. Scaling comes
                    // before the inversion because full scale is then 32768, and the result never
                    // exceeds it: a file value of 65535, full ink, ends as 0.
                    v = FileToHost16(v);
                    if (ink)
                        v = uint16_t(32768 - v);
                    std::memcpy(s, &v, 2);
                }
            }
        }
    }
    return doc;
}

void WriteTiffDocument(const HostDocument& doc, const std::string& path)
{
    // Checked before TIFFOpen, so an unsupported depth does not create or truncate the file.
    if (doc.depth != 8 && doc.depth != 16)
        throw std::runtime_error("only 8-bit and 16-bit documents can be written");
    SilenceLibtiff();
    std::unique_ptr<TIFF, TiffCloser> tif(TIFFOpen(path.c_str(), "w"));
    if (!tif)
        throw std::runtime_error("cannot create TIFF " + path);
    const uint16_t photometric = doc.color == DocumentColor::Gray ? PHOTOMETRIC_MINISBLACK
                                 : doc.color == DocumentColor::CMYK ? PHOTOMETRIC_SEPARATED
                                                                     : PHOTOMETRIC_RGB;
    // TIFFSetField is variadic, so the casts supply the argument types libtiff expects. The layout
    // tags must be set before the first scanline is written.
    TIFFSetField(tif.get(), TIFFTAG_IMAGEWIDTH, uint32_t(doc.width));
    TIFFSetField(tif.get(), TIFFTAG_IMAGELENGTH, uint32_t(doc.height));
    TIFFSetField(tif.get(), TIFFTAG_BITSPERSAMPLE, uint16_t(doc.depth));
    TIFFSetField(tif.get(), TIFFTAG_SAMPLESPERPIXEL, uint16_t(doc.PlaneCount()));
    TIFFSetField(tif.get(), TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif.get(), TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif.get(), TIFFTAG_ROWSPERSTRIP, uint32_t(1));
    if (doc.hasTransparency) {
        const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif.get(), TIFFTAG_EXTRASAMPLES, uint16_t(1), &extra);
    }
    std::vector<uint8_t> row(static_cast<size_t>(doc.RowBytes()));
    for (int32_t y = 0; y < doc.height; ++y) {
        // Works on a copy of the row, since the document is const and must keep its host values.
        std::memcpy(row.data(), doc.SampleAddress(0, y, 0), row.size());
        for (int32_t x = 0; x < doc.width; ++x) {
            for (int32_t p = 0; p < doc.PlaneCount(); ++p) {
                const bool ink = doc.color == DocumentColor::CMYK && p < 4;
                uint8_t* s = row.data() + (size_t(x) * doc.PlaneCount() + p) * doc.BytesPerSample();
                if (doc.depth == 8) {
                    if (ink)
                        *s = uint8_t(255 - *s);
                } else {
                    uint16_t v;
                    std::memcpy(&v, s, 2);
                    // Inverts on the host scale, the reverse of the reader's order. The clamp
                    // stops values above 32768 from wrapping below zero; host 0, full ink, becomes
                    // 32768 and then 65535 in the file.
                    if (ink)
                        v = uint16_t(32768 - std::min<uint16_t>(v, 32768));
                    v = HostToFile16(v);
                    std::memcpy(s, &v, 2);
                }
            }
        }
        if (TIFFWriteScanline(tif.get(), row.data(), uint32_t(y), 0) < 0)
            throw std::runtime_error("TIFF write failed");
    }
}

} // namespace didora::testhost
