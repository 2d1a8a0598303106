/*
 * Answers with constants: the layer mode ignores its arguments, no parameters are declared here,
 * and the name is fixed.
 */
#include "effects/StoneWall/StoneWallFilter.h"

namespace didora {

int32_t StoneWallFilter::NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const
{
    (void)effectCode;
    (void)parameters;
    return kOwnNewLayer;
}

void StoneWallFilter::DeclareParameters() {}

QString StoneWallFilter::InternalName() const
{
    return QStringLiteral("StoneWall");
}

} // namespace didora
