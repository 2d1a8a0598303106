#include "effects/ReptileSkin/ReptileSkinFilter.h"

namespace didora {

int32_t ReptileSkinFilter::NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const
{
    (void)effectCode;
    (void)parameters;
    return kDuplicateLayer;
}

void ReptileSkinFilter::DeclareParameters() {}

QString ReptileSkinFilter::InternalName() const
{
    return QStringLiteral("ReptileSkin");
}

} // namespace didora
