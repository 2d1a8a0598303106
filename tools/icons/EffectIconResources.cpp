/*
 * Registers the effect_icons resource with Qt on demand.
 */
#include "tools/icons/EffectIconResources.h"

#include <QtGlobal>

static void InitEffectIconResourcesOutsideNamespace()
{
    // The macro declares a global function; expanded inside a namespace, it would not link.
    Q_INIT_RESOURCE(effect_icons);
}

namespace didora {

void InitEffectIconResources()
{
    static const bool registered = [] {
        InitEffectIconResourcesOutsideNamespace();
        return true;
    }();
    (void)registered;
}

} // namespace didora
