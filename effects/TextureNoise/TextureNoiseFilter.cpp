#include "effects/TextureNoise/TextureNoiseFilter.h"

namespace didora {

int32_t TextureNoiseFilter::NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const
{
    (void)effectCode;
    (void)parameters;
    return kDuplicateLayer;
}

void TextureNoiseFilter::DeclareParameters() {}

QString TextureNoiseFilter::InternalName() const
{
    return QStringLiteral("TextureNoise");
}

} // namespace didora
