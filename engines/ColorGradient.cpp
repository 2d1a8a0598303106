/*
 * Keeps colour and opacity stops in two maps sorted by location and converts them to and from the
 * fixed arrays of ColorGradientData. Single edits go through SetStop, which enforces the limit on
 * distinct locations. Removal and FromData may leave a map empty, whereas the default and copy
 * constructors make sure that each map holds a stop.
 */
#include "engines/ColorGradient.h"

#include "engines/ColorGradientData.h"

namespace didora {

namespace {

// Erasing first means that replacing a stop never throws; a 26th distinct
// location throws with the map unchanged (nothing was erased for it).
template <typename Map, typename Stop>
void SetStop(Map& map, int32_t location, const Stop& stop)
{
    map.erase(location);
    // The size is taken after the erase: with 25 stops, replacing one sees 24 and passes, while a
    // new location sees 25 and throws.
    if (map.size() >= static_cast<size_t>(ColorGradient::kMaxStops))
        throw ColorGradient::ColorGradientException();
    map[location] = stop;
}

} // namespace

ColorStop ColorGradient::DefaultColorStop()
{
    ColorStop stop;
    stop.color = KWColor(0, 0, 255);
    stop.midpoint = kHalf;
    return stop;
}

OpacityStop ColorGradient::DefaultOpacityStop()
{
    OpacityStop stop;
    stop.opacity = kEnd;
    stop.midpoint = kHalf;
    return stop;
}

ColorGradient::ColorGradient()
{
    colorStops[0] = DefaultColorStop();
    opacityStops[0] = DefaultOpacityStop();
}

ColorGradient::ColorGradient(const ColorGradient& other)
    : colorStops(other.colorStops), opacityStops(other.opacityStops), smoothness(other.smoothness)
{
    // The defaulted assignment operator does not do this: assigning from a gradient with an empty
    // map leaves the target's map empty as well.
    if (colorStops.empty())
        colorStops[0] = DefaultColorStop();
    if (opacityStops.empty())
        opacityStops[0] = DefaultOpacityStop();
}

ColorGradient::~ColorGradient() = default;

void ColorGradient::SetColorStop(int32_t location, const ColorStop& stop)
{
    SetStop(colorStops, location, stop);
}

void ColorGradient::SetOpacityStop(int32_t location, const OpacityStop& stop)
{
    SetStop(opacityStops, location, stop);
}

void ColorGradient::RemoveColorStop(int32_t location)
{
    colorStops.erase(location);
}

void ColorGradient::RemoveOpacityStop(int32_t location)
{
    opacityStops.erase(location);
}

void ColorGradient::ToData(ColorGradientData& out) const
{
    // Clear leaves the smoothness alone, which is why it is written separately at the end.
    out.Clear();
    uint32_t n = 0;
    for (const auto& entry : colorStops) {
        // The maps are public and can be filled without SetStop, so the array bound is checked
        // here; beyond 25 stops the ones with the highest locations are dropped.
        if (n >= ColorGradientData::kCapacity)
            break;
        out.colorStops[n].location = entry.first;
        out.colorStops[n].color = entry.second.color;
        out.colorStops[n].midpoint = entry.second.midpoint;
        ++n;
    }
    out.colorStopCount = n;
    n = 0;
    for (const auto& entry : opacityStops) {
        if (n >= ColorGradientData::kCapacity)
            break;
        out.opacityStops[n].location = entry.first;
        out.opacityStops[n].opacity = entry.second.opacity;
        out.opacityStops[n].midpoint = entry.second.midpoint;
        ++n;
    }
    out.opacityStopCount = n;
    out.smoothness = smoothness;
}

void ColorGradient::FromData(const ColorGradientData& data)
{
    colorStops.clear();
    opacityStops.clear();
    const uint32_t colorCount = data.ClampedColorStopCount();
    for (uint32_t i = 0; i < colorCount; ++i) {
        const ColorGradientData::ColorStopEntry& e = data.colorStops[i];
        ColorStop stop;
        stop.color = e.color;
        stop.midpoint = e.midpoint;
        // Writing to the map directly cannot exceed kMaxStops, since the clamped count is at most
        // 25. Equal locations merge: entries at 0, 32768 and 32768 leave two stops, the second
        // holding the last entry's values.
        colorStops[e.location] = stop;
    }
    const uint32_t opacityCount = data.ClampedOpacityStopCount();
    for (uint32_t i = 0; i < opacityCount; ++i) {
        const ColorGradientData::OpacityStopEntry& e = data.opacityStops[i];
        OpacityStop stop;
        stop.opacity = e.opacity;
        stop.midpoint = e.midpoint;
        opacityStops[e.location] = stop;
    }
    smoothness = data.smoothness;
}

} // namespace didora
