/*
 * Registers the resource through a global function, since Q_INIT_RESOURCE cannot be used inside a
 * namespace; a static initialiser runs it once.
 */
#include "ui/mainwindow/MainWindowResources.h"

#include <QtGlobal>

static void InitMainWindowResourcesOutsideNamespace()
{
    Q_INIT_RESOURCE(mainwindow);
}

namespace didora {

void InitMainWindowResources()
{
    static const bool registered = [] {
        InitMainWindowResourcesOutsideNamespace();
        return true;
    }();
    (void)registered;
}

} // namespace didora
