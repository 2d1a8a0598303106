#include "effects/Weave/WeaveFilter.h"

namespace didora {

int32_t WeaveFilter::NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const
{
    (void)effectCode;
    (void)parameters;
    return kDuplicateLayer;
}

void WeaveFilter::DeclareParameters() {}

QString WeaveFilter::InternalName() const
{
    return QStringLiteral("Weave");
}

} // namespace didora
