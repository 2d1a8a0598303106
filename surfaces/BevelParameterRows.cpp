#include "surfaces/BevelParameterRows.h"

#include "image/core/FourCC.h"
#include "surfaces/BevelProfile.h"
#include "surfaces/BevelSettings.h"

namespace didora {

EffectParameterDeclaration BevelWidthRow()
{
    return SizeParameter(FourCC("Wdth"), "Bevel Width", 50.0)
        .Percent(1, 100)
        .Pixels(3, 1000, 0.8, 80)
        .ClampedSize(ValueRange(0, 100), ValueRange(0, 1000));
}

EffectParameterDeclaration BevelSmoothnessRow()
{
    return DoubleParameter(FourCC("Smth"), "Smoothness", 10.0).Slider(0, 100);
}

EffectParameterDeclaration BevelRoundCornersRow()
{
    // The corner radius is a blur of the shape (its sigma is capped there);
    // 0 or less rounds nothing: read as stored.
    return IntParameter(FourCC("BErc"), "Round Corners", 0).Slider(0, 100);
}

EffectParameterDeclaration BevelPlacementRow()
{
    return ChoiceParameter(FourCC("BEty"), "Bevel Placement", BevelPlacementInside,
                           {BevelPlacementInside, BevelPlacementOutside});
}

EffectParameterDeclaration BevelSurfaceRow()
{
    return ChoiceParameter(FourCC("BEbs"), "Surface", BevelSurfaceNone,
                           {BevelSurfaceNone, BevelSurfacePits, BevelSurfaceLumps, BevelSurfaceRough});
}

EffectParameterDeclaration BevelBumpSpacingRow()
{
    // The spacing sets noise cells (kept above 0 by the fields) and scales the
    // texture's depth: 0 draws a flat surface; the upper ends keep the depth
    // within float range.
    return SizeParameter(FourCC("Spcn"), "Bump Spacing", 40.0)
        .Percent(1, 100)
        .Pixels(3, 1000, 0.8, 80)
        .ClampedSize(ValueRange(0, 100), ValueRange(0, 1000));
}

EffectParameterDeclaration BevelProfileRow()
{
    return TextParameter(FourCC("BEpr"), "Bevel Profile", DefaultBevelProfileText());
}

} // namespace didora
