/*
 * Runs the uninstallation from the first question to the exit status. It checks for administrator
 * rights, asks for confirmation, waits until no listed program is running, and then removes the
 * installation and reports the outcome. The order matters: RunUninstall is not reached until all
 * the earlier steps have let the user through. The functions above RunUninstaller just build the
 * messages it shows.
 */
#include "setup/uninstaller/UninstallerFlow.h"

#include "setup/common/Uninstall.h"

#include <QCoreApplication>

#include <memory>

namespace didora::setup {

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("Uninstaller", text);
}

QString Caption()
{
    return Tr("Uninstall");
}

SetupMessage Box(const QString& text, SetupIcon icon, SetupButtons buttons)
{
    SetupMessage message;
    message.title = Caption();
    message.text = text;
    message.icon = icon;
    message.buttons = buttons;
    return message;
}

// Puts each item on its own line behind a bullet. An empty list would still give one bare bullet,
// so callers test for that first.
QString Listed(const QString& heading, const QStringList& items)
{
    return heading + QStringLiteral("\n\u2022 ") + items.join(QStringLiteral("\n\u2022 "));
}

} // namespace

SetupMessage UninstallConfirmation(const QString& product)
{
    // The product's name is filled in after translation, so a translation can place %PRODUCT%
    // where its grammar needs it.
    return Box(ReplaceAll(Tr("Are you sure you want to uninstall %PRODUCT%?"), QStringLiteral("%PRODUCT%"), product),
               SetupIcon::Question, SetupButtons::YesNo);
}

// Names what is left and what was skipped in separate lists; a list without items is left out
// together with its heading.
SetupMessage UninstallIncomplete(const UninstallReport& report)
{
    QString text = Tr("Uninstall did not remove everything.");
    if (!report.remaining.isEmpty())
        text += QStringLiteral("\n\n") + Listed(Tr("These items remain:"), report.remaining);
    if (!report.skipped.isEmpty())
        text += QStringLiteral("\n\n") +
                Listed(Tr("These records name what the installation did not put there, and were left alone:"),
                       report.skipped);
    return Box(text, SetupIcon::Warning, SetupButtons::Ok);
}

int RunUninstaller(const QStringList& arguments, const QString& productList)
{
    // The first argument, if there is one, replaces the product name in the question; it does not
    // change what is removed.
    const QString product = arguments.isEmpty() ? QStringLiteral("Didora 7") : arguments.first();

    if (!IsAdministratorOrVista()) {
        ShowSetupMessage(Box(Tr("Uninstall cannot proceed unless an Administrator is logged on. Please log on as an "
                                "Administrator and try again"),
                             SetupIcon::Error, SetupButtons::Ok));
        return kExitNotAdministrator;
    }
    // Only Yes goes on; a box nobody can answer says No.
    if (ShowSetupMessage(UninstallConfirmation(product)) != SetupAnswer::Yes)
        return 0;

    const auto model = std::make_unique<InstallModel>(productList);
    // Asks the model again after each Retry, so the loop ends when nothing is running any more or
    // the user gives up. With several programs running, each round names the first one.
    for (;;) {
        QList<InfoByKey*> running = model->RunningPrograms();
        if (running.isEmpty())
            break;
        // The name is copied out before the list is handed to DeleteRunningStandalones, because
        // the message below still needs it.
        const QString name = running.first()->GetInfo(kHostInfoName);
        DeleteRunningStandalones(running);
        const SetupMessage warning =
            Box(ReplaceAll(QStringLiteral("%PROCESS% is still running. Please quit it before uninstalling."),
                           QStringLiteral("%PROCESS%"), name),
                SetupIcon::Question, SetupButtons::RetryCancel);
        // Giving up here returns 0, as a No to the first question does: nothing has been removed
        // yet, so it is not an incomplete uninstall.
        if (ShowSetupMessage(warning) != SetupAnswer::Retry)
            return 0;
    }

    const UninstallReport report = RunUninstall();
    if (report.Complete()) {
        ShowSetupMessage(Box(Tr("Uninstall Complete"), SetupIcon::Information, SetupButtons::Ok));
        return 0;
    }
    ShowSetupMessage(UninstallIncomplete(report));
    // A status of its own lets the caller tell a partial removal from a complete one.
    return kExitIncomplete;
}

} // namespace didora::setup
