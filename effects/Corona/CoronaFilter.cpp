#include "effects/Corona/CoronaFilter.h"

namespace didora {

int32_t CoronaFilter::NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const
{
    (void)effectCode;
    return ParameterValueAsBool(parameters, FourCC("COfo")) ? kOwnNewLayerBelow : kOwnNewLayer;
}

void CoronaFilter::DeclareParameters() {}

QString CoronaFilter::InternalName() const
{
    return QStringLiteral("Corona");
}

} // namespace didora
