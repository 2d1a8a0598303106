#pragma once
// Colour conversion through the host: the one-time probe of the host's
// colour services, single colours with fixed fallback formulas where the
// host cannot help, whole 8-bit images through the host's ColorSpace suite,
// and the maps between the program's colour models and the host's spaces.
//
// Colours are four 16-bit components in the order of their space (RGB: red,
// green, blue and a fourth without meaning; CMYK: the inks, 255 = no ink;
// gray: the value first), treated as 0..255 values. Spaces taking part in
// the probe and the fallbacks: 0 RGB, 4 gray, 2 CMYK.

#include "image/core/Image.h"
#include "image/core/PixelFormat.h"
#include "plugin/HostApi.h"

#include <cstdint>
#include <memory>

namespace didora::plugin {

/// Whether the host's colour services convert `source` to `target`. The
/// first call in the process probes all nine pairs with the test colour
/// (50, 100, 150, 200) and keeps the answers; a space outside RGB, gray and
/// CMYK gives false.
bool ProbeColorServices(int32_t source, int32_t target);

/// `color` converted from `source` to `target` into `out`: a copy for equal
/// spaces; the host's conversion where the probe found it (the colour
/// unchanged when the host then fails); otherwise the fallback formula of
/// the pair, which leaves components it does not name as `out` held them.
void ConvertHostColor(int32_t source, const uint16_t color[4], int32_t target, uint16_t out[4]);

/// Replaces `image` by a new owned image over the same rectangle in the
/// target format's colour model and channel count, without alpha, rows padded
/// to 4 bytes, converted row by row with the host's Convert8. Returns 0;
/// -108 when memory runs out; -1 when the host has no ColorSpace suite or a
/// format is not one of gray, RGB (three-channel models) or CMYK with its
/// own channel count. On any non-zero result `image` is unchanged.
int32_t ConvertByteImageColorSpace(std::unique_ptr<Image<unsigned char>>& image, const PixelFormat& targetFormat);

/// The host's colorServices result for `info`; -1 when the host has none.
int32_t CallColorServices(ColorServicesInfo* info);

/// 0..4 unchanged; anything else 666 (unspecified).
int32_t ColorModelFromCode(int32_t code);
/// 1, 2, 3, 4 unchanged; 500 (duotone) gives 4; anything else 0 (RGB).
int32_t HostColorSpaceFromModel(int32_t model);

/// Forgets the probe (tests only).
void ResetColorProbeForTesting();

} // namespace didora::plugin
