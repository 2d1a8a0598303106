/*
 * Converts colours between the host's colour spaces with Little CMS and paints pixel maps into a
 * 24-bit surface. The profiles and the transforms made from them sit in a State, which is built on
 * a worker thread by WarmUp or on first use by Transform. ConvertColor, Convert8 and Display all
 * fetch their transforms through that one method, which caches them by spaces and pixel formats.
 * The cache has no lock, so an engine must be used by one thread at a time; the mutex guards only
 * the handover of the warm-up.
 */
#include "plugin/host/HostColorEngine.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <system_error>
#include <vector>

namespace didora::testhost {

namespace {

constexpr int32_t kRGB = plugIncolorServicesRGBSpace;
constexpr int32_t kHSB = plugIncolorServicesHSBSpace;
constexpr int32_t kCMYK = plugIncolorServicesCMYKSpace;
constexpr int32_t kLab = plugIncolorServicesLabSpace;
constexpr int32_t kGray = plugIncolorServicesGraySpace;
constexpr int32_t kHSL = plugIncolorServicesHSLSpace;
constexpr int32_t kXYZ = plugIncolorServicesXYZSpace;

// Samplers of our CMYK space; `cargo` is the sRGB <-> Lab transform pair.
struct CmykCargo {
    cmsHTRANSFORM rgbToLab;
    cmsHTRANSFORM labToRgb;
};

// Fills one grid node of the CMYK to Lab table with a plain ink model: each of R, G and B is (1 -
// ink) * (1 - black). Here 65535 means full ink. A sampler has to return non-zero, or Little CMS
// stops the sampling.
int CmykToLabSampler(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo)
{
    const auto* c = static_cast<const CmykCargo*>(cargo);
    const double k = in[3] / 65535.0;
    double rgb[3];
    for (int i = 0; i < 3; ++i)
        rgb[i] = (1.0 - in[i] / 65535.0) * (1.0 - k);
    cmsCIELab lab;
    cmsDoTransform(c->rgbToLab, rgb, &lab, 1);
    cmsFloat2LabEncoded(out, &lab);
    return TRUE;
}

// The inverse of CmykToLabSampler, with as much black as the colour allows. RGB (0.5, 0.25, 0.5)
// gives black 0.5 and inks 0, 0.5 and 0, and the other sampler turns these back into the same RGB.
int LabToCmykSampler(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo)
{
    const auto* c = static_cast<const CmykCargo*>(cargo);
    cmsCIELab lab;
    cmsLabEncoded2Float(&lab, in);
    double rgb[3];
    cmsDoTransform(c->labToRgb, &lab, rgb, 1);
    // Many Lab grid nodes lie outside sRGB, so the result is clamped before black is derived from
    // its largest component.
    for (double& v : rgb)
        v = std::clamp(v, 0.0, 1.0);
    const double k = 1.0 - std::max({rgb[0], rgb[1], rgb[2]});
    for (int i = 0; i < 3; ++i) {
        // Pure black would divide by zero; its other inks are set to 0.
        const double ink = k >= 1.0 ? 0.0 : (1.0 - rgb[i] - k) / (1.0 - k);
        out[i] = static_cast<cmsUInt16Number>(std::lround(std::clamp(ink, 0.0, 1.0) * 65535.0));
    }
    out[3] = static_cast<cmsUInt16Number>(std::lround(k * 65535.0));
    return TRUE;
}

// Builds the CMYK profile in memory, with one lookup table for each direction. The cargo is used
// only while the tables are sampled, but both of its transforms must exist before the call. The
// caller closes the returned profile.
cmsHPROFILE MakeCmykProfile(const CmykCargo& cargo)
{
    cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
    // A version 4 profile goes with the version 4 Lab encoding that cmsFloat2LabEncoded and
    // cmsLabEncoded2Float use in the samplers.
    cmsSetProfileVersion(p, 4.3);
    cmsSetDeviceClass(p, cmsSigOutputClass);
    cmsSetColorSpace(p, cmsSigCmykData);
    cmsSetPCS(p, cmsSigLabData);
    cmsWriteTag(p, cmsSigMediaWhitePointTag, cmsD50_XYZ());

    cmsPipeline* a2b = cmsPipelineAlloc(nullptr, 4, 3);
    // Nine grid points on each of four inputs make 6561 nodes; the table back uses 17 on three
    // inputs, 4913 nodes. Raising either number increases the build time steeply.
    cmsStage* clut = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
    cmsStageSampleCLut16bit(clut, CmykToLabSampler, const_cast<CmykCargo*>(&cargo), 0);
    // The pipeline takes ownership of the stage, and cmsWriteTag stores its own copy of the
    // pipeline. So the pipeline is freed after writing and the stage is never freed on its own.
    cmsPipelineInsertStage(a2b, cmsAT_BEGIN, clut);
    cmsWriteTag(p, cmsSigAToB0Tag, a2b);
    cmsPipelineFree(a2b);

    cmsPipeline* b2a = cmsPipelineAlloc(nullptr, 3, 4);
    cmsStage* clut2 = cmsStageAllocCLut16bit(nullptr, 17, 3, 4, nullptr);
    cmsStageSampleCLut16bit(clut2, LabToCmykSampler, const_cast<CmykCargo*>(&cargo), 0);
    cmsPipelineInsertStage(b2a, cmsAT_BEGIN, clut2);
    cmsWriteTag(p, cmsSigBToA0Tag, b2a);
    cmsPipelineFree(b2a);
    return p;
}

// Takes hue, saturation and brightness as 0..1. Hue is scaled to six sectors, the whole part picks
// the table row and the fraction blends within it: hue 1/3 at full saturation and brightness gives
// sector 2 and (0, 1, 0). The fmod makes hue 1.0 the same red as 0.
void HsbToRgb(double h, double s, double v, double rgb[3])
{
    h = std::fmod(h * 6.0, 6.0);
    const int i = static_cast<int>(h);
    const double f = h - i, p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    const double table[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
    std::copy(table[std::clamp(i, 0, 5)], table[std::clamp(i, 0, 5)] + 3, rgb);
}

void RgbToHsb(const double rgb[3], double out[3])
{
    const double mx = std::max({rgb[0], rgb[1], rgb[2]}), mn = std::min({rgb[0], rgb[1], rgb[2]});
    const double d = mx - mn;
    double h = 0;
    if (d > 0) {
        // The largest component decides the sector. Adding 6 before the fmod keeps hues just below
        // red positive: (1, 0, 0.5) gives 5.5, not -0.5. Greys have no difference to divide by and
        // keep hue 0.
        if (mx == rgb[0])
            h = std::fmod((rgb[1] - rgb[2]) / d + 6.0, 6.0);
        else if (mx == rgb[1])
            h = (rgb[2] - rgb[0]) / d + 2.0;
        else
            h = (rgb[0] - rgb[1]) / d + 4.0;
    }
    out[0] = h / 6.0;
    out[1] = mx > 0 ? d / mx : 0;
    out[2] = mx;
}

void HslToRgb(double h, double s, double l, double rgb[3])
{
    // Rewrites lightness as brightness and reuses HsbToRgb: lightness 0.25 at saturation 1 gives
    // brightness 0.5 and saturation 1. Black has brightness 0 and skips the division.
    const double v = l + s * std::min(l, 1 - l);
    HsbToRgb(h, v > 0 ? 2 * (1 - l / v) : 0, v, rgb);
}

// The _REV format stores CMYK inverted, so byte 0 is full ink and 255 is none. HSB, HSL and XYZ
// have no format of their own and would fall into the RGB case, so callers must turn them into RGB
// first or refuse them.
uint32_t Format8(int32_t space)
{
    switch (space) {
    case kGray:
        return TYPE_GRAY_8;
    case kCMYK:
        return TYPE_CMYK_8_REV;
    case kLab:
        return TYPE_Lab_8;
    default:
        return TYPE_RGB_8;
    }
}

} // namespace

// Owns the profiles and the two transforms the CMYK samplers need. The handles are released in the
// destructor, so an instance must not be copied.
struct HostColorEngine::Profiles {
    cmsHPROFILE rgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHPROFILE xyz = cmsCreateXYZProfile();
    cmsHPROFILE gray = nullptr;
    cmsHPROFILE cmyk = nullptr;
    CmykCargo cargo{};

    Profiles()
    {
        // These are the parameters of the sRGB curve. Gray shares its tone curve with the RGB
        // profile, so a gray value and an RGB colour with three equal components of that value
        // describe the same tone.
        const cmsFloat64Number params[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
        cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, params);
        gray = cmsCreateGrayProfile(cmsD50_xyY(), curve);
        cmsFreeToneCurve(curve);
        // The rgb and lab profiles are already open here, as member initialisers run before the
        // constructor body. Both transforms must precede MakeCmykProfile, whose samplers call
        // them.
        cargo.rgbToLab = cmsCreateTransform(rgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
        cargo.labToRgb = cmsCreateTransform(lab, TYPE_Lab_DBL, rgb, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
        cmyk = MakeCmykProfile(cargo);
    }
    ~Profiles()
    {
        cmsDeleteTransform(cargo.rgbToLab);
        cmsDeleteTransform(cargo.labToRgb);
        for (cmsHPROFILE p : {rgb, lab, xyz, gray, cmyk})
            cmsCloseProfile(p);
    }
    cmsHPROFILE For(int32_t space) const
    {
        switch (space) {
        case kGray:
            return gray;
        case kCMYK:
            return cmyk;
        case kLab:
            return lab;
        case kXYZ:
            return xyz;
        default:
            return rgb;
        }
    }
};

/// The profiles and the conversions made from them so far.
struct HostColorEngine::State {
    // Destroyed after the body of ~State has run, so the cached transforms are deleted before
    // their profiles are closed.
    Profiles profiles;
    // The key holds the formats as well as the spaces, because a transform is tied to the memory
    // layout it was created for.
    std::map<std::pair<std::pair<int32_t, int32_t>, std::pair<uint32_t, uint32_t>>, cmsHTRANSFORM> transforms;

    ~State()
    {
        for (auto& t : transforms)
            cmsDeleteTransform(t.second);
    }
    // Creates a transform on first request and keeps it until the State is destroyed. Callers must
    // not delete the handle.
    cmsHTRANSFORM Transform(int32_t source, int32_t target, uint32_t inFormat, uint32_t outFormat)
    {
        const auto key = std::make_pair(std::make_pair(source, target), std::make_pair(inFormat, outFormat));
        auto it = transforms.find(key);
        if (it != transforms.end())
            return it->second;
        cmsHTRANSFORM t = cmsCreateTransform(profiles.For(source), inFormat, profiles.For(target), outFormat,
                                             INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
        transforms[key] = t;
        return t;
    }
};

namespace {

// An editor has its colour engine loaded long before a filter asks it for a
// colour; the host builds its own while it reads the document. One build
// under way at a time, for the next engine to take over.
std::mutex warmUpMutex;
// Holds at most one pending build. It is valid from WarmUp until the next engine's constructor
// moves it out, and both touch it under warmUpMutex.
std::future<std::unique_ptr<HostColorEngine::State>> warmUp;

} // namespace

// Makes the six transforms between RGB, gray and CMYK in advance; others are added when first
// used. It works on a State nobody else can see yet, so it needs no lock on the worker thread.
std::unique_ptr<HostColorEngine::State> HostColorEngine::Build()
{
    auto state = std::make_unique<State>();
    // The conversions between the document spaces: a plug-in probes them
    // at every call.
    for (int32_t source : {kRGB, kGray, kCMYK}) {
        for (int32_t target : {kRGB, kGray, kCMYK}) {
            if (source != target)
                state->Transform(source, target, Format8(source), Format8(target));
        }
    }
    return state;
}

void HostColorEngine::WarmUp()
{
    std::lock_guard<std::mutex> lock(warmUpMutex);
    if (warmUp.valid())
        return;
    try {
        warmUp = std::async(std::launch::async, &HostColorEngine::Build);
    } catch (const std::system_error&) {
        // No thread: the engine builds its own when first asked.
    }
}

// Moving the future out empties the shared slot, so a later WarmUp can start a build for another
// engine. Without a warm-up, m_building stays invalid and nothing is built yet.
HostColorEngine::HostColorEngine()
{
    std::lock_guard<std::mutex> lock(warmUpMutex);
    m_building = std::move(warmUp);
}

// Defined here because destroying the State needs its full definition, which is in this file. If a
// warm-up was taken over but never used, destroying its std::async future waits for the worker to
// finish.
HostColorEngine::~HostColorEngine() = default;

void* HostColorEngine::Transform(int32_t source, int32_t target, uint32_t inFormat, uint32_t outFormat)
{
    // The first call waits for the warm-up if it is still running, or builds on the calling thread
    // if there was none. An exception from the worker is rethrown by get(), which also uses up the
    // future, so the next call builds directly.
    if (!m_state)
        m_state = m_building.valid() ? m_building.get() : Build();
    return m_state->Transform(source, target, inFormat, outFormat);
}

// Converts one colour in place. The components are clamped to bytes, brought into RGB if Little
// CMS has no 8-bit format for the source here, transformed, and turned into HSB if that is the
// target. On an error the caller's components are left as they were.
HostErr HostColorEngine::ConvertColor(int32_t source, int32_t target, int16_t components[4])
{
    // The range test presumes that the codes of the seven spaces are consecutive, with kRGB first
    // and kXYZ last.
    auto known = [](int32_t s) { return s >= kRGB && s <= kXYZ; };
    if (!known(source) || !known(target))
        return hostBadParametersErr;
    // Equal spaces return before the clamping, so values outside 0..255 come back unchanged.
    if (source == target)
        return hostNoErr;
    uint8_t in[4];
    for (int i = 0; i < 4; ++i)
        in[i] = static_cast<uint8_t>(std::clamp<int>(components[i], 0, 255));

    // HSB, HSL and XYZ go through RGB (XYZ through its double form).
    int32_t from = source;
    uint8_t work[4] = {in[0], in[1], in[2], in[3]};
    if (source == kHSB || source == kHSL) {
        double rgb[3];
        if (source == kHSB)
            HsbToRgb(in[0] / 255.0, in[1] / 255.0, in[2] / 255.0, rgb);
        else
            HslToRgb(in[0] / 255.0, in[1] / 255.0, in[2] / 255.0, rgb);
        for (int i = 0; i < 3; ++i)
            work[i] = static_cast<uint8_t>(std::lround(rgb[i] * 255.0));
        from = kRGB;
    } else if (source == kXYZ) {
        const double xyz[3] = {in[0] / 255.0, in[1] / 255.0, in[2] / 255.0};
        uint8_t rgb[3];
        cmsDoTransform(Transform(kXYZ, kRGB, TYPE_XYZ_DBL, TYPE_RGB_8), xyz, rgb, 1);
        std::copy(rgb, rgb + 3, work);
        from = kRGB;
    }
    // HSB is computed from RGB after the transform, so the transform itself aims at RGB.
    const int32_t to = (target == kHSB || target == kHSL || target == kXYZ) ? kRGB : target;
    uint8_t out[4] = {0, 0, 0, 0};
    if (from == to) {
        std::copy(work, work + 4, out);
    } else {
        uint8_t packed[4] = {work[0], work[1], work[2], work[3]};
        cmsDoTransform(Transform(from, to, Format8(from), Format8(to)), packed, out, 1);
    }
    if (target == kHSB) {
        const double rgb[3] = {out[0] / 255.0, out[1] / 255.0, out[2] / 255.0};
        double hsb[3];
        RgbToHsb(rgb, hsb);
        for (int i = 0; i < 3; ++i)
            out[i] = static_cast<uint8_t>(std::lround(hsb[i] * 255.0));
    } else if (target == kHSL || target == kXYZ) {
        return hostBadParametersErr; // nothing asks for these
    }
    for (int i = 0; i < 4; ++i)
        components[i] = out[i];
    if (target == kGray)
        components[1] = components[2] = components[3] = 0;
    // When no transform ran, as from HSB to RGB, the copy has carried the caller's fourth
    // component along. It is cleared here because these spaces have three.
    if (target == kRGB || target == kLab || target == kHSB)
        components[3] = 0;
    return hostNoErr;
}

// Converts an array in place with a single transform call. The colours are first packed without
// gaps, as Format8's layouts expect, and written back only after the whole array has been read.
HostErr HostColorEngine::Convert8(int32_t source, int32_t target, HostColor8* colors, int32_t count)
{
    auto known = [](int32_t s) { return s == kRGB || s == kGray || s == kCMYK || s == kLab; };
    if (!known(source) || !known(target) || count < 0)
        return hostBadParametersErr;
    if (source == target || count == 0)
        return hostNoErr;
    // Convert8 colours are four bytes: RGB and Lab in bytes 1..3, gray in 3.
    auto unpack = [](int32_t space, const HostColor8& c, uint8_t* out) {
        if (space == kCMYK)
            std::memcpy(out, c.c, 4);
        else if (space == kGray)
            out[0] = c.c[3];
        else
            std::memcpy(out, c.c + 1, 3);
    };
    auto pack = [](int32_t space, const uint8_t* in, HostColor8& c) {
        if (space == kCMYK)
            std::memcpy(c.c, in, 4);
        else if (space == kGray)
            c = HostColor8{{0, 0, 0, in[0]}};
        else
            c = HostColor8{{0, in[0], in[1], in[2]}};
    };
    // Four bytes per colour suffice for each stride used below; with three or one, the end of the
    // buffer stays unused.
    std::vector<uint8_t> in(size_t(count) * 4), out(size_t(count) * 4);
    const size_t inStride = source == kCMYK ? 4 : source == kGray ? 1 : 3;
    const size_t outStride = target == kCMYK ? 4 : target == kGray ? 1 : 3;
    for (int32_t i = 0; i < count; ++i)
        unpack(source, colors[i], in.data() + size_t(i) * inStride);
    cmsDoTransform(Transform(source, target, Format8(source), Format8(target)), in.data(), out.data(),
                   cmsUInt32Number(count));
    for (int32_t i = 0; i < count; ++i)
        pack(target, out.data() + size_t(i) * outStride, colors[i]);
    return hostNoErr;
}

// Draws a part of a pixel map with its top left corner at dstCol, dstRow. Each row is gathered
// into 8-bit interleaved samples, converted to RGB if necessary and stored as blue, green, red.
// `rect` uses the same coordinates as map.bounds.
HostErr HostColorEngine::Display(const HostPixelMap& map, const HostRect32& rect, int32_t dstRow, int32_t dstCol,
                                 HostDrawSurface& surface)
{
    int32_t space = kRGB, channels = 3;
    switch (map.imageMode) {
    case plugInModeGrayScale:
        space = kGray;
        channels = 1;
        break;
    case plugInModeCMYKColor:
        space = kCMYK;
        channels = 4;
        break;
    case plugInModeLabColor:
        space = kLab;
        break;
    // Modes other than gray, CMYK and Lab are read as three-channel RGB.
    default:
        break;
    }
    const int32_t bytes = map.planeBytes == 2 ? 2 : 1;
    if (!map.baseAddr || map.colBytes < channels * bytes || !surface.bits)
        return hostBadParametersErr;
    const int32_t width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0)
        return hostNoErr;
    // Nothing is clipped: a rectangle that leaves the map or the surface is refused as a whole,
    // before a pixel is written. An empty one has already returned without error.
    if (dstRow < 0 || dstCol < 0 || dstCol + width > surface.width || dstRow + height > surface.height ||
        rect.left < map.bounds.left || rect.top < map.bounds.top || rect.right > map.bounds.right ||
        rect.bottom > map.bounds.bottom)
        return hostBadParametersErr;

    std::vector<uint8_t> in(size_t(width) * size_t(channels));
    std::vector<uint8_t> rgb(size_t(width) * 3);
    cmsHTRANSFORM t = space == kRGB ? nullptr : Transform(space, kRGB, Format8(space), TYPE_RGB_8);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(map.baseAddr) +
                             int64_t(rect.top - map.bounds.top + y) * map.rowBytes +
                             int64_t(rect.left - map.bounds.left) * map.colBytes;
        for (int32_t x = 0; x < width; ++x) {
            for (int32_t c = 0; c < channels; ++c) {
                const uint8_t* s = row + int64_t(x) * map.colBytes + c * bytes;
                uint8_t v = *s;
                if (bytes == 2) {
                    uint16_t w;
                    std::memcpy(&w, s, 2);
                    // Scales 0..32768 to 0..255 with rounding: 16384 gives 128 and 32768 gives
                    // 255. Without the min, 65535 would come to 510 and wrap to 254 in the byte.
                    v = static_cast<uint8_t>((std::min<uint32_t>(w, 32768) * 255u + 16384u) >> 15);
                }
                in[size_t(x) * channels + c] = v;
            }
        }
        if (t)
            cmsDoTransform(t, in.data(), rgb.data(), cmsUInt32Number(width));
        else
            rgb = in;
        uint8_t* out = surface.bits + int64_t(dstRow + y) * surface.rowBytes + int64_t(dstCol) * 3;
        for (int32_t x = 0; x < width; ++x) {
            out[x * 3 + 0] = rgb[size_t(x) * 3 + 2];
            out[x * 3 + 1] = rgb[size_t(x) * 3 + 1];
            out[x * 3 + 2] = rgb[size_t(x) * 3 + 0];
        }
    }
    return hostNoErr;
}

} // namespace didora::testhost
