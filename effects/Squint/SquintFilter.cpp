#include "effects/Squint/SquintFilter.h"

namespace didora {

int32_t SquintFilter::NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const
{
    (void)effectCode;
    (void)parameters;
    return kDuplicateLayer;
}

void SquintFilter::DeclareParameters() {}

QString SquintFilter::InternalName() const
{
    return QStringLiteral("Squint");
}

} // namespace didora
