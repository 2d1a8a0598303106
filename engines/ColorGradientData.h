#pragma once
// The fixed-capacity plain form of a colour gradient and its parameter text.
//
// Text form, three parts joined by "|":
//   "ColorStops: <n> " then per colour stop "<location> <midpoint> <model>
//   <c0> <c1> <c2> <c3> 0 " (components as signed 16-bit decimals);
//   "OpacityStops: <m> " then per opacity stop "<location> <midpoint> <opacity> ";
//   the smoothness / 65536 in single precision, general format, six
//   significant digits.
// The default gradient reads
//   "ColorStops: 1 0 32768 0 0 0 255 0 0 |OpacityStops: 1 0 32768 65536 |0".
//
// Texts come from presets and are read leniently: a wrong keyword or a count
// above 25 empties that part, a missing or unreadable number reads as 0, and
// every value read is clamped to its domain (locations, midpoints, opacities
// and smoothness to 0..65536 in 16.16, colours to their model's ranges).
// Numbers are written and read with "." whatever the locale.

#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/KWColor.h"

#include <QString>

#include <cstdint>

namespace didora {

struct ColorGradientData {
    static constexpr uint32_t kCapacity = 25;

    struct ColorStopEntry {
        int32_t location = 0;
        KWColor color;
        int32_t midpoint = 0;
    };
    struct OpacityStopEntry {
        int32_t location = 0;
        int32_t opacity = 0;
        int32_t midpoint = 0;
    };

    /// Every entry zero (colours model 0 with zero components), both counts 0,
    /// smoothness 0.
    ColorGradientData();

    /// Zeroes every stop entry and both counts; the smoothness is kept.
    void Clear();

    /// The parameter text (see above); counts above the capacity write the
    /// capacity's worth of entries.
    QString ToString() const;

    /// Clear, then split at "|" (empty parts kept). With fewer than three
    /// parts nothing more happens (no stops, the old smoothness). Otherwise
    /// part 0 and part 1 go to ParseColorStops and ParseOpacityStops and the
    /// smoothness becomes floorf(65536 f + 0.5) of part 2 read as a float f
    /// (0 when not a number, limited to 0..1). Parts after the third are ignored.
    void FromString(const QString& text);

    /// Reads "ColorStops: <n>" and n colour stops into the colour entries. The
    /// count is reset to 0 first and stays 0 unless the keyword matches
    /// exactly and 0 <= n <= 25.
    void ParseColorStops(const QString& text);
    /// The same for "OpacityStops: <m>" and the opacity entries.
    void ParseOpacityStops(const QString& text);

    /// The counts limited to kCapacity: what readers of the entries may use.
    uint32_t ClampedColorStopCount() const { return colorStopCount < kCapacity ? colorStopCount : kCapacity; }
    uint32_t ClampedOpacityStopCount() const { return opacityStopCount < kCapacity ? opacityStopCount : kCapacity; }

    ColorStopEntry colorStops[kCapacity];
    uint32_t colorStopCount = 0;
    OpacityStopEntry opacityStops[kCapacity];
    uint32_t opacityStopCount = 0;
    int32_t smoothness = 0;
};

/// Settings of the previous version kept the three parts in separate keys:
/// ParseColorStops of 'GRcs' as text, ParseOpacityStops of 'GRos' as text,
/// smoothness = floor(65536 v + 0.5) with v = 'GRsm' as a double (0 when
/// absent or not a number, limited to 0..1). `data` is not cleared first;
/// each parse resets its own count.
void ReadGradientParameters(const ParameterMap& map, ColorGradientData& data);

/// Before an old setting is read into `map`: 'GRcs' and 'GRos' set to empty
/// texts and 'GRsm' to the double 0 (replacing what is there), so that the
/// reader keeps them with these types when the setting has them.
void PresetLegacyGradientKeys(ParameterMap& map);

/// After an old setting was read: `gradientKey` takes the text of the
/// gradient its 'GRcs', 'GRos' and 'GRsm' describe (ReadGradientParameters
/// into cleared data; no stops when they are empty or absent). The old keys
/// stay.
void UpgradeLegacyGradient(ParameterMap& map, int32_t gradientKey);

} // namespace didora
