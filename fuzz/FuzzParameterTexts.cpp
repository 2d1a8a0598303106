// The parsers of parameter value texts (colours, sizes, fills, directions,
// reflection maps, bevel profiles, lighting, gradients). The first byte picks
// the parser, the rest is the text; every text is read leniently, and what
// was read is written back and read again. A bevel profile and a gradient
// also go the way their editors take them: the profile into a curve that is
// fitted, evaluated and written back, the gradient into the editable model
// and back into text.

#include "effects/framework/parameters/DirectionDistanceValue.h"
#include "effects/framework/parameters/LayerFillValue.h"
#include "effects/framework/parameters/MultiModeValue.h"
#include "engines/ColorGradient.h"
#include "engines/ColorGradientData.h"
#include "engines/LightingModel.h"
#include "image/core/KWColor.h"
#include "surfaces/BevelProfile.h"
#include "surfaces/BevelProfileCurve.h"
#include "surfaces/ReflectionMapSpec.h"

#include <QString>

namespace {

template <typename T>
void RoundTrip(const QString& text)
{
    T value;
    value.FromString(text);
    T again;
    again.FromString(value.ToString());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace didora;
    if (size == 0)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    switch (data[0] % 8) {
    case 0:
        RoundTrip<KWColor>(text);
        break;
    case 1:
        ParseMultiModeValue(text);
        break;
    case 2: {
        const LayerFillValue one(text, false);
        const LayerFillValue two(text, true);
        LayerFillValue again(one.ToString(), false);
        (void)two;
        (void)again;
        break;
    }
    case 3: {
        DirectionDistanceValue value;
        value.FromString(text);
        break;
    }
    case 4:
        RoundTrip<ReflectionMapSpec>(text);
        break;
    case 5: {
        RoundTrip<BevelProfile>(text);
        BevelProfile profile;
        profile.FromString(text);
        BevelProfileCurve curve;
        curve.SetProfile(profile);
        curve.FitSegments();
        for (float x : {0.0f, 0.25f, 0.5f, 1.0f})
            (void)curve.Evaluate(x);
        curve.ToProfile(profile);
        (void)profile.ToString();
        break;
    }
    case 6:
        RoundTrip<LightingModel>(text);
        break;
    default: {
        RoundTrip<ColorGradientData>(text);
        ColorGradientData data;
        data.FromString(text);
        ColorGradient gradient;
        gradient.FromData(data);
        ColorGradientData again;
        gradient.ToData(again);
        (void)again.ToString();
        break;
    }
    }
    return 0;
}
