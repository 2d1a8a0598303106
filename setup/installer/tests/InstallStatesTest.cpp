// The page flow: where Next and Back lead from every state, what the window
// shows and enables there, which changes are refused, and how the model is
// kept in step while the pages change.

#include "setup/installer/InstallStates.h"

#include "setup/common/SetupRegistry.h"
#include "setup/common/testing/SetupFixture.h"
#include "setup/common/tests/InstallSupport.h"

#include <QDir>
#include <QFile>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace didora::setup {
namespace {

using testing::ExpectUnderTemporaryRoot;
using testing::RegisterHost;
using testing::SetupTestRoot;

/// A controller standing in a given state, for the navigation texts.
class FixedState : public IInstallStateController {
public:
    // Next and Back stay where they are and observers are dropped; the navigation texts need only
    // a state to read.
    explicit FixedState(int state) : m_state(state) {}
    int Next(InstallModel&) override { return m_state; }
    int Back(InstallModel&) override { return m_state; }
    int CurrentState() const override { return m_state; }
    void AddObserver(IStateChangeNotify*) override {}

private:
    int m_state;
};

// Empty is a selected custom host without a path, which differs from None, where no custom host is
// selected at all. On the custom page both an empty one and no selection keep Next disabled.
enum class Custom { None, Empty, Folder };

/// The machine and the model a row describes.
struct Situation {
    // The defaults describe the smooth case: root, the 64-bit view, one registered and selected
    // host, the licence accepted. A row therefore names only what departs from it.
    bool root = true;
    bool wow64 = true;
    bool hosts = true; ///< a registered host (selected unless `custom` chose one)
    bool license = true;
    bool customFlag = false;      ///< the model's customInstall
    Custom custom = Custom::None; ///< a selected custom folder, empty or set (replaces the host's selection)
    bool running = false;         ///< the selected host's program runs
    bool error = false;           ///< the model's installError
};

/// A situation from words: user, no-wow64, no-hosts, no-licence, custom
/// (the model's flag), custom-empty, custom-folder, running, error.
Situation S(const char* words)
{
    Situation s;
    // Skipping empty parts makes S("") return the plain defaults. S("no-hosts no-licence") clears
    // hosts and license and leaves the rest. An unknown word fails the test, so that a misspelt
    // row cannot pass as the default situation.
    for (const QString& w : QString::fromLatin1(words).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (w == QLatin1String("user"))
            s.root = false;
        else if (w == QLatin1String("no-wow64"))
            s.wow64 = false;
        else if (w == QLatin1String("no-hosts"))
            s.hosts = false;
        else if (w == QLatin1String("no-licence"))
            s.license = false;
        else if (w == QLatin1String("custom"))
            s.customFlag = true;
        else if (w == QLatin1String("custom-empty"))
            s.custom = Custom::Empty;
        else if (w == QLatin1String("custom-folder"))
            s.custom = Custom::Folder;
        else if (w == QLatin1String("running"))
            s.running = true;
        else if (w == QLatin1String("error"))
            s.error = true;
        else
            ADD_FAILURE() << "unknown word " << w.toStdString();
    }
    return s;
}

/// Builds the machine of a situation and its model.
class Machine {
public:
    explicit Machine(const Situation& s)
    {
        ExpectUnderTemporaryRoot(root);
        // User id 0 is root; 1000 stands for an ordinary user. The platform values and the
        // registered host are in place before the model is made, because its hosts are read right
        // after.
        root.Platform().effectiveUid = s.root ? 0 : 1000;
        root.Platform().wow64 = s.wow64;
        if (s.hosts)
            RegisterHost(QStringLiteral("120.0"), root.Path() + QStringLiteral("/ps/Plug-ins"), true,
                         QStringLiteral("/apps/PS"));
        model = std::make_unique<InstallModel>();
        model->SetLicenseAccepted(s.license);
        model->SetCustomInstall(s.customFlag);
        model->SetInstallError(s.error);
        // A custom host takes the place of the registered one, so at most one host is selected.
        // With Custom::Empty it is selected without a path.
        if (s.custom != Custom::None) {
            if (s.custom == Custom::Folder)
                customHost.SetPath(PluginFolder, root.Path() + QStringLiteral("/custom"));
            model->SelectHost(&customHost);
        } else if (!model->Hosts().isEmpty()) {
            // A machine without the 64-bit view finds no registered host.
            model->SelectHost(model->Hosts().first());
        }
        // The process lies in the program folder that RegisterHost was given, which ties it to
        // that host. Without a registered host "running" has no effect.
        if (s.running && s.hosts)
            root.AddProcess(100, QStringLiteral("/apps/PS/PhotoShop.exe"));
    }

    SetupTestRoot root;
    // Declared before the model and so destroyed after it, because SelectHost hands the model a
    // pointer to this object.
    CustomHost customHost{QStringLiteral("Custom Install"), true};
    std::unique_ptr<InstallModel> model;
};

TEST(InstallStatesTest, EveryStateLeadsWhereTheFlowSaysAndShowsItsButtons)
{
    const struct Row {
        // A plain number rather than a state name, so that the unused numbers 1 and 3 can be rows
        // too: they lead to themselves and show the default texts.
        int state;
        Situation situation;
        const char* what;
        // Where the flow points, whether or not it may go there. The licence page without
        // acceptance and without a host still points to 4, while nextEnabled is false.
        int next;
        // Back often depends on the hosts: the custom page returns to 7 when hosts were found and
        // to the licence page, 2, when there are none.
        int back;
        const char* title;
        const char* nextText;
        const char* backText;
        // Follows the situation as well as the state: state 12 leads to 5 in both of its rows, but
        // Next is enabled only in the one where the host has ended.
        bool nextEnabled;
        bool backEnabled;
        // True in a single row, the host page with nothing selected. A selected host, even an
        // empty custom one, disables the button.
        bool customEnabled;
    } rows[] = {
        {0, S(""), "start as root", 2, 0, "Installation", "Next", "Back", true, true, false},
        {0, S("user"), "start as another user", 10, 0, "Installation", "Next", "Back", true, true, false},
        {0, S("user no-wow64"), "start without the 64-bit view", 13, 0, "Installation", "Next", "Back", true, true,
         false},
        {2, S(""), "licence, hosts found", 7, 8, "License Agreement", "Next", "Quit", true, true, false},
        {2, S("no-hosts no-licence"), "licence not accepted, no host", 4, 8, "License Agreement", "Next", "Quit", false,
         true, false},
        {4, S("custom custom-folder"), "custom folder chosen", 5, 7, "Custom Installation", "Next", "Back", true, true,
         false},
        {4, S("no-hosts custom-empty"), "custom without a folder, no host", 5, 2, "Custom Installation", "Next", "Back",
         false, true, false},
        {4, S("no-hosts"), "custom, nothing selected", 5, 2, "Custom Installation", "Next", "Back", false, true, false},
        {4, S("running"), "custom while a chosen host runs", 12, 7, "Custom Installation", "Next", "Back", true, true,
         false},
        {5, S(""), "installed", 6, 5, "Installer is Copying Files...", "Next", "Back", false, false, false},
        {5, S("error"), "install failed", 9, 5, "Installer is Copying Files...", "Next", "Back", false, false, false},
        {6, S(""), "complete, hosts found", 8, 7, "Install Complete", "Finish", "Back", true, true, false},
        {6, S("no-hosts"), "complete, no host", 8, 4, "Install Complete", "Finish", "Back", true, true, false},
        {7, S(""), "hosts chosen", 5, 2, "Host Selection", "Next", "Back", true, true, false},
        {7, S("custom custom-empty"), "custom install asked for", 4, 2, "Host Selection", "Next", "Back", true, true,
         false},
        {7, S("running"), "a chosen host runs", 12, 2, "Host Selection", "Next", "Back", true, true, false},
        {7, S("no-hosts"), "nothing chosen", 5, 2, "Host Selection", "Next", "Back", true, true, true},
        {8, S(""), "quit", 8, 8, "Installation", "Next", "Back", true, true, false},
        {9, S(""), "error, hosts found", 8, 7, "Error", "Quit", "Back", true, true, false},
        {9, S("no-hosts"), "error, no host", 8, 4, "Error", "Quit", "Back", true, true, false},
        {10, S("user"), "not an administrator", 8, 8, "Not an Administrator", "Quit", "Quit", true, false, false},
        {11, S(""), "shortcuts, hosts found", 5, 7, "Choose Shortcuts", "Next", "Back", true, true, false},
        {11, S("custom"), "shortcuts after a custom folder", 5, 4, "Choose Shortcuts", "Next", "Back", true, true,
         false},
        {11, S("no-hosts"), "shortcuts, no host", 5, 2, "Choose Shortcuts", "Next", "Back", true, true, false},
        {11, S("running"), "shortcuts while a chosen host runs", 12, 7, "Choose Shortcuts", "Next", "Back", true, true,
         false},
        {12, S("running"), "host still running", 5, 7, "Installation", "Next", "Back", false, true, false},
        {12, S(""), "host ended", 5, 7, "Installation", "Next", "Back", true, true, false},
        {13, S("no-wow64"), "unsupported machine", 8, 8, "Installation", "Next", "Back", true, true, false},
        {1, S(""), "unused number 1", 1, 1, "Installation", "Next", "Back", true, true, false},
        {3, S(""), "unused number 3", 3, 3, "Installation", "Next", "Back", true, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("state ") + std::to_string(row.state) + ": " + row.what);
        // A new machine for each row keeps registry entries, processes and selections from leaking
        // into the next one.
        Machine machine(row.situation);
        const InstallModel& model = *machine.model;
        EXPECT_EQ(NextInstallState(row.state, model), row.next);
        EXPECT_EQ(PreviousInstallState(row.state, model), row.back);
        // Kept as a named local because the navigation goes on reading the state from it, just as
        // the window's m_navigation follows its controller through later changes.
        const FixedState state(row.state);
        const NavigationLogic navigation(model, state);
        EXPECT_EQ(navigation.TitleText(), QLatin1String(row.title));
        EXPECT_EQ(navigation.NextText(), QLatin1String(row.nextText));
        EXPECT_EQ(navigation.BackText(), QLatin1String(row.backText));
        // Not a column of the table: the text is the same in every state.
        EXPECT_EQ(navigation.CustomText(), QStringLiteral("Custom Install..."));
        EXPECT_EQ(navigation.IsNextEnabled(), row.nextEnabled);
        EXPECT_EQ(navigation.IsBackEnabled(), row.backEnabled);
        EXPECT_EQ(navigation.IsCustomEnabled(), row.customEnabled);
    }
}

TEST(InstallStatesTest, TheAllowPolicyRefusesWhatTheFlowMustNotReach)
{
    const struct Row {
        // The origin matters as much as the target. With a running host, 12 to 5 is refused but 7
        // to 5 is allowed; without the licence, 2 to 7 is refused but 12 to 5 is allowed.
        int from;
        int to;
        // An empty {} keeps the defaults of Situation and so means the same as S("").
        Situation situation;
        bool allowed;
        const char* why;
    } rows[] = {
        {0, 2, S("no-licence"), true, "the licence page before acceptance"},
        {0, 10, S("no-licence"), true, "the not-administrator page"},
        {0, 13, S("no-licence"), true, "the unsupported-machine page"},
        {2, 8, S("no-licence"), true, "quitting"},
        {2, 7, S("no-licence"), false, "the hosts before the licence is accepted"},
        {2, 4, S("no-hosts no-licence"), false, "the custom page before the licence is accepted"},
        {2, 7, {}, true, "the hosts once accepted"},
        {7, 0, {}, false, "the start state"},
        {2, 4, {}, false, "the custom page while hosts were found and none was asked for"},
        {7, 4, S("custom"), true, "the custom page when asked for"},
        {2, 4, S("no-hosts"), true, "the custom page when no host was found"},
        {12, 5, S("running"), false, "installing while a chosen host runs"},
        {12, 5, S("no-licence"), true, "installing from the host page once the host ended"},
        {12, 7, S("running"), true, "back from the host page"},
        {7, 5, S("running"), true, "the flow asks the host page first; the rule is the host page's"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.from) + " -> " + std::to_string(row.to) + ": " + row.why);
        Machine machine(row.situation);
        // The policy is asked directly, without a controller, so pairs can be tried that the flow
        // itself would not propose, such as 7 to 0. For 2 to 4 the model decides: refused with a
        // host found, allowed with none.
        EXPECT_EQ(InstallAllowStateChangePolicy::Allow(row.from, row.to, *machine.model), row.allowed);
    }
}

/// Records every notification as "changing 4 5" / "changed 4 5", prefixed
/// with its name, and runs an action when a state is entered.
class Recorder : public IStateChangeNotify {
public:
    // The log is borrowed, not copied. The test's Flow owns it and clears it between steps.
    Recorder(const char* name, QStringList& log) : m_name(QLatin1String(name)), m_log(log) {}
    void OnStateChanging(int o, int n) override
    {
        m_log.append(QStringLiteral("%1 changing %2 %3").arg(m_name).arg(o).arg(n));
    }
    void OnStateChanged(int o, int n) override
    {
        // Written before onEnter runs. An action that changes the state again adds its lines after
        // this one, so the log shows nested changes in the order in which they began.
        m_log.append(QStringLiteral("%1 changed %2 %3").arg(m_name).arg(o).arg(n));
        if (onEnter)
            onEnter(n);
    }
    // Left empty, it does nothing on entry, and an install that is entered then stays unfinished
    // until the test ends it through the model.
    std::function<void(int)> onEnter;

private:
    QString m_name;
    QStringList& m_log;
};

/// The controller with the model controller first and a recorder in the
/// place of the window, as the installer wires them.
struct Flow {
    explicit Flow(InstallModel& m) : model(m), modelController(m, controller), window("window", log)
    {
        // Listening to the model is what lets SetInstallFinished move the flow on without a call
        // to Next.
        model.AddObserver(&modelController);
        // Added before the window, so that the model is already in step when the window is told of
        // a change.
        controller.AddObserver(&modelController);
        controller.AddObserver(&window);
        // Were the window listed twice, each line would appear twice in the log and the exact
        // comparison in the next test would fail.
        controller.AddObserver(&window); // listed once
    }
    // The order of these members matters: modelController is built with a reference to controller,
    // and window with one to log, so each of the two must follow what it refers to.
    InstallModel& model;
    InstallStateController controller;
    InstallModelController modelController;
    QStringList log;
    Recorder window;
};

TEST(InstallStatesTest, TheEndOfTheInstallMovesTheFlowOnFromInsideThePage)
{
    Machine machine(S("no-hosts no-licence"));
    InstallModel& model = *machine.model;
    Flow flow(model);
    // Counts the runs, since the final state alone would not show an install that had run twice.
    int installs = 0;
    // The install page: runs when entered, and reports its end.
    flow.window.onEnter = [&](int state) {
        // Stands in for the install page: it acts only on entering StateInstalling, and only while
        // no finished install is recorded. The nested change to the complete page calls it again
        // and leaves at this check.
        if (state != StateInstalling || model.InstallFinished())
            return;
        ++installs;
        // Does not simply return: the model controller hears it and takes the flow from 5 to 6
        // while the controller is still inside the change from 4 to 5.
        model.SetInstallFinished(true);
    };

    EXPECT_EQ(flow.controller.Next(model), StateLicense);
    // A refused request returns the state the flow is still in, not an error.
    EXPECT_EQ(flow.controller.Next(model), StateLicense) << "refused before the licence is accepted";
    model.SetLicenseAccepted(true);
    // With no registered host the licence page leads straight to the custom page and skips the
    // host page.
    EXPECT_EQ(flow.controller.Next(model), StateCustomInstall);
    CustomHost custom(QStringLiteral("Custom Install"), true);
    custom.SetPath(PluginFolder, machine.root.Path() + QStringLiteral("/custom"));
    model.SelectHost(&custom);
    // Drops the earlier page changes, so the comparison below covers this one Next only.
    flow.log.clear();
    // Returns 6 and not 5: the outer call reports where the flow stands after the nested change,
    // not the state it first entered.
    EXPECT_EQ(flow.controller.Next(model), StateComplete);
    EXPECT_EQ(installs, 1);
    EXPECT_EQ(flow.log,
              QStringList({"window changing 4 5", "window changed 4 5", "window changing 5 6", "window changed 5 6"}))
        << "the nested change is told in full; nothing of the outer one follows it";
    // The folder goes under Plugins64 because the custom host was made with true; one made with
    // false is stored under Plugins32, as the last test shows.
    EXPECT_EQ(RegReadCurrentUser(QLatin1String(kInstallerKey), QStringLiteral("Plugins64")),
              machine.root.Path() + QStringLiteral("/custom"));

    // Back from the complete page: ready for a second install.
    flow.log.clear();
    // No host was found, so Back from the complete page leads to the custom page. The finished
    // flag must be cleared on the way, or the guard in onEnter would skip a second install.
    EXPECT_EQ(flow.controller.Back(model), StateCustomInstall);
    EXPECT_FALSE(model.InstallFinished());
    EXPECT_FALSE(model.CustomInstall());
    EXPECT_EQ(flow.controller.Back(model), StateLicense) << "no host found: the custom page's Back is the licence";
    EXPECT_TRUE(model.SelectedHosts().isEmpty()) << "leaving the custom page for another than the install";
    // Back on the first page quits, which is why the window labels that button Quit there.
    EXPECT_EQ(flow.controller.Back(model), StateQuit);
}

TEST(InstallStatesTest, ARetryAfterAnErrorInstallsAgain)
{
    Machine machine(S("no-hosts"));
    InstallModel& model = *machine.model;
    Flow flow(model);
    int installs = 0;
    // Like the page in the test above, but this install fails each time it runs.
    flow.window.onEnter = [&](int state) {
        if (state != StateInstalling || model.InstallFinished())
            return;
        ++installs;
        // The error has to be set first: SetInstallFinished moves the flow on at once, and the
        // flow reads the error to choose between 9 and 6. In the other order it would end on the
        // complete page.
        model.SetInstallError(true);
        model.SetInstallFinished(true);
    };
    CustomHost custom(QStringLiteral("Custom Install"), true);
    custom.SetPath(PluginFolder, machine.root.Path() + QStringLiteral("/custom"));

    EXPECT_EQ(flow.controller.Next(model), StateLicense);
    EXPECT_EQ(flow.controller.Next(model), StateCustomInstall);
    model.SelectHost(&custom);
    EXPECT_EQ(flow.controller.Next(model), StateInstallError);
    // The error page does not repeat the install itself; Back leads to the custom page here, since
    // there is no registered host, and the retry starts from there.
    EXPECT_EQ(flow.controller.Back(model), StateCustomInstall);
    model.SelectHost(&custom);
    EXPECT_EQ(flow.controller.Next(model), StateInstallError) << "the install ran again and failed again";
    // Reaches 2 only if going back cleared the finished flag. Had it stayed set, onEnter would
    // have returned early and the count would still be 1.
    EXPECT_EQ(installs, 2);
}

TEST(InstallStatesTest, ThePageFlowKeepsTheModelInStep)
{
    Machine machine(S(""));
    InstallModel& model = *machine.model;
    Flow flow(model);
    // Belongs to the model. It is kept so that the same host can be selected again after the
    // selection has been cleared.
    IDodedidaHost* host = model.Hosts().first();

    EXPECT_EQ(flow.controller.Next(model), StateLicense);
    EXPECT_EQ(flow.controller.Next(model), StateChooseHost);
    // The host selected before the flow began is still selected on arrival: reaching the host page
    // from the licence does not clear it.
    EXPECT_EQ(model.SelectedHosts(), QList<IDodedidaHost*>({host}));

    // Custom install: the host page's selection goes when the custom page is
    // asked for, and two folders of one width leave the second remembered.
    model.SetCustomInstall(true);
    EXPECT_EQ(flow.controller.Next(model), StateCustomInstall);
    EXPECT_TRUE(model.CustomInstall());
    // The second argument is the width: true for the first two, which compete for Plugins64, and
    // false for the third, which has Plugins32 to itself.
    CustomHost first(QStringLiteral("First"), true);
    CustomHost second(QStringLiteral("Second"), true);
    CustomHost narrow(QStringLiteral("Narrow"), false);
    first.SetPath(PluginFolder, QStringLiteral("/first"));
    second.SetPath(PluginFolder, QStringLiteral("/second"));
    narrow.SetPath(PluginFolder, QStringLiteral("/narrow"));
    // The order decides what is remembered: "/second" is selected after "/first" and replaces it
    // under Plugins64, while "/narrow" is stored beside it.
    model.SelectHost(&first);
    model.SelectHost(&second);
    model.SelectHost(&narrow);
    // This flow has no onEnter, so it rests in the installing state and the stored folders can be
    // read before the install ends.
    EXPECT_EQ(flow.controller.Next(model), StateInstalling) << "the recorder in the window's place never ends it";
    EXPECT_EQ(RegReadCurrentUser(QLatin1String(kInstallerKey), QStringLiteral("Plugins64")), QStringLiteral("/second"));
    EXPECT_EQ(RegReadCurrentUser(QLatin1String(kInstallerKey), QStringLiteral("Plugins32")), QStringLiteral("/narrow"));
    EXPECT_EQ(flow.controller.Back(model), StateInstalling) << "Back changes nothing while installing";

    // The end of the install moves on; entering the hosts again clears the
    // custom choice and the flags.
    model.SetInstallError(true);
    model.SetInstallFinished(true);
    // No Next was asked for: setting the finished flag alone moved the flow from 5 to 9.
    EXPECT_EQ(flow.controller.CurrentState(), StateInstallError);
    // A host was registered, so Back from the error leads to the host page and not to the custom
    // page. Arriving there resets the selection and the three flags checked below.
    EXPECT_EQ(flow.controller.Back(model), StateChooseHost);
    EXPECT_TRUE(model.SelectedHosts().isEmpty());
    EXPECT_FALSE(model.CustomInstall());
    EXPECT_FALSE(model.InstallError());
    EXPECT_FALSE(model.InstallFinished());

    // A chosen host that runs holds the flow on the host page until it ends.
    model.SelectHost(host);
    machine.root.AddProcess(100, QStringLiteral("/apps/PS/PhotoShop.exe"));
    EXPECT_EQ(flow.controller.Next(model), StateHostRunning);
    flow.log.clear();
    // The target is still 5, but the policy refuses 12 to 5 while the process exists, and the flow
    // stays at 12.
    EXPECT_EQ(flow.controller.Next(model), StateHostRunning) << "refused while it runs";
    EXPECT_TRUE(flow.log.isEmpty()) << "a refusal is told to nobody";
    // Taking the process's entry out of the test's process folder is what ends it for the running
    // check.
    QFile::remove(machine.root.Roots().processes + QStringLiteral("/100/exe"));
    QDir(machine.root.Roots().processes + QStringLiteral("/100")).removeRecursively();
    // The same request now succeeds with no other change to the model, so the running check is
    // made afresh at each Next and not remembered from the refusal.
    EXPECT_EQ(flow.controller.Next(model), StateInstalling);
}

} // namespace
} // namespace didora::setup
