#include "effects/WaterDrops/WaterDropsFilter.h"

namespace didora {

int32_t WaterDropsFilter::NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const
{
    (void)effectCode;
    (void)parameters;
    return kDuplicateLayer;
}

void WaterDropsFilter::DeclareParameters() {}

QString WaterDropsFilter::InternalName() const
{
    return QStringLiteral("WaterDrops");
}

} // namespace didora
