#pragma once
// The editable colour gradient: colour stops and opacity stops, each keyed by
// a location, and one smoothness that blends piecewise-linear transitions
// into eased ones.
//
// Fixed point (16.16): a location runs from 0 (start) to 65536 (end); a
// midpoint is the fraction of the gap to the next stop at which the blend is
// half way (32768 = centre); an opacity of 65536 is opaque; smoothness 0 is
// piecewise linear, 65536 fully eased.

#include "image/core/KWColor.h"

#include <cstdint>
#include <exception>
#include <map>

namespace didora {

struct ColorGradientData;

struct ColorStop {
    KWColor color;
    int32_t midpoint = 32768;
};

struct OpacityStop {
    int32_t opacity = 65536;
    int32_t midpoint = 32768;
};

class ColorGradient {
public:
    /// Thrown when a stop would be the 26th of its kind; carries no text.
    class ColorGradientException : public std::exception {
    };

    using ColorStopMap = std::map<int32_t, ColorStop>;
    using OpacityStopMap = std::map<int32_t, OpacityStop>;

    /// At most this many colour stops and this many opacity stops.
    static constexpr int kMaxStops = 25;
    static constexpr int32_t kEnd = 65536;    ///< the end location, and full opacity
    static constexpr int32_t kHalf = 32768;   ///< the centred midpoint

    /// The stop a gradient holds at location 0 when nothing else is set:
    /// RGB (0, 0, 255), midpoint 32768.
    static ColorStop DefaultColorStop();
    /// Opacity 65536, midpoint 32768.
    static OpacityStop DefaultOpacityStop();

    /// One colour stop and one opacity stop at 0 (the defaults above),
    /// smoothness 0.
    ColorGradient();
    /// Copies both maps and the smoothness; a map that is empty in the source
    /// receives its default stop at 0, so a copy is never empty.
    ColorGradient(const ColorGradient& other);
    ColorGradient& operator=(const ColorGradient& other) = default;
    ~ColorGradient();

    /// Inserts or replaces the stop at `location`. Throws ColorGradientException,
    /// leaving the gradient unchanged, when it would be a 26th distinct location.
    void SetColorStop(int32_t location, const ColorStop& stop);
    void SetOpacityStop(int32_t location, const OpacityStop& stop);

    /// Erase the stop at `location` if there is one; no minimum is enforced.
    void RemoveColorStop(int32_t location);
    void RemoveOpacityStop(int32_t location);

    /// Clears `out`, then writes the stops in ascending location order with
    /// their counts, and the smoothness.
    void ToData(ColorGradientData& out) const;
    /// Replaces both maps by the data's first count entries (a later entry at
    /// an equal location replaces an earlier one) and takes the smoothness.
    /// Adds no default stops; counts above the data's capacity read as the
    /// capacity.
    void FromData(const ColorGradientData& data);

    ColorStopMap colorStops;
    OpacityStopMap opacityStops;
    int32_t smoothness = 0;
};

} // namespace didora
