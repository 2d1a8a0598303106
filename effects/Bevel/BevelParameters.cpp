/*
 * Declares the effect's parameters and turns a parameter map into a typed Settings value.
 * Declarations builds the table, and Settings::Read passes it with the map to a ParameterReader,
 * then copies one key after another into its field. A new setting therefore takes a row in the
 * table and a line in Read.
 */
#include "effects/Bevel/BevelParameters.h"

#include "engines/LightingModel.h"
#include "surfaces/BevelParameterRows.h"
#include "surfaces/BevelSettings.h"

#include <limits>

namespace didora::bevel {

const ParameterTable& Declarations()
{
    // Built on the first call and kept until the program ends, so references to it stay valid. The
    // lowest height, -9, leaves a scale of 0.1 - 0.09 = 0.01; -10 would make it 0.
    static const ParameterTable table = {
        BevelWidthRow(),
        // The height scale (0.1 + height / 100) x width divides the heights:
        // it must stay above 0.
        IntParameter(kHeight, "Bevel Height", 50).Slider(1, 100).Clamped(-9, std::numeric_limits<int32_t>::max()),
        BevelSmoothnessRow(),
        BevelRoundCornersRow(),
        BevelPlacementRow(),
        IntParameter(kDarkenDeep, "Darken Deep Areas", 0).Slider(0, 100),
        BoolParameter(kShadeInterior, "Shade interior", true),
        BevelSurfaceRow(),
        IntParameter(kBumpDepth, "Bump Depth", 25).Slider(1, 100),
        BevelBumpSpacingRow(),
        TextParameter(kLighting, "Lighting", LightingModel::DefaultText(135.0, 45.0, 80.0, 50.0)),
        ColorParameter(kShadowColor, "Shadow Color", KWColor(0, 0, 0)),
        BevelProfileRow(),
        SeedParameter(kRandomSeed),
    };
    return table;
}

Settings Settings::Read(const ParameterMap& parameters)
{
    const ParameterReader in(parameters, Declarations());
    Settings s;
    s.width = in.Size(kWidth);
    s.height = in.Int(kHeight);
    s.smoothness = in.Double(kSmoothness);
    s.roundCorners = in.Int(kRoundCorners);
    s.placement = in.Int(kPlacement);
    s.darkenDeep = in.Int(kDarkenDeep);
    s.shadeInterior = in.Bool(kShadeInterior);
    s.surface = in.Int(kSurface);
    s.bumpDepth = in.Int(kBumpDepth);
    s.bumpSpacing = in.Size(kBumpSpacing);
    // Lighting and profile stay in text form here; whoever uses these settings has to parse them.
    s.lighting = in.Text(kLighting);
    s.shadowColor = in.Color(kShadowColor);
    s.profile = in.Text(kProfile);
    s.seed = in.Int(kRandomSeed);
    return s;
}

} // namespace didora::bevel
