#include "effects/Marble/MarbleFilter.h"

namespace didora {

int32_t MarbleFilter::NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const
{
    (void)effectCode;
    (void)parameters;
    return kOwnNewLayer;
}

void MarbleFilter::DeclareParameters() {}

QString MarbleFilter::InternalName() const
{
    return QStringLiteral("Marble");
}

} // namespace didora
