#include "effects/Wood/WoodFilter.h"

namespace didora {

int32_t WoodFilter::NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const
{
    (void)effectCode;
    (void)parameters;
    return kOwnNewLayer;
}

void WoodFilter::DeclareParameters() {}

QString WoodFilter::InternalName() const
{
    return QStringLiteral("Wood");
}

} // namespace didora
