#include "effects/Icicles/IciclesFilter.h"

namespace didora {

int32_t IciclesFilter::NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const
{
    (void)effectCode;
    (void)parameters;
    return kDuplicateLayer;
}

void IciclesFilter::DeclareParameters() {}

QString IciclesFilter::InternalName() const
{
    return QStringLiteral("Icicles");
}

} // namespace didora
