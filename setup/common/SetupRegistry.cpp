/*
 * Turns a root, key and view into a hive and key path of the machine store, then reads, writes,
 * lists or deletes there. HiveOf picks the hive, and KeyOf adds the prefix that ClassesRoot keys
 * need. Integer view selectors are translated first, by ChangeView for writes and deletions and by
 * RegReadString and RegListSubkeys for themselves. Whether a 64-bit view exists is asked of the
 * current layer's platform and not cached, so a swapped layer takes effect at once.
 */
#include "setup/common/SetupRegistry.h"

#include "setup/common/MachineStore.h"
#include "setup/common/SetupLayer.h"

#include <cerrno>

namespace didora::setup {

namespace {

bool HasView64()
{
    return SetupLayer::Current().platform->IsWow64();
}

StoreHive HiveOf(RegRoot root, RegView view)
{
    if (root == RegRoot::CurrentUser)
        return StoreHive::User;
    if (root == RegRoot::LocalMachine && view == RegView::View64 && HasView64())
        return StoreHive::Machine64;
    // ClassesRoot with any view ends here, and so does LocalMachine with View64 when the platform
    // has no such view.
    return StoreHive::Machine32;
}

QString KeyOf(RegRoot root, const QString& key)
{
    // For ClassesRoot, ".abc" becomes "Software\Classes\.abc"; keys of the other roots pass
    // unchanged.
    return root == RegRoot::ClassesRoot ? QStringLiteral("Software\\Classes\\") + key : key;
}

// The view of writes and deletions.
RegView ChangeView(int view)
{
    // Selector 1 gives Default, not View32, which makes no difference: HiveOf sends both to
    // Machine32 for LocalMachine.
    return view == 2 && HasView64() ? RegView::View64 : RegView::Default;
}

} // namespace

QString RegReadValue(RegRoot root, const QString& key, const QString& valueName, RegView view)
{
    const auto value = MachineStore::Current().Value(HiveOf(root, view), KeyOf(root, key), valueName);
    if (!value)
        return QString();
    switch (value->type) {
    case StoreType::Sz:
        return value->text;
    case StoreType::MultiSz:
        // The strings "a" and "b" give three characters: a, NUL, b.
        return value->strings.join(QChar(0));
    case StoreType::Dword:
        return QString::number(value->number);
    default:
        return QString();
    }
}

QString RegReadString(const QString& key, const QString& valueName, int view)
{
    // Without a 64-bit view this returns empty itself, because HiveOf would answer a View64 read
    // from Machine32.
    if (view == 2)
        return HasView64() ? RegReadValue(RegRoot::LocalMachine, key, valueName, RegView::View64) : QString();
    return RegReadValue(RegRoot::LocalMachine, key, valueName, HasView64() ? RegView::View32 : RegView::Default);
}

QString RegReadLocalMachine(const QString& key, const QString& valueName)
{
    return RegReadValue(RegRoot::LocalMachine, key, valueName, RegView::Default);
}

QString RegReadLocalMachine32(const QString& key, const QString& valueName)
{
    return RegReadValue(RegRoot::LocalMachine, key, valueName, RegView::View32);
}

QString RegReadLocalMachine64(const QString& key, const QString& valueName)
{
    return RegReadValue(RegRoot::LocalMachine, key, valueName, RegView::View64);
}

QString RegReadCurrentUser(const QString& key, const QString& valueName)
{
    return RegReadValue(RegRoot::CurrentUser, key, valueName, RegView::Default);
}

QString RegReadClassesRoot(const QString& key, const QString& valueName)
{
    return RegReadValue(RegRoot::ClassesRoot, key, valueName, RegView::Default);
}

QStringList RegReadMultiString(const QString& key, const QString& valueName)
{
    const auto value = MachineStore::Current().Value(StoreHive::Machine32, key, valueName);
    if (!value)
        return {};
    if (value->type == StoreType::MultiSz)
        return value->strings;
    // Plain text is accepted too and split at NULs: a, NUL, b gives two strings, and an empty text
    // gives a list holding one empty string, not an empty list.
    if (value->type == StoreType::Sz || value->type == StoreType::ExpandSz)
        return value->text.split(QChar(0));
    return {};
}

int RegWriteMultiString(const QString& key, const QString& valueName, const QStringList& strings)
{
    // Only a list without entries deletes; a list holding one empty string is written. Selector -1
    // reaches Machine32, the same hive as the write below, and the result is 0 whether or not the
    // value existed.
    if (strings.isEmpty()) {
        RegDeleteValue(key, valueName, -1);
        return 0;
    }
    StoreValue value;
    value.name = valueName;
    value.type = StoreType::MultiSz;
    value.strings = strings;
    return MachineStore::Current().SetValue(StoreHive::Machine32, key, value);
}

QStringList RegListValueNames(const QString& key)
{
    return MachineStore::Current().ValueNames(StoreHive::User, key);
}

QStringList RegListSubkeys(const QString& key, int view)
{
    // Selector 1 and the default share this hive.
    StoreHive hive = StoreHive::Machine32;
    if (view == 2) {
        if (!HasView64())
            return {};
        hive = StoreHive::Machine64;
    }
    return MachineStore::Current().Subkeys(hive, key);
}

void RegDeleteValue(const QString& key, const QString& valueName, int view)
{
    MachineStore::Current().DeleteValue(HiveOf(RegRoot::LocalMachine, ChangeView(view)), key, valueName);
}

int RegDeleteTree(RegRoot root, const QString& key, const QString& subkey, int view)
{
    // The view matters only for LocalMachine, since HiveOf ignores it for the other roots.
    return MachineStore::Current().DeleteTree(HiveOf(root, ChangeView(view)), KeyOf(root, key), subkey);
}

int RegWriteString(RegRoot root, const QString& key, const QString& valueName, const QString& text, int view)
{
    return MachineStore::Current().SetValue(HiveOf(root, ChangeView(view)), KeyOf(root, key),
                                            StoreValue::String(valueName, text));
}

int RegWriteString64(const QString& key, const QString& valueName, const QString& text)
{
    return RegWriteString(RegRoot::LocalMachine, key, valueName, text, 2);
}

int RegWriteStringNative(const QString& key, const QString& valueName, const QString& text)
{
    return RegWriteString(RegRoot::LocalMachine, key, valueName, text, HasView64() ? 2 : -1);
}

} // namespace didora::setup
