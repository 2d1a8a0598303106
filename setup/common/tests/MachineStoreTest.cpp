// The machine store and the registry operations over it.

#include "setup/common/MachineStore.h"
#include "setup/common/SetupRegistry.h"
#include "setup/common/testing/SetupFixture.h"

#include <QFile>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace didora::setup {
namespace {

using testing::SetupTestRoot;

// Checks the registry-like calls and the MachineStore below them, which keeps its values in one
// file per hive inside the temporary root. Most tests write through the Reg functions and read
// back through them or straight from the store, to see which hive a call really reached. The view
// argument picks the hive of the machine: 2 is the 64-bit view, 1 the 32-bit view, and -1 the
// default, which lands in the 32-bit one. Writes and tree deletions return 0 on success, and text
// reads give an empty string when nothing can be read.
const QString kKey = QStringLiteral("Software\\Dodedida\\Didora 7");

TEST(MachineStoreTest, ValuesRoundTripInTheirView)
{
    // A row names the view written to and what each way of reading must then give. The last two
    // rows expect the same results, because the default view and the 32-bit view are one place.
    struct Case {
        const char* what;
        int writeView;
        QString in2; // what view 2 reads afterwards
        QString in1; // what view 1 reads
        QString inDefault;
    };
    const QString v = QStringLiteral("/opt/dodedida/didora7/didora");
    const Case cases[] = {
        {"64-bit view", 2, v, QString(), QString()},
        {"32-bit view", 1, QString(), v, v},
        {"default view", -1, QString(), v, v},
    };
    for (const Case& c : cases) {
        // A fresh root for each row keeps the value of an earlier row from showing up in a view
        // that must read as empty.
        SetupTestRoot root;
        ASSERT_EQ(RegWriteString(RegRoot::LocalMachine, kKey, QStringLiteral("ServerPath"), v, c.writeView), 0);
        EXPECT_EQ(RegReadString(kKey, QStringLiteral("ServerPath"), 2), c.in2) << c.what;
        EXPECT_EQ(RegReadString(kKey, QStringLiteral("ServerPath"), 1), c.in1) << c.what;
        EXPECT_EQ(RegReadLocalMachine(kKey, QStringLiteral("ServerPath")), c.inDefault) << c.what;
        // Keys and value names compare without regard to case.
        EXPECT_EQ(RegReadValue(RegRoot::LocalMachine, QStringLiteral("software\\DODEDIDA\\didora 7\\"),
                               QStringLiteral("serverpath"), c.writeView == 2 ? RegView::View64 : RegView::View32),
                  v)
            << c.what;
    }
}

TEST(MachineStoreTest, WithoutA64BitViewItsReadsFindNothingAndItsWritesUseTheDefault)
{
    SetupTestRoot root;
    // From here on the platform has no 64-bit view. A write meant for it falls back to the default
    // view, but a read of view 2 does not fall back and stays empty, so the value must be read
    // with -1 or 1.
    root.Platform().wow64 = false;
    ASSERT_EQ(RegWriteString64(kKey, QStringLiteral("ServerPath"), QStringLiteral("x")), 0);
    EXPECT_EQ(RegReadString(kKey, QStringLiteral("ServerPath"), 2), QString());
    EXPECT_EQ(RegReadString(kKey, QStringLiteral("ServerPath"), -1), QStringLiteral("x"));
    EXPECT_TRUE(RegListSubkeys(QStringLiteral("Software\\Dodedida"), 2).isEmpty());
    EXPECT_EQ(RegListSubkeys(QStringLiteral("Software\\Dodedida"), 1), QStringList{QStringLiteral("Didora 7")});
}

TEST(MachineStoreTest, FilesAreTheOwnersOnly)
{
    SetupTestRoot root;
    // One write to the user's hive and one to the 64-bit machine hive create the two files whose
    // rights are checked below.
    ASSERT_EQ(RegWriteString(RegRoot::CurrentUser, kKey, QStringLiteral("a"), QStringLiteral("1"), -1), 0);
    ASSERT_EQ(RegWriteString64(kKey, QStringLiteral("b"), QStringLiteral("2")), 0);
    const QString folder = root.Roots().machineStore;
    EXPECT_EQ(testing::FileMode(folder), mode_t(0700));
    for (const StoreHive hive : {StoreHive::User, StoreHive::Machine64})
        EXPECT_EQ(testing::FileMode(folder + QLatin1Char('/') + MachineStore::HiveFileName(hive)), mode_t(0600));
    // A folder with wider rights is narrowed on the next write.
    chmod(folder.toUtf8().constData(), 0755);
    // The value does not matter here; it is the write that brings the folder back from 0755 to
    // 0700.
    ASSERT_EQ(RegWriteString64(kKey, QStringLiteral("c"), QStringLiteral("3")), 0);
    EXPECT_EQ(testing::FileMode(folder), mode_t(0700));
}

TEST(MachineStoreTest, AHiveOthersMayWriteIsNeitherReadNorReplaced)
{
    SetupTestRoot root;
    ASSERT_EQ(RegWriteString64(kKey, QStringLiteral("ServerPath"), QStringLiteral("/opt/x")), 0);
    const QString file =
        root.Roots().machineStore + QLatin1Char('/') + MachineStore::HiveFileName(StoreHive::Machine64);
    // 0622 lets the group and others write the file, which is enough for the store to refuse it.
    chmod(file.toUtf8().constData(), 0622);
    EXPECT_EQ(RegReadString(kKey, QStringLiteral("ServerPath"), 2), QString());
    EXPECT_NE(RegWriteString64(kKey, QStringLiteral("ServerPath"), QStringLiteral("/opt/y")), 0);
    chmod(file.toUtf8().constData(), 0600);
    // With the rights restored the old value is back, which shows that the refused write of
    // "/opt/y" left the file as it was.
    EXPECT_EQ(RegReadString(kKey, QStringLiteral("ServerPath"), 2), QStringLiteral("/opt/x"));
    // A hive that is not the store's format reads as empty and is kept.
    root.WriteFile(file, "{ not json");
    // The rights are set to 0600 again so that the refusals below come from the content and not
    // from the file's mode.
    chmod(file.toUtf8().constData(), 0600);
    EXPECT_EQ(RegReadString(kKey, QStringLiteral("ServerPath"), 2), QString());
    EXPECT_NE(RegWriteString64(kKey, QStringLiteral("ServerPath"), QStringLiteral("/opt/z")), 0);
}

TEST(MachineStoreTest, ValueTypesReadAsText)
{
    SetupTestRoot root;
    // The values go straight into the store, because the registry writes used in these tests take
    // only strings and string lists. Machine32 is the hive that RegReadLocalMachine reads.
    MachineStore store = MachineStore::Current();
    StoreValue dword;
    dword.name = QStringLiteral("d");
    dword.type = StoreType::Dword;
    // The largest 32-bit number shows that the value is printed as unsigned: 4294967295 and not
    // -1.
    dword.number = 4294967295u;
    StoreValue expand = StoreValue::String(QStringLiteral("e"), QStringLiteral("%TEMP%"));
    expand.type = StoreType::ExpandSz;
    StoreValue multi;
    multi.name = QStringLiteral("m");
    multi.type = StoreType::MultiSz;
    multi.strings = QStringList{QStringLiteral("/a"), QString(), QStringLiteral("/b")};
    for (const StoreValue& v : {StoreValue::String(QStringLiteral("s"), QStringLiteral("1")), dword, expand, multi})
        ASSERT_EQ(store.SetValue(StoreHive::Machine32, kKey, v), 0);

    // A multi-string reads as its parts joined by null characters, without one at the end. The
    // empty middle string therefore leaves two nulls side by side. An expandable string reads as
    // empty, just like a missing value.
    const struct {
        const char* name;
        QString text;
    } cases[] = {{"s", QStringLiteral("1")},
                 {"d", QStringLiteral("4294967295")},
                 {"e", QString()},
                 {"m", QStringLiteral("/a") + QChar(0) + QChar(0) + QStringLiteral("/b")},
                 {"missing", QString()}};
    for (const auto& c : cases)
        EXPECT_EQ(RegReadLocalMachine(kKey, QLatin1String(c.name)), c.text) << c.name;
    EXPECT_EQ(RegReadMultiString(kKey, QStringLiteral("m")), multi.strings);
    // A plain string read as a multi-string gives a list with that one string.
    EXPECT_EQ(RegReadMultiString(kKey, QStringLiteral("s")), QStringList{QStringLiteral("1")});
}

TEST(MachineStoreTest, MultiStringsKeepEmptyStringsAndAnEmptyListDeletes)
{
    SetupTestRoot root;
    // The position of each string matters. If the empty second string were dropped, "/y/a" would
    // move up to stand beside "/x/old".
    const QStringList pairs{QStringLiteral("/x/old"), QString(), QStringLiteral("/y/a"), QStringLiteral("/y/b")};
    ASSERT_EQ(RegWriteMultiString(kKey, QStringLiteral("Pending"), pairs), 0);
    EXPECT_EQ(RegReadMultiString(kKey, QStringLiteral("Pending")), pairs);
    ASSERT_EQ(RegWriteMultiString(kKey, QStringLiteral("Pending"), {}), 0);
    // The store is asked directly, because its optional result tells a deleted value from one that
    // is stored but empty.
    EXPECT_FALSE(MachineStore::Current().Value(StoreHive::Machine32, kKey, QStringLiteral("Pending")).has_value());
}

TEST(MachineStoreTest, KeysListAndDeleteAsATree)
{
    SetupTestRoot root;
    const QString installation = QStringLiteral("Software\\Dodedida\\Didora 7\\installation");
    // Writing a value creates the key and the missing keys above it, so no key has to be made
    // beforehand.
    for (const char* sub : {"ServerPaths", "shortcuts", "Alpha"}) {
        ASSERT_EQ(RegWriteString(RegRoot::CurrentUser, installation + QLatin1Char('\\') + QLatin1String(sub),
                                 QStringLiteral("v"), QString(), -1),
                  0);
    }
    ASSERT_EQ(RegWriteString(RegRoot::CurrentUser, installation, QStringLiteral("show_support_url"),
                             QStringLiteral("NO"), -1),
              0);
    ASSERT_EQ(RegWriteString(RegRoot::CurrentUser, installation, QStringLiteral("a_later_value"), QString(), -1), 0);
    MachineStore store = MachineStore::Current();
    // Subkeys come back sorted by name, although "Alpha" was written last.
    EXPECT_EQ(store.Subkeys(StoreHive::User, installation),
              (QStringList{QStringLiteral("Alpha"), QStringLiteral("ServerPaths"), QStringLiteral("shortcuts")}));
    // Value names keep the order in which they were written, unlike subkeys: sorting would put
    // "a_later_value" first.
    EXPECT_EQ(RegListValueNames(installation),
              (QStringList{QStringLiteral("show_support_url"), QStringLiteral("a_later_value")}));
    // Only the direct children are listed, not the keys further down.
    EXPECT_EQ(store.Subkeys(StoreHive::User, QStringLiteral("Software")), QStringList{QStringLiteral("Dodedida")});

    EXPECT_EQ(RegDeleteTree(RegRoot::CurrentUser, installation, QStringLiteral("ServerPaths"), -1), 0);
    // Deleting again reports ENOENT, and so does a parent key that does not exist, so a caller can
    // tell "nothing there" from success.
    EXPECT_EQ(RegDeleteTree(RegRoot::CurrentUser, installation, QStringLiteral("ServerPaths"), -1), ENOENT);
    EXPECT_EQ(RegDeleteTree(RegRoot::CurrentUser, QStringLiteral("Software\\Nobody"), QStringLiteral("x"), -1), ENOENT);
    EXPECT_EQ(store.Subkeys(StoreHive::User, installation),
              (QStringList{QStringLiteral("Alpha"), QStringLiteral("shortcuts")}));
    // An empty subkey empties the key but keeps it.
    EXPECT_EQ(RegDeleteTree(RegRoot::CurrentUser, installation, QString(), -1), 0);
    EXPECT_TRUE(store.KeyExists(StoreHive::User, installation));
    EXPECT_TRUE(store.Subkeys(StoreHive::User, installation).isEmpty());
    EXPECT_TRUE(RegListValueNames(installation).isEmpty());
    // Emptying a key must not reach upwards: the parent key remains.
    EXPECT_TRUE(store.KeyExists(StoreHive::User, QStringLiteral("Software\\Dodedida\\Didora 7")));
}

TEST(MachineStoreTest, DeletingAValueLeavesTheOthers)
{
    SetupTestRoot root;
    ASSERT_EQ(RegWriteString64(kKey, QStringLiteral("ServerPath"), QStringLiteral("/x")), 0);
    ASSERT_EQ(RegWriteString64(kKey, QStringLiteral("Other"), QStringLiteral("/y")), 0);
    RegDeleteValue(kKey, QStringLiteral("ServerPath"), 1); // another view: nothing
    EXPECT_EQ(RegReadLocalMachine64(kKey, QStringLiteral("ServerPath")), QStringLiteral("/x"));
    RegDeleteValue(kKey, QStringLiteral("ServerPath"), 2);
    EXPECT_EQ(RegReadLocalMachine64(kKey, QStringLiteral("ServerPath")), QString());
    EXPECT_EQ(RegReadLocalMachine64(kKey, QStringLiteral("Other")), QStringLiteral("/y"));
    // A missing key is no special case for the caller: the deletion gives no result to check and
    // simply has to return.
    RegDeleteValue(QStringLiteral("Software\\Missing"), QStringLiteral("x"), 2);
}

TEST(MachineStoreTest, ClassesRootReadsTheMachinesClasses)
{
    SetupTestRoot root;
    // The value is written without a name, under the machine's Software\Classes key. Reading the
    // classes root must find it under ".f1s" alone, so the prefix is supplied by the read.
    ASSERT_EQ(RegWriteString(RegRoot::LocalMachine, QStringLiteral("Software\\Classes\\.f1s"), QString(),
                             QStringLiteral("Dodedida.SettingDocument.1"), -1),
              0);
    EXPECT_EQ(RegReadClassesRoot(QStringLiteral(".f1s"), QString()), QStringLiteral("Dodedida.SettingDocument.1"));
}

} // namespace
} // namespace didora::setup
