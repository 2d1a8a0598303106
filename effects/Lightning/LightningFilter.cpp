#include "effects/Lightning/LightningFilter.h"

namespace didora {

int32_t LightningFilter::NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const
{
    (void)effectCode;
    (void)parameters;
    return kOwnNewLayer;
}

void LightningFilter::DeclareParameters() {}

QString LightningFilter::InternalName() const
{
    return QStringLiteral("Lightning");
}

} // namespace didora
