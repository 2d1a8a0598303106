#include "effects/Glass/GlassFilter.h"

namespace didora {

int32_t GlassFilter::NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const
{
    (void)effectCode;
    (void)parameters;
    return kDuplicateLayer;
}

void GlassFilter::DeclareParameters() {}

QString GlassFilter::InternalName() const
{
    return QStringLiteral("Glass");
}

} // namespace didora
