// The setup programs' boxes: the uninstaller's question before it removes
// anything, as its window shows it.

#include "setup/uninstaller/UninstallerBoxes.h"
#include "setup/uninstaller/UninstallerFlow.h"
#include "tools/ui-shots/UiSheets.h"

#include <QMessageBox>

namespace didora::uishots {

DIDORA_UI_SHEET(setup_uninstall_confirm, "setup", "uninstall-confirm")
{
    const MessageBoxRequest request =
        setup::SetupMessageRequest(setup::UninstallConfirmation(QStringLiteral("Didora 7")));
    auto* box = new QMessageBox(request.icon, request.title, request.text, request.buttons);
    box->setDefaultButton(request.defaultButton);
    return box;
}

} // namespace didora::uishots
