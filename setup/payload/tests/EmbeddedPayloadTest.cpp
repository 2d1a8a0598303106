// The payload the build packs from the deliverables, unpacked as the
// installer unpacks it: every deliverable arrives whole, with its mode,
// where the program and the plug-in look for it.

#include "setup/payload/EmbeddedPayload.h"
#include "setup/common/InstallEngine.h"
#include "setup/common/PayloadUnpack.h"
#include "setup/common/ZipArchive.h"
#include "setup/common/testing/SetupFixture.h"

#include <QDirIterator>
#include <QFile>
#include <QSet>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace didora::setup {
namespace {

using testing::FileContent;
using testing::FileMode;
using testing::SetupTestRoot;

// Collects the text of each error while the unpacking runs. It reads the text from the engine at
// the moment of the event, so it must be given the same engine that does the unpacking.
class ErrorCounter : public IInstallProgressEventSink {
public:
    explicit ErrorCounter(const InstallProgressState& engine) : m_engine(engine) {}
    void OnInstallEvent(int event) override
    {
        // Other events, such as progress, are ignored.
        if (event == Error)
            errors << m_engine.statusText + QStringLiteral(": ") + m_engine.errorDetail;
    }
    QStringList errors;

private:
    const InstallProgressState& m_engine;
};

// Puts the embedded archives in use on top of a temporary root, so the tests go through the same
// resource lookup and unpacking code as an install. Each test gets a new fixture, and with it an
// empty root and a fresh engine.
class EmbeddedPayloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetupLayer layer;
        // The table is a static object inside EmbeddedPayload(), so the shared pointer gets a
        // deleter that does nothing; the default one would delete an object that was not made with
        // new.
        layer.resources = std::shared_ptr<const IResourceSource>(&EmbeddedPayload(), [](const IResourceSource*) {});
        m_payload = std::make_unique<ScopedSetupLayer>(layer);
    }
    // Takes the layer away while m_root still exists, since members are destroyed after TearDown.
    void TearDown() override { m_payload.reset(); }

    // Unpacks one archive by its resource name and returns the engine's result. Reported errors
    // fail the test here with their full text, so a caller that sees a result other than 0 need
    // not explain it.
    int Unpack(const char* archive, const QString& folder)
    {
        ErrorCounter sink(m_engine);
        const int result = UnpackZipResource(m_engine, QLatin1String(archive), folder, &sink, UnpackReplaceAll);
        EXPECT_TRUE(sink.errors.isEmpty()) << archive << ": " << sink.errors.join(QLatin1Char('\n')).toStdString();
        return result;
    }

    SetupTestRoot m_root;
    std::unique_ptr<ScopedSetupLayer> m_payload;
    // Shared by the Unpack calls of one test; the tests read its installedFiles afterwards.
    InstallProgressState m_engine;
};

TEST_F(EmbeddedPayloadTest, ProgramAndPlugInsArriveWholeWithTheirModes)
{
    const SetupRoots& roots = m_root.Roots();
    const QString hostFolder = m_root.Path() + QStringLiteral("/host/Plug-ins");
    // The first two archives go to the same folder, so the files checked below must still be right
    // after the second has been unpacked over the first. The plug-in archive goes to a host's
    // folder instead.
    ASSERT_EQ(Unpack("ZIP_FILE_PROGRAMFILES", roots.programFiles), 0);
    ASSERT_EQ(Unpack("ZIP_FILE_PROGRAMFILES_X86", roots.programFiles), 0);
    ASSERT_EQ(Unpack("ZIP_FILE_PHOTOSHOP_PLUGINS", hostFolder), 0);

    const QString program = roots.ProductProgramFolder() + QStringLiteral("/didora");
    // Read once and expected in two places: in the program's own plugins folder and in the host's.
    const QByteArray module = FileContent(QStringLiteral(DIDORA_FILTER_MODULE));
    // Expected contents come straight from the build's outputs, whose paths are compiled in as
    // macros. The two programs must be executable (0755), the module just readable (0644).
    const struct {
        QString path;
        QByteArray content;
        mode_t mode;
    } files[] = {
        {program, FileContent(QStringLiteral(DIDORA_EXECUTABLE)), 0755},
        {roots.ProductProgramFolder() + QStringLiteral("/plugins/didora7-filter.so"), module, 0644},
        {roots.ProductProgramFolder() + QStringLiteral("/didora7-uninstaller"),
         FileContent(QStringLiteral(DIDORA_UNINSTALLER)), 0755},
        {hostFolder + QStringLiteral("/Dodedida/Didora 7/didora7-filter.so"), module, 0644},
    };
    for (const auto& f : files) {
        EXPECT_EQ(FileContent(f.path), f.content) << f.path.toStdString();
        EXPECT_EQ(FileMode(f.path), f.mode) << f.path.toStdString();
    }
    // The list holds UTF-8 bytes, hence the conversion. Unpacking must also record what it
    // installed, not just write it.
    EXPECT_TRUE(m_engine.installedFiles.contains(program.toUtf8()));
}

// The listing has one library a line: its name, a tab, the package it comes from and a newline.
TEST_F(EmbeddedPayloadTest, TheLibrariesTheProgramsNeedAreListedWithTheirPackages)
{
    ResourceBytes bytes;
    ASSERT_EQ(LoadResourceBytes(QLatin1String(kRuntimeLibrariesResource), QLatin1String(kTextResourceType), bytes), 0);
    const QByteArray listing(reinterpret_cast<const char*>(bytes.data), int(bytes.size));
    EXPECT_TRUE(listing.contains("libQt5Core.so.5\tlibqt5core5a\n")) << listing.toStdString();
    EXPECT_TRUE(listing.contains("libc.so.6\tlibc6\n")) << listing.toStdString();
    // This machine runs the programs, so none of them is missing here.
    EXPECT_TRUE(MissingLibraries(listing, SystemLibraryFolders()).isEmpty());
    // The opposite case: in a folder that does not exist nothing can be found, so each line must
    // be reported missing. This shows that the empty result above does not come from a listing
    // that was never parsed.
    EXPECT_EQ(MissingLibraries(listing, {QStringLiteral("/nowhere")}).size(), listing.count('\n'));
}

TEST_F(EmbeddedPayloadTest, DataHoldsEveryFactoryPresetAndMapAsTheBuildHasThem)
{
    const QString share = QStringLiteral(DIDORA_SHARE_DIR);
    const QString data = m_root.Roots().ProductDataFolder();
    ASSERT_EQ(Unpack("ZIP_FILE_PROGRAMDATA", m_root.Roots().commonData), 0);

    int presets = 0;
    int maps = 0;
    QDirIterator it(share, {QStringLiteral("*.f1s"), QStringLiteral("*.jpg")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        // Keeps the leading slash: with share at /b/share, the file /b/share/Glow/a.f1s gives
        // "/Glow/a.f1s", which can be put straight behind the data folder.
        const QString relative = source.mid(share.size());
        (source.endsWith(QLatin1String(".f1s")) ? presets : maps)++;
        EXPECT_EQ(FileContent(data + relative), FileContent(source)) << relative.toStdString();
        // Presets and maps must arrive read-only for everyone, whatever mode they have in the
        // build folder.
        EXPECT_EQ(FileMode(data + relative), mode_t(0444)) << relative.toStdString();
    }
    // Without these two checks an empty share folder would pass, since the loop would have
    // compared nothing.
    EXPECT_GT(presets, 0);
    EXPECT_GT(maps, 0);
    // The loop goes from the build's files to the unpacked ones and so cannot see extra files.
    // Equal counts rule them out.
    EXPECT_EQ(m_engine.installedFiles.size(), presets + maps);
    EXPECT_TRUE(QFile::exists(data + QStringLiteral("/ReflectionMaps/Nature - Outdoor.jpg")));
}

// Reads the archives' entries without unpacking them. An unpacker that goes through the entries in
// order can then create each folder before it needs it.
TEST_F(EmbeddedPayloadTest, EveryEntryIsSafeAndComesAfterItsFolders)
{
    for (const char* name :
         {"ZIP_FILE_PROGRAMFILES", "ZIP_FILE_PROGRAMFILES_X86", "ZIP_FILE_PROGRAMDATA", "ZIP_FILE_PHOTOSHOP_PLUGINS"}) {
        ResourceBytes bytes;
        ASSERT_EQ(LoadResourceBytes(QLatin1String(name), QLatin1String(kZipResourceType), bytes), 0) << name;
        int result = 0;
        const auto archive = ZipArchive::OpenFromMemory(bytes.data, bytes.size, result);
        ASSERT_TRUE(archive) << name;
        // Starts empty for each archive, so an archive must bring all its folders itself and
        // cannot count on another one having been unpacked first.
        QSet<QString> folders;
        for (int i = 0; i < archive->EntryCount(); ++i) {
            const ZipEntryInfo& e = archive->Entry(i);
            EXPECT_EQ(e.refusal, 0) << name << " " << e.storedName.toStdString();
            // The entry's name has no closing slash while the stored name of a folder does. Apart
            // from that they must be equal, which shows that reading did not have to alter the
            // name.
            EXPECT_EQ(e.name + (e.isFolder ? QStringLiteral("/") : QString()), e.storedName) << name;
            // Checks each parent in turn: for "a/b/c.f1s" both "a" and "a/b" must have been seen
            // already.
            for (int slash = e.name.indexOf(QLatin1Char('/')); slash >= 0;
                 slash = e.name.indexOf(QLatin1Char('/'), slash + 1))
                EXPECT_TRUE(folders.contains(e.name.left(slash))) << e.storedName.toStdString();
            // Added after its own parents were checked, and without the slash, which is the form
            // left(slash) looks up.
            if (e.isFolder)
                folders.insert(e.name);
        }
    }
}

} // namespace
} // namespace didora::setup
