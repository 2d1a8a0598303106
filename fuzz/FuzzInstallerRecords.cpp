// The records the installer and the uninstaller read back: the first byte
// picks the record, the rest is its file's bytes.
//   0  a hive of the machine store (read, a value set, read again)
//   1  the uninstall log (read, then carried into an install run's journal)
//   2  the plug-in's server configuration (ServerPath set, then removed)
//   3  the bill of materials (read and listed)
// Every record is read or refused; nothing is written outside the scratch
// root.

#include "setup/common/BillOfMaterials.h"
#include "setup/common/InstallRecords.h"
#include "setup/common/MachineStore.h"
#include "setup/common/SetupLayer.h"
#include "setup/common/testing/SetupFixture.h"

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <memory>
#include <sys/stat.h>

namespace {

using namespace didora::setup;

class BillResource : public IResourceSource {
public:
    QByteArray bytes;
    bool Find(const QString& name, const QString& type, ResourceBytes& out) const override
    {
        if (name != QLatin1String(kBomResourceName) || type != QLatin1String(kBomResourceType) || bytes.isEmpty())
            return false;
        out.data = reinterpret_cast<const unsigned char*>(bytes.constData());
        out.size = static_cast<size_t>(bytes.size());
        return true;
    }
};

struct Scratch {
    testing::SetupTestRoot root;
    std::shared_ptr<BillResource> bill = std::make_shared<BillResource>();
    std::unique_ptr<ScopedSetupLayer> layer;
    Scratch()
    {
        SetupLayer resources;
        resources.resources = bill;
        layer = std::make_unique<ScopedSetupLayer>(resources);
    }
};

Scratch& TheScratch()
{
    static Scratch scratch;
    return scratch;
}

void WriteStoreFile(const QString& folder, const QString& name, const QByteArray& bytes)
{
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    QFile file(folder + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(bytes);
    file.close();
    ::chmod(QFile::encodeName(file.fileName()).constData(), 0600);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    Scratch& s = TheScratch();
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    const QString store = s.root.Roots().machineStore;
    switch (data[0] % 4) {
    case 0: {
        WriteStoreFile(store, MachineStore::HiveFileName(StoreHive::Machine64), bytes);
        MachineStore machine(store);
        const QString key = QStringLiteral("Software\\Dodedida\\Didora 7");
        machine.ValueNames(StoreHive::Machine64, key);
        machine.Subkeys(StoreHive::Machine64, QStringLiteral("Software"));
        machine.Value(StoreHive::Machine64, key, QStringLiteral("ServerPath"));
        if (machine.SetValue(StoreHive::Machine64, key,
                             StoreValue::String(QStringLiteral("Fuzz"), QStringLiteral("x"))) == 0 &&
            !machine.Value(StoreHive::Machine64, key, QStringLiteral("Fuzz")))
            std::abort(); // a value written does not read back
        break;
    }
    case 1: {
        WriteStoreFile(store, QFileInfo(UninstallLogPath()).fileName(), bytes);
        QList<QByteArray> lines;
        if (ReadUninstallLog(lines) != 0)
            break;
        UninstallJournal journal;
        if (journal.Begin(QStringList() << s.root.Roots().programFiles) == 0)
            journal.Finish(lines.mid(0, 4));
        break;
    }
    case 2: {
        s.root.WriteFile(s.root.Roots().ServerConfigurationFile(), bytes);
        bool leftEmpty = false;
        RemoveIniGeneralValue(SetIniGeneralValue(bytes, "ServerPath", "/opt/dodedida/didora7/didora"), "ServerPath",
                              &leftEmpty);
        WriteServerPath(QStringLiteral("Didora 7"), QStringLiteral("/opt/dodedida/didora7/didora"));
        RemoveServerPath(QStringLiteral("Didora 7"));
        break;
    }
    default:
        s.bill->bytes = bytes;
        FormatBillOfMaterials(LoadBillOfMaterials());
        s.bill->bytes.clear();
        break;
    }
    QDir(store).removeRecursively();
    QFile::remove(s.root.Roots().ServerConfigurationFile());
    return 0;
}
