// The install model: notifications, keys, running programs, the remembered
// online-help choice, the administrator check and the text helpers.

#include "InstallSupport.h"

#include "setup/common/InstallModel.h"

#include <functional>

#include <gtest/gtest.h>

namespace didora::setup {
namespace {

using testing::ExpectUnderTemporaryRoot;
using testing::RegisterHost;
using testing::SetupTestRoot;

// Checks the install model and the free functions around it against a temporary machine root. Each
// test builds a SetupTestRoot first, because the model and the store calls after it work on that
// root's store, processes and user id. Most tests walk a table of rows through one shared model or
// store, so a row starts from what the row before it left behind. Recorder turns each notification
// into a short text, which lets a whole sequence of announcements be compared as a list.
class Recorder : public IInstallModelChangedNotify {
public:
    void OnSelectionChanged() override { log.append(QStringLiteral("selection")); }
    void OnLicenseAcceptedChanged() override { log.append(QStringLiteral("licence")); }
    void OnInstallFinishedChanged() override { log.append(QStringLiteral("finished")); }
    void OnCustomInstallChanged() override { log.append(QStringLiteral("custom")); }
    void OnCustomPathsChanged() override { log.append(QStringLiteral("paths")); }
    // The kind goes into the text, so AnnounceEvent(2) is logged as "event 2" and a wrong kind
    // fails the comparison.
    void OnModelEvent(int kind) override { log.append(QStringLiteral("event %1").arg(kind)); }
    QStringList log;
};

TEST(InstallModelTest, ChangesAreAnnouncedOnceAndInOrder)
{
    SetupTestRoot root;
    InstallModel model;
    Recorder first;
    Recorder second;
    model.AddObserver(&first);
    model.AddObserver(&second);
    model.AddObserver(&first); // once only
    CustomHost a(QStringLiteral("a"), true);
    CustomHost b(QStringLiteral("b"), true);

    // The steps build on each other and must keep their order. Repeating a setter or selecting the
    // same host again stays silent, as does deselecting b before it was selected, but
    // ClearSelection announces even when the selection is already empty.
    const struct Step {
        std::function<void()> action;
        QStringList expected;
    } steps[] = {
        {[&] { model.SetCustomInstall(true); }, {"custom"}},
        {[&] { model.SetCustomInstall(true); }, {}},
        {[&] { model.SelectHost(&a); }, {"selection"}},
        {[&] { model.SelectHost(&a); }, {}},
        {[&] { model.DeselectHost(&b); }, {}},
        {[&] { model.SelectHost(&b); }, {"selection"}},
        {[&] { model.DeselectHost(&a); }, {"selection"}},
        {[&] { model.ClearSelection(); }, {"selection"}},
        {[&] { model.ClearSelection(); }, {"selection"}},
        {[&] { model.SetLicenseAccepted(true); }, {"licence"}},
        {[&] { model.SetInstallFinished(false); }, {}},
        {[&] { model.SetInstallFinished(true); }, {"finished"}},
        {[&] { model.SetInstallError(true); }, {}},
        {[&] { model.AnnounceEvent(2); }, {"event 2"}},
        {[&] { model.AnnounceCustomPathsChanged(); }, {"paths"}},
    };
    int index = 0;
    for (const Step& s : steps) {
        first.log.clear();
        second.log.clear();
        s.action();
        // The whole log is compared, so a second registration of the first observer would show
        // here as "custom" twice in step 0.
        EXPECT_EQ(first.log, s.expected) << "step " << index;
        EXPECT_EQ(second.log, s.expected) << "step " << index;
        ++index;
    }
    // SetInstallError announces nothing, so its effect can only be seen by asking the model.
    EXPECT_TRUE(model.InstallError());
    EXPECT_TRUE(model.SelectedHosts().isEmpty());
}

TEST(InstallModelTest, ShortcutKeys)
{
    SetupTestRoot root;
    InstallModel model;
    // One model serves all rows. The first row has no value and must stay first, since it reads
    // the untouched default "1". Key 4 reads as empty even after a value was set for it.
    const struct Case {
        int key;
        const char* value;
        const char* expected;
    } cases[] = {
        {kDesktopShortcut, nullptr, "1"}, {kDesktopShortcut, "yes", "1"},
        {kDesktopShortcut, "0", "0"},     {kDesktopShortcut, "", "0"},
        {kDesktopShortcut, "1", "1"},     {kStartMenuShortcut, "0", "0"},
        {kQuickLaunchShortcut, "0", "0"}, {4, "1", ""},
    };
    for (const Case& c : cases) {
        if (c.value)
            model.SetInfo(c.key, QLatin1String(c.value));
        EXPECT_EQ(model.GetInfo(c.key), QLatin1String(c.expected)) << c.key << " " << (c.value ? c.value : "-");
    }
}

TEST(InstallModelTest, RunningProgramsAreTheSelectedHostsAndTheMakersProducts)
{
    SetupTestRoot root;
    ExpectUnderTemporaryRoot(root);
    // The host is in the store before the model is built, so it is there whenever the model reads
    // its hosts.
    RegisterHost(QStringLiteral("120.0"), root.Path() + QStringLiteral("/ps/Plug-ins"), true,
                 QStringLiteral("/apps/Adobe Photoshop 2021"));
    InstallModel model(QStringLiteral("Grandor 3;Pastiva 4"));
    ASSERT_EQ(model.Hosts().size(), 1);
    IDodedidaHost* host = model.Hosts().first();
    // The process is added after the model was built and is still found, so running programs are
    // looked up at the time of the call. The file name also differs in case from the host's name.
    root.AddProcess(100, QStringLiteral("/apps/Adobe Photoshop 2021/PhotoShop.exe"));

    const auto names = [&] {
        QList<InfoByKey*> running = model.RunningPrograms();
        QStringList out;
        for (InfoByKey* r : running)
            out.append(r->GetInfo(kHostInfoName));
        // The names are copied out before the list is given up. The host itself must survive this
        // call, because the next call reports it again.
        DeleteRunningStandalones(running);
        return out;
    };
    EXPECT_TRUE(names().isEmpty()) << "a host that is not selected is not asked";
    model.SelectHost(host);
    EXPECT_EQ(names(), QStringList({QStringLiteral("Photoshop")}));
    // "Grandor 3" is looked for as the program "grandor" in the folder "grandor3". It is listed
    // after the selected host.
    root.AddProcess(200, QStringLiteral("/opt/dodedida/grandor3/grandor"));
    root.AddProcess(300, QStringLiteral("/usr/bin/pastiva4")); // not the program "pastiva"
    EXPECT_EQ(names(), QStringList({QStringLiteral("Photoshop"), QStringLiteral("Grandor 3")}));
    EXPECT_TRUE(model.AnyProgramRunning());

    // The product list of this product is empty: nothing of it is looked for.
    InstallModel plain;
    // Both processes still run, but this model has no selected host and no product list, so
    // neither counts.
    EXPECT_FALSE(plain.AnyProgramRunning());
    EXPECT_FALSE(HasStandaloneProducts());
    // A lone separator already counts as a product list, although both of its parts are empty.
    EXPECT_TRUE(HasStandaloneProducts(QStringLiteral(";")));
    EXPECT_EQ(ProductProgramPath(QStringLiteral("Didora 7")), root.Roots().ProductProgramFolder() + "/didora");
}

TEST(InstallModelTest, OnlineHelpChoiceAndAdministratorCheck)
{
    SetupTestRoot root;
    const QString key = QStringLiteral("Software\\Dodedida\\Didora 7\\installation");
    // Only the exact text "NO" turns the help off. Other case, a trailing space, an empty text and
    // an absent value all leave it on.
    const struct Case {
        const char* stored; // nullptr: absent
        bool expected;
    } cases[] = {{nullptr, true}, {"NO ", true}, {"no", true}, {"YES", true}, {"", true}, {"NO", false}};
    for (const Case& c : cases) {
        // Removing the value first makes the nullptr row a true test of absence, whatever an
        // earlier run of the loop stored.
        MachineStore::Current().DeleteValue(StoreHive::User, key, QStringLiteral("show_support_url"));
        if (c.stored)
            MachineStore::Current().SetValue(StoreHive::User, key,
                                             StoreValue::String(QStringLiteral("show_support_url"), c.stored));
        EXPECT_EQ(ReadShowOnlineHelp(), c.expected) << (c.stored ? c.stored : "absent");
    }
    WriteShowOnlineHelp(false);
    EXPECT_FALSE(ReadShowOnlineHelp());
    WriteShowOnlineHelp(true);
    // Reading back true would not prove a write, since an absent value reads as true as well, so
    // the stored text is checked.
    EXPECT_EQ(MachineStore::Current().Value(StoreHive::User, key, QStringLiteral("show_support_url"))->text,
              QStringLiteral("YES"));

    root.Platform().effectiveUid = 1000;
    EXPECT_FALSE(IsAdministratorOrVista());
    root.Platform().effectiveUid = 0;
    EXPECT_TRUE(IsAdministratorOrVista());
}

TEST(InstallModelTest, TextHelpers)
{
    // The number of parts is the number of separators plus one, with the empty text as the
    // exception: it gives no part at all, while ";" gives two empty ones.
    EXPECT_EQ(SplitNarrow("", ';'), QStringList());
    EXPECT_EQ(SplitNarrow(";", ';'), QStringList({"", ""}));
    EXPECT_EQ(SplitNarrow("a;b", ';'), QStringList({"a", "b"}));
    EXPECT_EQ(SplitNarrow("a;", ';'), QStringList({"a", ""}));
    EXPECT_EQ(SplitWide(QStringLiteral("a||b"), QStringLiteral("|")), QStringList({"a", "", "b"}));
    EXPECT_EQ(SplitWide(QString(), QStringLiteral("|")), QStringList());

    EXPECT_EQ(ReplaceAll(QStringLiteral("%1 and %1"), QStringLiteral("%1"), QStringLiteral("x")),
              QStringLiteral("x and x"));
    // The new text contains the pattern twice, so a search that started again inside it would
    // never come to an end.
    EXPECT_EQ(ReplaceAll(QStringLiteral("<%P%>"), QStringLiteral("%P%"), QStringLiteral("%P%%P%")),
              QStringLiteral("<%P%%P%>")); // the replacement is not searched again
    EXPECT_EQ(StripWhitespace(QStringLiteral(" a\tb\nc\vd\fe\rf ")), QStringLiteral("abcdef"));
    QString text = QStringLiteral("Didora 7 ÄBC");
    // The text is changed in place, and only ASCII letters are lowered: "ÄBC" becomes "Äbc".
    ToLowerCase(text);
    EXPECT_EQ(text, QStringLiteral("didora 7 Äbc"));
}

} // namespace
} // namespace didora::setup
