/*
 * Gives the clouds filter its fixed internal name, "Clouds".
 */
#include "effects/Clouds/CloudsFilter.h"

namespace didora {

QString CloudsFilter::InternalName() const
{
    return QStringLiteral("Clouds");
}

} // namespace didora
