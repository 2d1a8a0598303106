/*
 * Switches the bump controls and the width scaler's inside flag when the bevel's surface or
 * placement changes, working through the pointers held in the struct.
 */
#include "ui/panels/effects/BevelReactions.h"

#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/FourCC.h"
#include "ui/controls/ParameterControl.h"
#include "ui/panels/effects/ControlStates.h"

namespace didora {

void BevelReactions::OnParameterChanged(int key, const QVariant& value)
{
    if (key == FourCC("BEbs")) {
        const bool bumps = VariantToInt(value) != FourCC("suR0");
        for (ParameterControl* control : {bumpDepth.data(), bumpSpacing.data(), randomSeed.data()})
            SetControlEnabled(control, bumps);
    } else if (key == FourCC("BEty")) {
        // An unset scaler is skipped; otherwise 'beT0' sets the flag and any other placement
        // clears it.
        if (widthScaler)
            widthScaler->SetTypeFlag(VariantToInt(value) == FourCC("beT0"));
    }
}

} // namespace didora
