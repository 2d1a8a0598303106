#include "effects/Ripples/RipplesFilter.h"

namespace didora {

int32_t RipplesFilter::NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const
{
    (void)effectCode;
    (void)parameters;
    return kDuplicateLayer;
}

void RipplesFilter::DeclareParameters() {}

QString RipplesFilter::InternalName() const
{
    return QStringLiteral("Ripples");
}

} // namespace didora
