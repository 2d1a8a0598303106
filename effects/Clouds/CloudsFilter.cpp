#include "effects/Clouds/CloudsFilter.h"

namespace didora {

int32_t CloudsFilter::NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const
{
    (void)effectCode;
    (void)parameters;
    return kDuplicateLayer;
}

void CloudsFilter::DeclareParameters() {}

QString CloudsFilter::InternalName() const
{
    return QStringLiteral("Clouds");
}

} // namespace didora
