#include "effects/Glow/GlowFilter.h"

namespace didora {

int32_t GlowFilter::NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const
{
    (void)effectCode;
    return ParameterValueAsInt(parameters, FourCC("GLty")) == FourCC("GLoo") ? kOwnNewLayerBelow : kOwnNewLayer;
}

void GlowFilter::DeclareParameters() {}

QString GlowFilter::InternalName() const
{
    return QStringLiteral("Glow");
}

} // namespace didora
