#include "effects/Rust/RustFilter.h"

namespace didora {

int32_t RustFilter::NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const
{
    (void)effectCode;
    (void)parameters;
    return kOwnNewLayer;
}

void RustFilter::DeclareParameters() {}

QString RustFilter::InternalName() const
{
    return QStringLiteral("Rust");
}

} // namespace didora
