#include "effects/Chrome/ChromeFilter.h"

namespace didora {

int32_t ChromeFilter::NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const
{
    (void)effectCode;
    (void)parameters;
    return kOwnNewLayer;
}

void ChromeFilter::DeclareParameters() {}

QString ChromeFilter::InternalName() const
{
    return QStringLiteral("Chrome");
}

} // namespace didora
