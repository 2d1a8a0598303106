// The reflection-map control of Diamond Plate with the generated factory maps
// (a map of a category chosen on the "Factory" tab), the same control with a
// few imported maps on the "Imported" tab, Chrome's control without source
// buttons and strength, showing no map; and the map details dialog.

#include "image/core/FourCC.h"
#include "tools/ui-shots/SheetSupport.h"
#include "tools/ui-shots/UiSheets.h"
#include "ui/controls/TabWidget.h"
#include "ui/presets/maps/EditReflectionMapDlg.h"
#include "ui/presets/maps/ReflectionMapControl.h"
#include "ui/presets/maps/ReflectionMapLibrary.h"
#include "ui/presets/maps/ReflectionMapTreeWidget.h"

#include <QDir>

namespace didora::uishots {
namespace {

/// Imports a few of the factory maps into the user maps of this run (a
/// private folder, never a real user's library); the last one with a
/// category.
QString ImportedMapsSample()
{
    if (!UsePrivateUserFolders())
        return QString();
    QDir(UserReflectionMapsFolder()).removeRecursively();
    MapCacheOf(kUserMaps).clear();
    const QString factory = FactoryReflectionMapsFolder();
    struct Import {
        const char* source;
        const char* category;
        const char* name;
    };
    const Import imports[] = {
        {"Nature - Beach.jpg", "Holidays", "Harbour at Noon"},
        {"Nature - Outdoor.jpg", "Holidays", "Lake Shore"},
        {"Abstract - Penny.jpg", "", "Copper Kettle"},
    };
    QString last;
    for (const Import& i : imports) {
        ReflectionMapInfo details;
        details.category = QString::fromUtf8(i.category);
        details.name = QString::fromUtf8(i.name);
        details.valid = true;
        const ReflectionMapInfo added = CopyImageToUserMaps(factory + QString::fromUtf8(i.source), details);
        if (added.valid) {
            MapCacheOf(kUserMaps).insert(added.mapFile, added);
            if (!details.category.isEmpty())
                last = added.mapFile;
        }
    }
    return last;
}

TabWidget* MapPage(SheetWindowServices* window, ReflectionMapControl* control)
{
    auto* page = new TabWidget;
    window->AddControlToTab(control, page, ControlBinding::Beside);
    return page;
}

} // namespace
} // namespace didora::uishots

using namespace didora;
using namespace didora::uishots;

DIDORA_UI_SHEET(presets_map_control, "presets", "map-control")
{
    const QString imported = ImportedMapsSample();
    auto* window = new SheetWindowServices(nullptr);
    const int32_t diamondPlate = FourCC("MErm");
    auto* factory = new ReflectionMapControl(diamondPlate, true, true, true);
    auto* user = new ReflectionMapControl(diamondPlate, true, true, true);
    auto* chrome = new ReflectionMapControl(FourCC("CHrm"), false, false, true);
    QFrame* sheet = PanelWindow({MapPage(window, factory), MapPage(window, user), MapPage(window, chrome)});
    window->setParent(sheet);
    factory->SetValueWithKey(diamondPlate, QStringLiteral("1*^*1*^*80*^*10*^*Nature - Beach.jpg"));
    user->SetValueWithKey(diamondPlate, QStringLiteral("1*^*0*^*65*^*0*^*") + imported);
    user->UserTree()->expandAll();
    chrome->SetValueWithKey(FourCC("CHrm"), QStringLiteral("0*^*1*^*50*^*50*^*Indoor - Office Space.jpg"));
    return sheet;
}

DIDORA_UI_SHEET(presets_map_details, "presets", "map-details")
{
    ReflectionMapInfo record;
    record.category = QStringLiteral("Holidays");
    record.name = QStringLiteral("Harbour at Noon");
    record.description = QStringLiteral("Boats and water under a high sun");
    record.mapFile = QStringLiteral("{0f3c2a9e-4b1d-4c55-9a7e-2d9b8f6a1c30}.jpg");
    return new EditReflectionMapDlg(nullptr, record);
}
