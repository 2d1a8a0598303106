/*
 * Registers the icon resources once and builds their paths; the guarded initialiser runs on the
 * first call alone.
 */
#include "tools/icons/IconResources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares an external function, so it must be expanded outside any namespace to
// link.
static void InitIconResourcesOutsideNamespace()
{
    Q_INIT_RESOURCE(icons);
}

namespace didora {

void InitIconResources()
{
    static const bool registered = [] {
        InitIconResourcesOutsideNamespace();
        return true;
    }();
    (void)registered;
}

QString IconResourcePath(const QString& name)
{
    return QStringLiteral(":/icons/") + name + QStringLiteral(".png");
}

} // namespace didora
