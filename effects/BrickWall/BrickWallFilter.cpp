#include "effects/BrickWall/BrickWallFilter.h"

namespace didora {

int32_t BrickWallFilter::NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const
{
    (void)effectCode;
    (void)parameters;
    return kOwnNewLayer;
}

void BrickWallFilter::DeclareParameters() {}

QString BrickWallFilter::InternalName() const
{
    return QStringLiteral("BrickWall");
}

} // namespace didora
