/*
 * Fetches the render preferences from the settings store, which is opened anew on each call, so
 * nothing is cached between reads.
 */
#include "effects/framework/RenderPreferences.h"

#include "effects/framework/parameters/ProductIdentity.h"
#include "effects/framework/parameters/SettingsKeys.h"

#include <QSettings>

namespace didora {

int32_t OutputOnNewLayerPreference()
{
    QSettings settings(ProductIdentity::MakerName(), ProductIdentity::ProductFolderName());
    settings.beginGroup(PreferenceKeys::FilterDialogGroup);
    bool ok = false;
    const int32_t value = settings.value(PreferenceKeys::OutputOnNewLayer, 1).toInt(&ok);
    // Stored text such as "abc" converts to 0, itself a valid choice, so only ok tells the two
    // apart.
    return ok ? value : 1;
}

RenderPreferences RenderPreferences::Read()
{
    RenderPreferences p;
    p.outputOnNewLayer = OutputOnNewLayerPreference();
    return p;
}

} // namespace didora
