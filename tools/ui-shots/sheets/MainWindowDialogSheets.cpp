// The main window's small dialogs: the product-improvement consent, the
// question of the user-folder move before an existing file is replaced, the
// list of files a move could not copy, and the about box.

#include "image/qt/MessageBoxSeam.h"
#include "tools/ui-shots/UiSheets.h"
#include "ui/mainwindow/AboutBox.h"
#include "ui/mainwindow/ProductImprovement.h"
#include "ui/mainwindow/UserFolderMove.h"

#include <QMessageBox>

namespace didora::uishots {

DIDORA_UI_SHEET(mainwindow_consent, "mainwindow", "consent")
{
    return new ConsentDialog(nullptr);
}

DIDORA_UI_SHEET(mainwindow_folder_move, "mainwindow", "folder-move")
{
    return MessageBoxSeam::MakeBox(UserFolderReplaceQuestion(QStringLiteral("Soft Glow__Evening.f1s"))).release();
}

DIDORA_UI_SHEET(mainwindow_folder_move_failed, "mainwindow", "folder-move-failed")
{
    return MessageBoxSeam::MakeBox(UserFolderCopyFailures(QStringLiteral("/home/sam/.local/share/Dodedida/Didora 7"),
                                                          {QStringLiteral("Presets/Glow__Warm Light.f1s"),
                                                           QStringLiteral("Reflection Maps/studio.png")}))
        .release();
}

DIDORA_UI_SHEET(mainwindow_about, "mainwindow", "about")
{
    return new AboutBox(nullptr);
}

} // namespace didora::uishots
