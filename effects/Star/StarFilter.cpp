#include "effects/Star/StarFilter.h"

namespace didora {

int32_t StarFilter::NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const
{
    (void)effectCode;
    (void)parameters;
    return kOwnNewLayer;
}

void StarFilter::DeclareParameters() {}

QString StarFilter::InternalName() const
{
    return QStringLiteral("Super Star");
}

} // namespace didora
