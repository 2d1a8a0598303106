/*
 * Works out where Next and Back lead, whether a change may happen, and what it does to the model.
 * A request runs through NextInstallState or PreviousInstallState, then Allow, then Perform, which
 * calls the observers around the change. InstallModelController is one of them and also listens to
 * the model, so the end of an install comes back here as a Next request. Transitions read the
 * model's flags at the moment of the request, so these must be set beforehand. NavigationLogic
 * changes nothing and derives captions and enabled states from the same state and model.
 */
#include "setup/installer/InstallStates.h"

#include "setup/common/SetupRegistry.h"
#include "setup/common/SystemServices.h"

#include <QCoreApplication>

namespace didora::setup {

// A const at namespace scope is private to its file by default; the extern declaration in the
// header is what makes this one visible elsewhere.
const char* const kInstallerKey = "Software\\Dodedida\\Installer";

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("Installer", text);
}

// Asks for the hosts found, not the selected ones; without any, the flow uses the custom page in
// place of the host page.
bool NoHosts(const InstallModel& model)
{
    return model.Hosts().isEmpty();
}

/// Where the flow goes once the plug-in folders are chosen.
int AfterHostChoice(const InstallModel& model)
{
    // The shortcuts page goes first; its own Next repeats the check for running programs, so that
    // check is not lost.
    if (HasStandaloneProducts(model.Products().join(QLatin1Char(';'))))
        return StateShortcuts;
    return model.AnyProgramRunning() ? StateHostRunning : StateInstalling;
}

} // namespace

int NextInstallState(int state, const InstallModel& model)
{
    switch (state) {
    case StateStart:
        // Tested before the rights, so an unsupported machine gets StateUnsupportedOs even when
        // the user is not an administrator.
        if (!IsWow64())
            return StateUnsupportedOs;
        return IsAdministratorOrVista() ? StateLicense : StateNotAdmin;
    case StateLicense:
        return NoHosts(model) ? StateCustomInstall : StateChooseHost;
    case StateCustomInstall:
        return AfterHostChoice(model);
    case StateInstalling:
        return model.InstallError() ? StateInstallError : StateComplete;
    case StateComplete:
    case StateInstallError:
    case StateNotAdmin:
    case StateUnsupportedOs:
        return StateQuit;
    case StateChooseHost:
        // With the custom flag set the path is 7, 4 and then onwards; without it state 4 is
        // skipped.
        return model.CustomInstall() ? StateCustomInstall : AfterHostChoice(model);
    case StateShortcuts:
        return model.AnyProgramRunning() ? StateHostRunning : StateInstalling;
    case StateHostRunning:
        return StateInstalling;
    default:
        // StateQuit ends up here. Requesting the current state makes Perform tell nobody.
        return state;
    }
}

int PreviousInstallState(int state, const InstallModel& model)
{
    switch (state) {
    case StateLicense:
    case StateNotAdmin:
    case StateUnsupportedOs:
        return StateQuit;
    case StateCustomInstall:
        return NoHosts(model) ? StateLicense : StateChooseHost;
    // Back never returns to StateInstalling, as entering that state starts a new install.
    case StateComplete:
    case StateInstallError:
        return NoHosts(model) ? StateCustomInstall : StateChooseHost;
    case StateChooseHost:
        return StateLicense;
    case StateShortcuts:
        if (NoHosts(model))
            return StateLicense;
        return model.CustomInstall() ? StateCustomInstall : StateChooseHost;
    case StateHostRunning:
        return StateChooseHost;
    default:
        return state;
    }
}

bool InstallAllowStateChangePolicy::Allow(int current, int requested, const InstallModel& model)
{
    // Decided by the running programs alone: the page can be left forwards only once they are
    // closed.
    if (current == StateHostRunning && requested == StateInstalling)
        return !model.AnyProgramRunning();
    // Until the licence is accepted, only the licence page and the states that end the flow can be
    // entered.
    if (!model.LicenseAccepted() && requested != StateLicense && requested != StateQuit && requested != StateNotAdmin &&
        requested != StateUnsupportedOs)
        return false;
    if (requested == StateStart)
        return false;
    // When hosts were found, the custom page needs the custom flag; when none were, it is open
    // without it.
    if (requested == StateCustomInstall && !model.CustomInstall() && !NoHosts(model))
        return false;
    return true;
}

// `current` is the controller's own state, so an observer asking for CurrentState gets the old one
// in the first loop and the new one in the second.
void InstallPerformStateChangePolicyFull::Perform(int& current, int requested,
                                                  const QList<IStateChangeNotify*>& observers)
{
    // A copy: an observer may add another while it is told.
    const QList<IStateChangeNotify*> list = observers;
    for (IStateChangeNotify* o : list) {
        if (o && current != requested)
            o->OnStateChanging(current, requested);
    }
    // Read after the first loop, because an observer may already have changed the state there.
    const int old = current;
    current = requested;
    for (IStateChangeNotify* o : list) {
        // A nested change (the end of the install) may have moved the state
        // on meanwhile; it has told every observer already.
        if (o && current != old)
            o->OnStateChanged(old, requested);
    }
}

void InstallModelController::OnInstallFinishedChanged()
{
    // Clearing the flag must not move the flow. The error flag has to be set before this one,
    // since Next reads it at once: 5 leads to 9 with an error, to 6 without.
    if (m_model.InstallFinished())
        m_controller.Next(m_model);
}

void InstallModelController::OnStateChanging(int oldState, int newState)
{
    if (oldState == StateCustomInstall) {
        if (newState == StateInstalling || newState == StateShortcuts || newState == StateHostRunning) {
            // Remembered for the next visit of the custom-install page.
            for (IDodedidaHost* host : m_model.SelectedHosts()) {
                // The value name depends on the bitness, not on the host, so two selected 64-bit
                // hosts share Plugins64.
                RegWriteString(RegRoot::CurrentUser, QLatin1String(kInstallerKey),
                               host->Is64Bit() ? QStringLiteral("Plugins64") : QStringLiteral("Plugins32"),
                               host->GetPath(PluginFolder), -1);
            }
        } else {
            // Leaving by Back or to quit drops the custom choice. The target state is already
            // fixed, so clearing the flag affects only later requests.
            m_model.ClearSelection();
            m_model.SetCustomInstall(false);
        }
    }
    if (oldState == StateComplete) {
        // Must come before the flag is cleared below, as it tells whether the selection was a
        // custom one.
        if (m_model.CustomInstall())
            m_model.ClearSelection();
        m_model.SetInstallFinished(false);
        m_model.SetCustomInstall(false);
    }
    if (newState == StateInstalling) {
        // Every visit of the install page installs: a retry after an error
        // (Back, then Next) must run again, not show the old end.
        m_model.SetInstallFinished(false);
        // NextInstallState reads this when the install ends; an error left from an earlier run
        // could send a good retry to StateInstallError.
        m_model.SetInstallError(false);
    }
}

void InstallModelController::OnStateChanged(int oldState, int newState)
{
    if (newState != StateChooseHost)
        return;
    // Covers ways back that OnStateChanging does not clean up, such as 9 to 7 after a failed
    // custom install.
    if (m_model.CustomInstall())
        m_model.ClearSelection();
    m_model.SetInstallError(false);
    m_model.SetInstallFinished(false);
    if (oldState != StateShortcuts)
        m_model.SetCustomInstall(false);
}

QString NavigationLogic::NextText() const
{
    switch (m_controller.CurrentState()) {
    case StateComplete:
        return Tr("Finish");
    case StateInstallError:
    case StateNotAdmin:
        return Tr("Quit");
    default:
        return Tr("Next");
    }
}

QString NavigationLogic::BackText() const
{
    const int state = m_controller.CurrentState();
    // Back leads to StateQuit from both pages, so the caption says so.
    return state == StateLicense || state == StateNotAdmin ? Tr("Quit") : Tr("Back");
}

QString NavigationLogic::CustomText() const
{
    return Tr("Custom Install...");
}

QString NavigationLogic::TitleText() const
{
    switch (m_controller.CurrentState()) {
    case StateLicense:
        return Tr("License Agreement");
    case StateCustomInstall:
        return Tr("Custom Installation");
    case StateInstalling:
        return Tr("Installer is Copying Files...");
    case StateComplete:
        return Tr("Install Complete");
    case StateChooseHost:
        return Tr("Host Selection");
    case StateInstallError:
        return Tr("Error");
    case StateNotAdmin:
        return Tr("Not an Administrator");
    case StateShortcuts:
        return Tr("Choose Shortcuts");
    default:
        return Tr("Installation");
    }
}

bool NavigationLogic::IsNextEnabled() const
{
    switch (m_controller.CurrentState()) {
    case StateLicense:
        return m_model.LicenseAccepted();
    case StateCustomInstall: {
        const QList<IDodedidaHost*> selected = m_model.SelectedHosts();
        if (selected.isEmpty())
            return false;
        // One selected host without a plug-in folder is enough to keep Next disabled.
        for (const IDodedidaHost* host : selected) {
            if (host->GetPath(PluginFolder).isEmpty())
                return false;
        }
        return true;
    }
    // The user cannot go on from here; OnInstallFinishedChanged calls the controller directly.
    case StateInstalling:
        return false;
    case StateHostRunning:
        // The same test as in Allow, so the button is not offered for a change that would be
        // refused.
        return !m_model.AnyProgramRunning();
    default:
        return true;
    }
}

bool NavigationLogic::IsCustomEnabled() const
{
    // A custom install can be started only while no found host is selected.
    return m_controller.CurrentState() == StateChooseHost && m_model.SelectedHosts().isEmpty();
}

bool NavigationLogic::IsBackEnabled() const
{
    const int state = m_controller.CurrentState();
    return state != StateInstalling && state != StateNotAdmin;
}

} // namespace didora::setup
