/*
 * Works out how far a render reaches beyond the selection, and carries two legacy parameters over
 * to their present keys.
 */
#include "effects/Rust/RustFilter.h"

namespace didora::rust {

Rect RustFilter::ExpandRenderRect(const Rect& scaledSelectionRect, const Rect& imageRect, double scale,
                                  const ParameterMap& parameters) const
{
    (void)scale;
    return RustRenderArea(Settings::Read(parameters), scaledSelectionRect, imageRect);
}

bool RustFilter::ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                                 QString& log) const
{
    // The defaults go in before the base reads, so that values it reads can replace them; set
    // afterwards, they would overwrite those.
    SetParameterValue(parameters, kLegacySeed, 0);
    SetParameterValue(parameters, kLegacyTile, false);
    return Filter::ReadSettingsXml(xml, internalName, parameters, log);
}

void RustFilter::UpgradeParameters(ParameterMap& parameters, const QString& internalName) const
{
    (void)internalName;
    CopyLegacyValue(parameters, kLegacySeed, kRandomSeed);
    CopyLegacyValue(parameters, kLegacyTile, kSeamless);
}

} // namespace didora::rust
