#include "effects/Swirl/SwirlFilter.h"

namespace didora {

int32_t SwirlFilter::NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const
{
    (void)effectCode;
    (void)parameters;
    return kDuplicateLayer;
}

void SwirlFilter::DeclareParameters() {}

QString SwirlFilter::InternalName() const
{
    return QStringLiteral("Swirl");
}

} // namespace didora
