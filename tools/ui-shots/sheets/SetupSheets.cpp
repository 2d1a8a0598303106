// The setup programs' boxes: the uninstaller's question before it removes
// anything, and its closing box when something stayed, as its window shows
// them.

#include "setup/uninstaller/UninstallerBoxes.h"
#include "setup/uninstaller/UninstallerFlow.h"
#include "tools/ui-shots/UiSheets.h"

#include <QMessageBox>

namespace didora::uishots {

namespace {

// Turns an uninstaller message into a message box without showing it: the box has no parent and is
// not executed, so whoever receives the sheet owns and displays it. It goes through
// SetupMessageRequest, which supplies icon, title, text and buttons.
QWidget* Box(const setup::SetupMessage& message)
{
    const MessageBoxRequest request = setup::SetupMessageRequest(message);
    auto* box = new QMessageBox(request.icon, request.title, request.text, request.buttons);
    // NoButton means the request names no default, and Qt is then left to choose one itself.
    if (request.defaultButton != QMessageBox::NoButton)
        box->setDefaultButton(request.defaultButton);
    return box;
}

} // namespace

DIDORA_UI_SHEET(setup_uninstall_confirm, "setup", "uninstall-confirm")
{
    return Box(setup::UninstallConfirmation(QStringLiteral("Didora 7")));
}

DIDORA_UI_SHEET(setup_uninstall_incomplete, "setup", "uninstall-incomplete")
{
    // The report is filled by hand, so nothing is removed and the paths serve only as text.
    // Adjacent literals join into one string, which gives two entries in each list.
    setup::UninstallReport report;
    report.remaining << QStringLiteral("/home/alice/Pictures/Host/Plug-ins/Dodedida/Didora 7/didora7-filter.so "
                                       "(Permission denied)")
                     << QStringLiteral("/usr/local/share/Dodedida/Didora 7/Fire/My preset.f1s (the uninstall log "
                                       "does not name it)");
    report.skipped << QStringLiteral("/etc/passwd (skipped: outside the folders of the installation)")
                   << QStringLiteral("/usr/local/share/Dodedida/Didora 7/Fire/Factory__Hot.f1s (skipped: a folder on "
                                     "its way is a link or not a folder)");
    return Box(setup::UninstallIncomplete(report));
}

} // namespace didora::uishots
