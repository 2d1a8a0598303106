#include "effects/DiamondPlate/DiamondPlateFilter.h"

namespace didora {

int32_t DiamondPlateFilter::NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const
{
    (void)effectCode;
    (void)parameters;
    return kOwnNewLayer;
}

void DiamondPlateFilter::DeclareParameters() {}

QString DiamondPlateFilter::InternalName() const
{
    return QStringLiteral("DiamondPlate");
}

} // namespace didora
