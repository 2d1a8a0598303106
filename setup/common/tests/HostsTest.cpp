// Host discovery: which registered versions become hosts, in which order,
// with which folders and names, and the records of custom hosts and
// external editors.

#include "InstallSupport.h"

#include "setup/common/Hosts.h"
#include "setup/common/InstallModel.h"

#include <QDir>

#include <gtest/gtest.h>

namespace didora::setup {
namespace {

using testing::ExpectUnderTemporaryRoot;
using testing::RegisterHost;
using testing::SetupTestRoot;

const QString kParent = QStringLiteral("SOFTWARE\\Adobe\\Photoshop");

// Renders each host as its version, a space and its plug-in folder, so one comparison checks which
// hosts were found, their order and their folders.
QStringList Keys(const HostList& hosts)
{
    QStringList names;
    for (const IDodedidaHost* h : hosts)
        names.append(h->GetInfo(kHostInfoVersion) + QLatin1Char(' ') + h->GetPath(PluginFolder));
    return names;
}

TEST(HostsTest, DiscoveryAcceptsVersionsInCharacterOrder)
{
    struct Case {
        const char* what;
        QStringList versions;
        QStringList expected; // versions, in list order
    };
    // Versions sort as text, so "130" comes before "60" because '1' is less than '6', and "100"
    // before "90". In these cases 12.0 is left out and 13.0 accepted, and 50.5, 55.0 and 59.9 are
    // left out and 60.0 accepted. The ".0" is dropped from the reported version.
    const Case cases[] = {
        {"the worked example", {"60.0", "55.0", "12.0", "130.0"}, {"130", "60"}},
        {"character order", {"90.0", "100.0", "60.0", "120.0"}, {"100", "120", "60", "90"}},
        {"13 and 60 are the edges", {"13.0", "50.5", "59.9", "60.0"}, {"13", "60"}},
        {"names without a number", {"latest", "ABC"}, {}},
        {"none", {}, {}},
    };
    for (const Case& c : cases) {
        SetupTestRoot root;
        ExpectUnderTemporaryRoot(root);
        for (const QString& v : c.versions)
            RegisterHost(v, root.Path() + QStringLiteral("/hosts/") + v + QStringLiteral("/Plug-ins"));
        HostList hosts;
        AddRegisteredHosts(hosts, true, false, kParent);
        QStringList versions;
        for (const IDodedidaHost* h : hosts)
            versions.append(h->GetInfo(kHostInfoVersion));
        EXPECT_EQ(versions, c.expected) << c.what;
        // The list holds plain pointers that the caller must delete. The model built next keeps a
        // list of its own.
        qDeleteAll(hosts);

        // The model discovers the same hosts once, at construction.
        const InstallModel model;
        EXPECT_EQ(model.Hosts().size(), c.expected.size()) << c.what;
    }
}

TEST(HostsTest, MissingFoldersDuplicatesAndViewsLeaveHostsOut)
{
    SetupTestRoot root;
    ExpectUnderTemporaryRoot(root);
    const QString shared = root.Path() + QStringLiteral("/shared/Plug-ins");
    RegisterHost(QStringLiteral("100.0"), shared);
    RegisterHost(QStringLiteral("110.0"), shared);                                           // same string: left out
    RegisterHost(QStringLiteral("120.0"), root.Path() + QStringLiteral("/SHARED/Plug-ins")); // other case: listed
    RegisterHost(QStringLiteral("130.0"), root.Path() + QStringLiteral("/missing"), false);
    RegisterHost(QStringLiteral("140.0"), QStringLiteral("/x"), false); // three characters
    HostList hosts;
    AddRegisteredHosts(hosts, true, false, kParent);
    // Of the five registrations two remain. 100 comes first and so keeps the folder it shares with
    // 110, and the folder of 120 differs from it in case alone, which is enough to count as
    // another folder.
    EXPECT_EQ(Keys(hosts), QStringList({QStringLiteral("100 ") + shared,
                                        QStringLiteral("120 ") + root.Path() + QStringLiteral("/SHARED/Plug-ins")}));
    qDeleteAll(hosts);

    // With an application payload, a shared plug-in folder with another
    // application folder is a host of its own.
    root.Resources().Add(QStringLiteral("ZIP_FILE_PHOTOSHOP"), QLatin1String(kZipResourceType),
                         testing::MakeZip({testing::FileEntry("x", "y")}));
    // 110 now has the application folder "/b" while 100 has a different one, so the pair of
    // folders is no longer a duplicate. With 120 that makes three; 130 and 140 stay out as before.
    MachineStore::Current().SetValue(StoreHive::Machine64, kParent + QStringLiteral("\\110.0"),
                                     StoreValue::String(QStringLiteral("ApplicationPath"), QStringLiteral("/b")));
    // qDeleteAll frees the hosts but leaves their pointers in the list, so it must be cleared
    // before it is filled again.
    hosts.clear();
    AddRegisteredHosts(hosts, true, false, kParent);
    EXPECT_EQ(hosts.size(), 3);
    qDeleteAll(hosts);

    // Without a 64-bit view nothing is found there; the 32-bit view is
    // another set of records.
    root.Platform().wow64 = false;
    hosts.clear();
    AddRegisteredHosts(hosts, true, false, kParent);
    EXPECT_TRUE(hosts.isEmpty());
    AddRegisteredHosts(hosts, false, false, kParent);
    EXPECT_TRUE(hosts.isEmpty());
}

TEST(HostsTest, FoldersAndNamesOfRegisteredHosts)
{
    SetupTestRoot root;
    ExpectUnderTemporaryRoot(root);
    const QString programs = root.Roots().programFiles;
    const QString cc = programs + QStringLiteral("/Common Files/Adobe/Plug-Ins/CC");
    // The shared folder exists for every case, so the cases differ by version and application
    // folder and not by what is on disk.
    QDir().mkpath(cc);
    struct Case {
        const char* what;
        QString version;
        QString application;
        QString plugins;     // registered
        QString wantPlugins; // found
        QString wantName;
        QString wantPanels;
        QString wantScripts;
    };
    const QString own = root.Path() + QStringLiteral("/ps/Plug-ins");
    QDir().mkpath(own);
    // The panels folder lies inside the plug-in folder that was found, and the scripts folder is
    // Presets/Scripts beside it. For own, "/ps/Plug-ins" leads to "/ps/Presets/Scripts"; for the
    // shared folder ".../Plug-Ins/CC" it is ".../Plug-Ins/Presets/Scripts". The name is the last
    // part of the application folder, even with a slash at its end. When that is missing or as
    // short as "CS", the name comes from the version divided by ten: 60 gives CS6 and 55 gives
    // CS5.5.
    const Case cases[] = {
        {"CC 2015.5 takes the shared folder", "100.0", "/apps/Adobe Photoshop CC 2015.5/", own, cc,
         "Adobe Photoshop CC 2015.5", cc + "/Panels", programs + "/Common Files/Adobe/Plug-Ins/Presets/Scripts"},
        {"CC 2015 keeps its own", "90.0", "/apps/Adobe Photoshop CC 2015/", own, own, "Adobe Photoshop CC 2015",
         own + "/Panels", root.Path() + "/ps/Presets/Scripts"},
        {"CC without a year keeps its own", "80.0", "/apps/Adobe Photoshop CC/", own, own, "Adobe Photoshop CC",
         own + "/Panels", root.Path() + "/ps/Presets/Scripts"},
        {"no application folder", "60.0", "", own, own, "Adobe Photoshop CS6 (64 bit)", own + "/Panels",
         root.Path() + "/ps/Presets/Scripts"},
        {"half versions", "55.0", "", own, own, "Adobe Photoshop CS5.5 (64 bit)", own + "/Panels",
         root.Path() + "/ps/Presets/Scripts"},
        {"short leaf", "120.0", "/a/CS", own, own, "Adobe Photoshop CS12 (64 bit)", own + "/Panels",
         root.Path() + "/ps/Presets/Scripts"},
    };
    for (const Case& c : cases) {
        // All cases share one root, which works because each has a version, and so a store key, of
        // its own.
        RegisterHost(c.version, c.plugins, true, c.application);
        // The host is built straight from its key, without discovery, so a version that discovery
        // leaves out, such as 55.0, can be checked too.
        const PhotoshopHost host(true, false, kParent + QLatin1Char('\\') + c.version);
        EXPECT_EQ(host.GetPath(PluginFolder), c.wantPlugins) << c.what;
        EXPECT_EQ(host.DisplayName(), c.wantName) << c.what;
        EXPECT_EQ(host.GetPath(PanelsFolder), c.wantPanels) << c.what;
        EXPECT_EQ(host.GetPath(ScriptsFolder), c.wantScripts) << c.what;
        EXPECT_EQ(host.GetInfo(kHostInfoName), QStringLiteral("Photoshop")) << c.what;
        EXPECT_TRUE(host.IsUsable()) << c.what;
    }

    // Versions up to 12 count CS from 7; panels come with 11, scripts with 9.
    // Elements have one decimal and neither.
    const PhotoshopHost old(false, false, kParent + QStringLiteral("\\10.0"));
    EXPECT_EQ(old.DisplayName(), QStringLiteral("Adobe Photoshop CS3"));
    EXPECT_TRUE(old.GetPath(PanelsFolder).isEmpty());
    EXPECT_TRUE(old.SupportsScripts());
    const QString elementsKey = QStringLiteral("SOFTWARE\\Adobe\\Photoshop Elements\\14.0");
    // Elements keeps each path as the unnamed value of a subkey, whereas the Photoshop key holds
    // ApplicationPath as a named value.
    MachineStore::Current().SetValue(StoreHive::Machine64, elementsKey + QStringLiteral("\\PluginPath"),
                                     StoreValue::String(QString(), own));
    MachineStore::Current().SetValue(StoreHive::Machine64, elementsKey + QStringLiteral("\\ApplicationPath"),
                                     StoreValue::String(QString(), QStringLiteral("/e")));
    const PhotoshopHost elements(true, true, elementsKey);
    EXPECT_EQ(elements.DisplayName(), QStringLiteral("Adobe Photoshop Elements 14.0 (64 bit)"));
    EXPECT_EQ(elements.GetPath(PluginFolder), own);
    EXPECT_EQ(elements.GetPath(Executable), QStringLiteral("/e/PhotoshopElementsEditor.exe"));
    EXPECT_EQ(elements.GetInfo(kHostInfoName), QStringLiteral("Elements"));
    EXPECT_FALSE(elements.SupportsScripts());
    // A half version keeps its decimal, while "130.0" is reported as "130".
    EXPECT_EQ(PhotoshopHost(true, false, kParent + QStringLiteral("\\14.5")).GetInfo(kHostInfoVersion),
              QStringLiteral("14.5"));
}

TEST(HostsTest, CustomHostsAndExternalEditors)
{
    // The second argument picks the word size, which is added to the name as " 64" or " 32".
    CustomHost custom(QStringLiteral("Custom Install"), true);
    EXPECT_EQ(custom.DisplayName(), QStringLiteral("Custom Install 64"));
    EXPECT_EQ(custom.GetPath(Executable), QStringLiteral("Photoshop.exe"));
    EXPECT_EQ(custom.GetInfo(kHostInfoCustom), QStringLiteral("1"));
    custom.SetPath(PluginFolder, QStringLiteral("/home/a/plugins"));
    // A custom host accepts a plug-in folder but ignores an application folder, so reading that
    // back gives an empty path.
    custom.SetPath(ApplicationFolder, QStringLiteral("/ignored"));
    EXPECT_EQ(custom.GetPath(PluginFolder), QStringLiteral("/home/a/plugins"));
    EXPECT_TRUE(custom.GetPath(ApplicationFolder).isEmpty());
    EXPECT_EQ(CustomHost(QStringLiteral("Other"), false).DisplayName(), QStringLiteral("Other 32"));

    // An external editor knows its program and nothing of plug-in folders, so asking for one gives
    // an empty path.
    ExternalEditorInfo editor(QStringLiteral("/opt/dodedida/grandor3/grandor"), QStringLiteral("Grandor 3"));
    editor.SetInfo(kHostInfoName, QStringLiteral("Grandor"));
    EXPECT_EQ(editor.GetInfo(kHostInfoName), QStringLiteral("Grandor"));
    EXPECT_EQ(editor.GetPath(Executable), QStringLiteral("/opt/dodedida/grandor3/grandor"));
    EXPECT_TRUE(editor.GetPath(PluginFolder).isEmpty());
}

} // namespace
} // namespace didora::setup
