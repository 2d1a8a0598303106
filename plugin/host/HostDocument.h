#pragma once
// The test host's document: one layer of interleaved samples (colour planes,
// then the transparency plane when the layer has one), an optional 8-bit
// selection, the filter rectangle, and what the host reports about it.
//
// Samples follow the host's conventions: 8-bit 0..255, 16-bit 0..32768,
// 32-bit float 0..1; CMYK inks are stored inverted (255 / 32768 = no ink).

#include "image/core/Rect.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace didora::testhost {

enum class DocumentColor { Gray, RGB, CMYK };

struct HostDocument {
    int32_t width = 0;
    int32_t height = 0;
    DocumentColor color = DocumentColor::RGB;
    int32_t depth = 8;                  ///< bits per sample: 8, 16 or 32
    bool hasTransparency = false;       ///< a layer with a transparency plane
    bool protectedTransparency = false; ///< the layer's transparency is locked
    std::vector<uint8_t> samples;       ///< rows of width * PlaneCount() samples, no padding
    std::optional<std::vector<uint8_t>> selection; ///< width * height bytes
    Rect filterRect;                    ///< empty: the selection's bounds, or the whole image
    std::u16string name = u"Untitled";

    int32_t ColorPlanes() const;
    int32_t PlaneCount() const { return ColorPlanes() + (hasTransparency ? 1 : 0); }
    int32_t BytesPerSample() const { return depth / 8; }
    int64_t RowBytes() const { return int64_t(width) * PlaneCount() * BytesPerSample(); }
    uint8_t* SampleAddress(int32_t x, int32_t y, int32_t plane)
    {
        return samples.data() + y * RowBytes() + (int64_t(x) * PlaneCount() + plane) * BytesPerSample();
    }
    const uint8_t* SampleAddress(int32_t x, int32_t y, int32_t plane) const
    {
        return samples.data() + y * RowBytes() + (int64_t(x) * PlaneCount() + plane) * BytesPerSample();
    }
    /// The host's image mode for the colour and depth.
    int16_t ImageMode() const;
    /// The host's filter case for transparency, protection and selection.
    int16_t FilterCase() const;
    /// The filter rectangle to report (see filterRect).
    Rect EffectiveFilterRect() const;
    /// Allocates zeroed samples for the current size and layout.
    void Allocate();
};

/// A synthetic document: diagonal colour ramps with a few shapes; with
/// transparency an opaque disc with a soft edge over a clear background.
HostDocument MakeSyntheticDocument(int32_t width, int32_t height, DocumentColor color, int32_t depth,
                                   bool transparency);

/// Selections drawn into a document: a rectangle of full value, or an
/// ellipse filling the rectangle with a soft edge of `feather` pixels.
void SelectRect(HostDocument& doc, const Rect& r);
void SelectEllipse(HostDocument& doc, const Rect& r, double feather);

/// Reads an 8-bit or 16-bit gray, RGB or CMYK TIFF (one extra sample becomes
/// the transparency plane). 16-bit file samples v become
/// (v * 32768 + 32768) / 65535. Throws std::runtime_error with the reason.
HostDocument ReadTiffDocument(const std::string& path);
/// Writes the document's colour planes (and transparency as an extra
/// sample) as a TIFF; 16-bit samples v become (min(v, 32768) * 65535 + 16384) >> 15.
void WriteTiffDocument(const HostDocument& doc, const std::string& path);

} // namespace didora::testhost
