#pragma once
// Fixtures shared by the Backlight tests: the default setting read from the
// effect's declaration table, and an RGBA picture whose alpha holds a
// soft-edged shape.

#include "effects/Backlight/BacklightFilter.h"
#include "effects/Backlight/BacklightParameters.h"
#include "effects/framework/ParameterMap.h"
#include "effects/testing/RenderTestSupport.h"
#include "image/core/ColorConversion.h"
#include "image/core/KWImageBuffer.h"

#include <boost/shared_ptr.hpp>

#include <cstring>

namespace didora {
namespace backlighttest {

/// The standalone host's conversion between equal colour models: the
/// components are copied (without a hook every conversion reads as zeros).
inline void CopyingColorConversion(int32_t, const int16_t* source, int32_t, int16_t* target)
{
    for (int i = 0; i < 4; ++i)
        target[i] = source[i];
}

inline void InstallColorConversion()
{
    if (!ColorConversionHook.load())
        ColorConversionHook.store(&CopyingColorConversion);
}

/// Every parameter of the declaration table at its default.
inline ParameterMap DefaultBacklightParameters()
{
    InstallColorConversion();
    ParameterMap map = NewParameterMap();
    for (const EffectParameterDeclaration& row : BacklightParameterTable())
        map.insert(row.code, row.defaultValue);
    return map;
}

inline boost::shared_ptr<Filter> MakeBacklightFilter()
{
    InstallColorConversion();
    return boost::shared_ptr<Filter>(new BacklightFilter);
}

inline QString SizeText(int32_t mode, double value)
{
    return MultiModeValue(mode, value).ToString();
}

/// The test picture with its alpha replaced by `shape` (one channel, same
/// bounds and depth).
inline boost::shared_ptr<KWImageBuffer> WithAlphaFrom(const boost::shared_ptr<KWImageBuffer>& picture,
                                                      const KWImageBuffer& shape)
{
    const int32_t alpha = picture->channels - 1;
    for (int32_t y = picture->bounds.top; y < picture->bounds.bottom; ++y)
        for (int32_t x = picture->bounds.left; x < picture->bounds.right; ++x)
            std::memcpy(picture->SampleAddress(x, y, alpha), shape.SampleAddress(x, y, 0),
                        static_cast<size_t>(picture->bytesPerSample));
    return picture;
}

/// The sample of a 1- or 2-byte buffer.
inline int32_t Sample(const KWImageBuffer& b, int32_t x, int32_t y, int32_t c)
{
    const uint8_t* p = b.SampleAddress(x, y, c);
    if (b.bytesPerSample == 2) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    return *p;
}

} // namespace backlighttest
} // namespace didora
