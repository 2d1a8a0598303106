#include "effects/Bevel/BevelFilter.h"

namespace didora {

int32_t BevelFilter::NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const
{
    (void)effectCode;
    (void)parameters;
    return kOwnNewLayer;
}

void BevelFilter::DeclareParameters() {}

QString BevelFilter::InternalName() const
{
    return QStringLiteral("Bevel");
}

} // namespace didora
