#include "effects/Smoke/SmokeFilter.h"

namespace didora {

int32_t SmokeFilter::NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const
{
    (void)effectCode;
    (void)parameters;
    return kOwnNewLayer;
}

void SmokeFilter::DeclareParameters() {}

QString SmokeFilter::InternalName() const
{
    return QStringLiteral("Smoke");
}

} // namespace didora
