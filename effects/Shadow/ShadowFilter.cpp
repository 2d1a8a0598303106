#include "effects/Shadow/ShadowFilter.h"

namespace didora {

int32_t ShadowFilter::NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const
{
    (void)effectCode;
    return ParameterValueAsBool(parameters, FourCC("PSrs")) ? kDuplicateLayer : kOwnNewLayerBelow;
}

void ShadowFilter::DeclareParameters() {}

QString ShadowFilter::InternalName() const
{
    return QStringLiteral("Shadow");
}

} // namespace didora
