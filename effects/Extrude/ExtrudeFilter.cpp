#include "effects/Extrude/ExtrudeFilter.h"

namespace didora {

int32_t ExtrudeFilter::NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const
{
    (void)effectCode;
    (void)parameters;
    return kDuplicateLayer;
}

void ExtrudeFilter::DeclareParameters() {}

QString ExtrudeFilter::InternalName() const
{
    return QStringLiteral("Extrude");
}

} // namespace didora
