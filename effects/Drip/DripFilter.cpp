#include "effects/Drip/DripFilter.h"

namespace didora {

int32_t DripFilter::NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const
{
    (void)effectCode;
    (void)parameters;
    return kDuplicateLayer;
}

void DripFilter::DeclareParameters() {}

QString DripFilter::InternalName() const
{
    return QStringLiteral("Drip");
}

} // namespace didora
