#include "effects/Backlight/BacklightFilter.h"

namespace didora {

int32_t BacklightFilter::NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const
{
    (void)effectCode;
    (void)parameters;
    return kOwnNewLayer;
}

void BacklightFilter::DeclareParameters() {}

QString BacklightFilter::InternalName() const
{
    return QStringLiteral("Backlight");
}

} // namespace didora
