#pragma once
// The test host's colour management on Little CMS: sRGB for RGB, a gray
// space with the sRGB tone curve, CIE Lab (D50), and a CMYK space of our own
// (simple under-colour removal through sRGB, inks stored inverted: 255 means
// no ink). HSB and HSL are formulas over RGB; XYZ components are 0..255 for
// 0..1.

#include "plugin/HostApi.h"

#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <utility>

namespace didora::testhost {

class HostColorEngine {
public:
    HostColorEngine();
    ~HostColorEngine();

    /// Starts building the profiles and the conversions between the
    /// document spaces on a thread of their own, for the next engine made in
    /// this process to take over: a program calls it at its start, before it
    /// reads its document.
    static void WarmUp();

    struct State; // what an engine has built: profiles and conversions
    HostColorEngine(const HostColorEngine&) = delete;
    HostColorEngine& operator=(const HostColorEngine&) = delete;

    /// Converts one colour (components 0..255) between two of the host's
    /// spaces (plugIncolorServices...Space). 0, or hostBadParametersErr for a
    /// space it does not know.
    HostErr ConvertColor(int32_t source, int32_t target, int16_t components[4]);
    /// Convert8 of the ColorSpace suite: RGB, gray and CMYK (and Lab).
    HostErr Convert8(int32_t source, int32_t target, HostColor8* colors, int32_t count);
    /// Draws 8-bit or 16-bit pixels of a pixel map, colour managed to sRGB,
    /// into a surface of blue, green, red bytes.
    HostErr Display(const HostPixelMap& map, const HostRect32& rect, int32_t dstRow, int32_t dstCol,
                    HostDrawSurface& surface);

private:
    struct Profiles;
    static std::unique_ptr<State> Build();
    void* Transform(int32_t source, int32_t target, uint32_t inFormat, uint32_t outFormat);

    std::future<std::unique_ptr<State>> m_building;
    std::unique_ptr<State> m_state;
};

} // namespace didora::testhost
