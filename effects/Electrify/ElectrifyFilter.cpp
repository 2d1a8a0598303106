#include "effects/Electrify/ElectrifyFilter.h"

namespace didora {

int32_t ElectrifyFilter::NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const
{
    (void)effectCode;
    (void)parameters;
    return kDuplicateLayer;
}

void ElectrifyFilter::DeclareParameters() {}

QString ElectrifyFilter::InternalName() const
{
    return QStringLiteral("Electrify");
}

} // namespace didora
