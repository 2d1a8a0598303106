// The installer's payload reader: any archive is unpacked the way the
// installer unpacks its payload, into a scratch folder, twice (the second
// time over the files of the first), and nothing is written outside it.

#include "setup/common/InstallProgress.h"
#include "setup/common/PayloadUnpack.h"
#include "setup/common/SetupLayer.h"
#include "setup/common/testing/SetupFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <cstdlib>
#include <memory>

namespace {

using namespace didora::setup;

/// The archive of the input under test, as the payload resource.
class InputResource : public IResourceSource {
public:
    const unsigned char* data = nullptr;
    size_t size = 0;
    bool Find(const QString& name, const QString& type, ResourceBytes& bytes) const override
    {
        if (name != QLatin1String("payload") || type != QLatin1String(kZipResourceType) || size == 0)
            return false;
        bytes.data = data;
        bytes.size = size;
        return true;
    }
};

struct Scratch {
    testing::SetupTestRoot root;
    std::shared_ptr<InputResource> input = std::make_shared<InputResource>();
    std::unique_ptr<ScopedSetupLayer> layer;
    QString target;
    Scratch()
    {
        SetupLayer resources;
        resources.resources = input;
        layer = std::make_unique<ScopedSetupLayer>(resources);
        target = root.Path() + QStringLiteral("/target");
    }
};

Scratch& TheScratch()
{
    static Scratch scratch;
    return scratch;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Scratch& s = TheScratch();
    s.input->data = data;
    s.input->size = size;
    for (int pass = 0; pass < 2; ++pass) {
        InstallProgressState engine;
        UnpackZipResource(engine, QStringLiteral("payload"), s.target, nullptr, 0);
        for (const QByteArray& written : engine.installedFiles) {
            if (!QString::fromUtf8(written).startsWith(s.target + QLatin1Char('/')))
                std::abort(); // a file written outside the target folder
        }
    }
    // Only the target folder may have been touched in the root.
    const QStringList left = QDir(s.root.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    for (const QString& name : left) {
        if (name != QLatin1String("target") && !QFileInfo(s.root.Path() + QLatin1Char('/') + name).isDir())
            std::abort();
    }
    QDir(s.target).removeRecursively();
    s.input->size = 0;
    return 0;
}
