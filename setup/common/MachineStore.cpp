/*
 * Keeps a tree of keys and typed values in JSON files, one per hive, inside a folder held at mode
 * 0700. Nothing is cached between calls. Queries load the hive through LoadHive without a lock and
 * answer from that copy, so a hive never written looks empty to them. Changes go through
 * ChangeHive, which locks the folder, parses the file, lets a callback edit the copy and replaces
 * the file. Keys and value names are matched without regard to case, but keep the spelling they
 * were first stored with.
 */
#include "setup/common/MachineStore.h"

#include "setup/common/SafeFolders.h"
#include "setup/common/SetupLayer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace didora::setup {

namespace {

constexpr off_t kMaxHiveSize = 16 << 20;
// Written into each hive file and compared exactly by Parse, so changing it makes existing files
// unreadable.
const char* const kFormat = "Dodedida machine store 1";

// One key as stored: `path` keeps the original spelling, while the map that holds the record uses
// the case-folded path. Parse and SetValue keep value names unique apart from case.
struct KeyRecord {
    QString path;
    QList<StoreValue> values;
};

// A hive in memory: keys by their case-folded path ("" is the top, always
// there).
struct Hive {
    QMap<QString, KeyRecord> keys;
};

QString NormalKey(const QString& key)
{
    return key.split(QLatin1Char('\\'), Qt::SkipEmptyParts).join(QLatin1Char('\\'));
}

QString Folded(const QString& key)
{
    return key.toCaseFolded();
}

int IndexOfValue(const KeyRecord& record, const QString& name)
{
    const QString folded = name.toCaseFolded();
    for (int i = 0; i < record.values.size(); ++i) {
        // Both sides are folded, so "roots" finds "Roots". The result is -1 when there is no such
        // value.
        if (record.values[i].name.toCaseFolded() == folded)
            return i;
    }
    return -1;
}

QJsonValue ValueData(const StoreValue& v)
{
    switch (v.type) {
    case StoreType::Sz:
    case StoreType::ExpandSz:
    case StoreType::Binary:
        return v.text;
    case StoreType::MultiSz:
        return QJsonArray::fromStringList(v.strings);
    case StoreType::Dword:
        // JSON numbers are read and written as doubles, which hold each 32-bit integer exactly.
        return double(v.number);
    case StoreType::None:
        break;
    }
    return QJsonValue();
}

bool ParseValue(const QJsonObject& o, StoreValue& v)
{
    v.name = o.value(QLatin1String("name")).toString();
    const QJsonValue data = o.value(QLatin1String("data"));
    // A missing or non-numeric type becomes -1 instead of 0, so it is not taken for a real type
    // number.
    const double type = o.value(QLatin1String("type")).toDouble(-1);
    switch (int(type)) {
    case int(StoreType::Sz):
    case int(StoreType::ExpandSz):
    case int(StoreType::Binary):
        v.type = StoreType(uint32_t(type));
        v.text = data.toString();
        // The text is already assigned when this fails, but Parse discards the value and gives up
        // on the whole file.
        return data.isString();
    case int(StoreType::MultiSz): {
        v.type = StoreType::MultiSz;
        if (!data.isArray())
            return false;
        for (const QJsonValue& s : data.toArray())
            v.strings.append(s.toString());
        return true;
    }
    case int(StoreType::Dword): {
        v.type = StoreType::Dword;
        // The default of -1 lies outside the range tested next, so missing data is refused rather
        // than read as 0. The range test also has to precede the cast, because converting a double
        // too large for uint32_t is undefined.
        const double n = data.toDouble(-1);
        if (!(n >= 0 && n <= 4294967295.0))
            return false;
        v.number = uint32_t(n);
        return true;
    }
    default:
        return false;
    }
}

QByteArray Serialise(const Hive& hive)
{
    QJsonArray keys;
    for (const KeyRecord& k : hive.keys) {
        // The top key is left out when it has no values, since Parse inserts it anyway. Other keys
        // are written even when empty, because a key without values still exists for KeyExists and
        // Subkeys.
        if (k.path.isEmpty() && k.values.isEmpty())
            continue;
        QJsonArray values;
        for (const StoreValue& v : k.values) {
            values.append(QJsonObject{{QStringLiteral("name"), v.name},
                                      {QStringLiteral("type"), double(uint32_t(v.type))},
                                      {QStringLiteral("data"), ValueData(v)}});
        }
        keys.append(QJsonObject{{QStringLiteral("key"), k.path}, {QStringLiteral("values"), values}});
    }
    return QJsonDocument(
               QJsonObject{{QStringLiteral("format"), QLatin1String(kFormat)}, {QStringLiteral("keys"), keys}})
        .toJson(QJsonDocument::Indented);
}

bool Parse(const QByteArray& bytes, Hive& hive)
{
    hive.keys.clear();
    // The top key is inserted before anything can return, so lookups of "" succeed even for an
    // empty file.
    hive.keys.insert(QString(), KeyRecord());
    // Empty bytes stand for a hive that has no file yet; ChangeHive and LoadHive both depend on
    // this being a success.
    if (bytes.isEmpty())
        return true;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject() ||
        doc.object().value(QLatin1String("format")).toString() != QLatin1String(kFormat))
        return false;
    for (const QJsonValue& kv : doc.object().value(QLatin1String("keys")).toArray()) {
        const QJsonObject ko = kv.toObject();
        KeyRecord record;
        record.path = NormalKey(ko.value(QLatin1String("key")).toString());
        for (const QJsonValue& vv : ko.value(QLatin1String("values")).toArray()) {
            StoreValue v;
            if (!ParseValue(vv.toObject(), v))
                return false;
            // When a name occurs twice in one key, apart from case, the first value wins.
            if (IndexOfValue(record, v.name) < 0)
                record.values.append(v);
        }
        // Every key above a key exists as well.
        const QStringList parts = record.path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
        // Stops before the full path, which gets its slot below: for A\B\C this adds A and A\B.
        // Keys already there keep their spelling and values.
        for (int n = 1; n < parts.size(); ++n) {
            const QString above = parts.mid(0, n).join(QLatin1Char('\\'));
            if (!hive.keys.contains(Folded(above)))
                hive.keys.insert(Folded(above), KeyRecord{above, {}});
        }
        // The slot may exist already, made as a parent of an earlier key or by a second entry for
        // the same key. Values are then merged, again with the first of a name winning; an empty
        // path marks a slot just created.
        KeyRecord& slot = hive.keys[Folded(record.path)];
        if (slot.path.isEmpty())
            slot.path = record.path;
        for (const StoreValue& v : record.values) {
            if (IndexOfValue(slot, v.name) < 0)
                slot.values.append(v);
        }
    }
    return true;
}

// The hive file's bytes, read from the open store folder after checking
// what the file is. ENOENT for a hive never written.
int ReadHiveFile(int folder, const QString& fileName, QByteArray& bytes)
{
    const int error = ReadFileIn(folder, fileName.toUtf8(), kMaxHiveSize, true, bytes);
    // ELOOP, which open gives for a link refused under O_NOFOLLOW, is folded into EACCES, so
    // callers see one code for a file that must not be used.
    return error == ELOOP ? EACCES : error;
}

int WriteHiveFile(int folder, const QString& fileName, const QByteArray& bytes)
{
    return ReplaceFileIn(folder, fileName.toUtf8(), bytes, 0600);
}

// The store folder, checked: it belongs to the program's user and nobody
// else may enter it. A folder of ours with wider rights is narrowed.
int OpenStoreFolder(const QString& path, bool create, UniqueFd& folder)
{
    const int error = OpenFolderPath(path.toUtf8(), create, folder);
    if (error != 0)
        return error;
    struct stat st;
    if (fstat(folder.Get(), &st) != 0)
        return errno;
    // Ownership is checked before the mode is touched: a folder of another user is refused, not
    // changed.
    if (st.st_uid != geteuid())
        return EACCES;
    // The mask 07777 takes in the set-id and sticky bits as well, so both 0755 and 02700 are set
    // to 0700. The descriptor is used throughout, so the folder checked is the folder changed.
    if ((st.st_mode & 07777) != 0700 && fchmod(folder.Get(), 0700) != 0)
        return errno;
    return 0;
}

bool LoadHive(const QString& storeFolder, StoreHive which, Hive& hive)
{
    // Gives the hive its top key before the early returns, because the query methods ignore this
    // function's result and use the hive regardless.
    Parse(QByteArray(), hive);
    UniqueFd folder;
    if (OpenStoreFolder(storeFolder, false, folder) != 0)
        return false;
    QByteArray bytes;
    if (ReadHiveFile(folder.Get(), MachineStore::HiveFileName(which), bytes) != 0)
        return false;
    return Parse(bytes, hive);
}

// Reads the hive under the folder's lock, lets `change` edit it and writes
// it back when the change says so (returns 0).
int ChangeHive(const QString& storeFolder, StoreHive which, const std::function<int(Hive&)>& change)
{
    UniqueFd folder;
    int error = OpenStoreFolder(storeFolder, true, folder);
    if (error != 0)
        return error;
    // The lock is on the folder and not on the hive file, since the file is replaced on each write
    // and a lock on the old one would not hold back a process opening the new one. It spans
    // reading, editing and writing, so two processes cannot overwrite each other's change. A wait
    // broken by a signal is started again.
    while (flock(folder.Get(), LOCK_EX) != 0) {
        if (errno != EINTR)
            return errno;
    }
    const QString fileName = MachineStore::HiveFileName(which);
    QByteArray bytes;
    error = ReadHiveFile(folder.Get(), fileName, bytes);
    // ENOENT means the first write to this hive; `bytes` is then empty and parses as an empty
    // hive.
    if (error != 0 && error != ENOENT)
        return error;
    Hive hive;
    // Stops before the write, so a file in an unknown format stays as it is instead of being
    // replaced by an empty hive.
    if (!Parse(bytes, hive))
        return EINVAL;
    // A callback that returns an error, such as ENOENT for a value not found, leaves the file
    // untouched.
    error = change(hive);
    if (error != 0)
        return error;
    return WriteHiveFile(folder.Get(), fileName, Serialise(hive));
}

void AddKey(Hive& hive, const QString& key)
{
    const QStringList parts = key.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    // Runs up to the full path, unlike the loop in Parse: Software\Dodedida adds Software and then
    // Software\Dodedida. An empty key adds nothing, as the top key is already there.
    for (int n = 1; n <= parts.size(); ++n) {
        const QString path = parts.mid(0, n).join(QLatin1Char('\\'));
        if (!hive.keys.contains(Folded(path)))
            hive.keys.insert(Folded(path), KeyRecord{path, {}});
    }
}

} // namespace

StoreValue StoreValue::String(const QString& name, const QString& text)
{
    StoreValue v;
    v.name = name;
    v.type = StoreType::Sz;
    v.text = text;
    return v;
}

MachineStore MachineStore::Current()
{
    // Reads the setup layer anew on each call, so a store object holds the folder that was current
    // when it was made.
    return MachineStore(SetupLayer::Current().roots.machineStore);
}

QString MachineStore::HiveFileName(StoreHive hive)
{
    // These names are the files on disk: after a rename here, an existing hive would be taken for
    // one never written.
    switch (hive) {
    case StoreHive::Machine64:
        return QStringLiteral("machine-64.json");
    case StoreHive::Machine32:
        return QStringLiteral("machine-32.json");
    case StoreHive::User:
        return QStringLiteral("user.json");
    }
    return QString();
}

int MachineStore::RemoveIfEmpty()
{
    UniqueFd folder;
    int error = OpenStoreFolder(m_folder, false, folder);
    // No store folder means there is nothing to remove, which counts as success.
    if (error != 0)
        return error == ENOENT ? 0 : error;
    while (flock(folder.Get(), LOCK_EX) != 0) {
        if (errno != EINTR)
            return errno;
    }
    for (const StoreHive which : {StoreHive::Machine64, StoreHive::Machine32, StoreHive::User}) {
        const QString fileName = HiveFileName(which);
        QByteArray bytes;
        error = ReadHiveFile(folder.Get(), fileName, bytes);
        // Hives that were never written are skipped; the other files are each judged on their own.
        if (error == ENOENT)
            continue;
        Hive hive;
        if (error != 0 || !Parse(bytes, hive))
            return error != 0 ? error : EINVAL; // a hive not of ours stays, and so does the folder
        // Keys without values do not count. DeleteValue leaves its key and the parents behind, so
        // a hive may still hold Software and Software\Dodedida and yet be removed here.
        const bool empty =
            std::all_of(hive.keys.cbegin(), hive.keys.cend(), [](const KeyRecord& k) { return k.values.isEmpty(); });
        if (empty && unlinkat(folder.Get(), fileName.toUtf8().constData(), 0) != 0)
            return errno;
    }
    // Lets go of the folder before it is removed by name. The uninstall log lies in the same
    // folder, so a log still there keeps the folder in place, as does a hive with values.
    folder = UniqueFd();
    // Fails harmlessly while anything else is in it.
    if (rmdir(m_folder.toUtf8().constData()) != 0 && errno != ENOTEMPTY && errno != EEXIST)
        return errno;
    return 0;
}

int MachineStore::OpenFolder(bool create, UniqueFd& folder) const
{
    return OpenStoreFolder(m_folder, create, folder);
}

bool MachineStore::KeyExists(StoreHive which, const QString& key) const
{
    Hive hive;
    LoadHive(m_folder, which, hive);
    // An empty key gives true, since the top key exists in a loaded hive even without a file.
    return hive.keys.contains(Folded(NormalKey(key)));
}

std::optional<StoreValue> MachineStore::Value(StoreHive which, const QString& key, const QString& name) const
{
    Hive hive;
    LoadHive(m_folder, which, hive);
    // A missing hive, key or value all end in nullopt, so the caller cannot tell them apart.
    const auto it = hive.keys.constFind(Folded(NormalKey(key)));
    if (it == hive.keys.constEnd())
        return std::nullopt;
    const int i = IndexOfValue(*it, name);
    if (i < 0)
        return std::nullopt;
    return it->values[i];
}

QStringList MachineStore::ValueNames(StoreHive which, const QString& key) const
{
    Hive hive;
    LoadHive(m_folder, which, hive);
    QStringList names;
    const auto it = hive.keys.constFind(Folded(NormalKey(key)));
    if (it != hive.keys.constEnd()) {
        // Names come in stored order, where new values are added at the end; Subkeys sorts its
        // result instead.
        for (const StoreValue& v : it->values)
            names.append(v.name);
    }
    return names;
}

QStringList MachineStore::Subkeys(StoreHive which, const QString& key) const
{
    Hive hive;
    LoadHive(m_folder, which, hive);
    const QString folded = Folded(NormalKey(key));
    QStringList names;
    if (!hive.keys.contains(folded))
        return names;
    // The trailing backslash limits the match to real descendants: for Software the prefix is
    // "software\", which "softwarex" does not have. The top key needs an empty prefix, because
    // paths do not begin with a backslash.
    const QString prefix = folded.isEmpty() ? QString() : folded + QLatin1Char('\\');
    for (auto it = hive.keys.constBegin(); it != hive.keys.constEnd(); ++it) {
        if (it.key().isEmpty() || !it.key().startsWith(prefix))
            continue;
        const QString rest = it.key().mid(prefix.size());
        // A further backslash in the rest means a deeper level: below Software, "software\a" is
        // listed and "software\a\b" is not. The name is cut from the stored path, so it shows the
        // original spelling and not the folded one.
        if (!rest.isEmpty() && !rest.contains(QLatin1Char('\\')))
            names.append(it->path.section(QLatin1Char('\\'), -1));
    }
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

int MachineStore::CreateKey(StoreHive which, const QString& key)
{
    return ChangeHive(m_folder, which, [&](Hive& hive) {
        AddKey(hive, NormalKey(key));
        return 0;
    });
}

int MachineStore::SetValue(StoreHive which, const QString& key, const StoreValue& value)
{
    return ChangeHive(m_folder, which, [&](Hive& hive) {
        const QString path = NormalKey(key);
        // Creates the key and its parents first, so the lookup below finds a record with its path
        // set instead of inserting one without.
        AddKey(hive, path);
        KeyRecord& record = hive.keys[Folded(path)];
        const int i = IndexOfValue(record, value.name);
        if (i < 0) {
            record.values.append(value);
        } else {
            // Replacing takes the new type and data but keeps the old spelling of the name:
            // setting "roots" over "Roots" leaves "Roots".
            const QString kept = record.values[i].name;
            record.values[i] = value;
            record.values[i].name = kept;
        }
        return 0;
    });
}

int MachineStore::DeleteValue(StoreHive which, const QString& key, const QString& name)
{
    return ChangeHive(m_folder, which, [&](Hive& hive) {
        const auto it = hive.keys.find(Folded(NormalKey(key)));
        if (it == hive.keys.end())
            return ENOENT;
        const int i = IndexOfValue(*it, name);
        if (i < 0)
            return ENOENT;
        // Only the value goes; the key stays, even when this was its last one.
        it->values.removeAt(i);
        return 0;
    });
}

int MachineStore::DeleteTree(StoreHive which, const QString& key, const QString& subkey)
{
    return ChangeHive(m_folder, which, [&](Hive& hive) {
        const QString parent = Folded(NormalKey(key));
        if (!hive.keys.contains(parent))
            return ENOENT;
        const QString child = Folded(NormalKey(subkey));
        // Without a subkey the key itself is the top of the tree, and below the top key the child
        // stands alone, so that no path starts with a backslash.
        const QString top = child.isEmpty() ? parent : parent.isEmpty() ? child : parent + QLatin1Char('\\') + child;
        if (!hive.keys.contains(top))
            return ENOENT;
        // With the backslash added, deleting a\b spares a\bc. For the top key the prefix is empty
        // and matches everything, which is why the loop also tests for the empty path and leaves
        // that entry in place.
        const QString below = top.isEmpty() ? QString() : top + QLatin1Char('\\');
        for (auto it = hive.keys.begin(); it != hive.keys.end();) {
            // erase returns the next entry, so the iterator moves on by hand only when nothing was
            // removed.
            if (!it.key().isEmpty() && it.key().startsWith(below))
                it = hive.keys.erase(it);
            else
                ++it;
        }
        // With an empty subkey, the named key survives without values or subkeys; otherwise the
        // child goes along with what was below it.
        if (child.isEmpty())
            hive.keys[top].values.clear();
        else
            hive.keys.remove(top);
        return 0;
    });
}

} // namespace didora::setup
