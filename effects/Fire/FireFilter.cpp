#include "effects/Fire/FireFilter.h"

namespace didora {

int32_t FireFilter::NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const
{
    (void)effectCode;
    (void)parameters;
    return kOwnNewLayer;
}

void FireFilter::DeclareParameters() {}

QString FireFilter::InternalName() const
{
    return QStringLiteral("Fire");
}

} // namespace didora
