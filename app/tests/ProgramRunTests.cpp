// The program as a user runs it: the no-window mode with presets and files,
// its failures, and the hand-off of a second windowed start. Each test starts
// the real executable with a private environment and a time limit.

#include "app/ImageIO.h"
#include "app/ImageIOException.h"
#include "app/JpegMetadataBlocks.h"
#include "app/SingleInstanceChannel.h"
#include "app/tests/AppTestSupport.h"
#include "app/tests/WriteTestSupport.h"
#include "app/tests/fixtures/ImageFixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <grp.h>
#include <memory>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <exempi/xmpconsts.h>

namespace didora {
namespace {

using fixtures::JpegOptions;
using testing::TempFolderTest;

struct ProgramRun {
    bool started = false;
    bool finished = false;
    int exitCode = -1;
    QString errors;
    QString output;
};

/// A preset file as the product writes them, selecting `effectCode`.
QByteArray PresetText(const char* name, const char* category, int32_t effectCode)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<setting set=\"Didora 7\" filter=\"Didora\" kwxml_version=\"1\">\n"
                          "    <languages>\n"
                          "        <lang locale=\"en_us\" name=\"%1\" category=\"%2\" desc=\"\"/>\n"
                          "    </languages>\n"
                          "    <parameters>\n"
                          "        <param keyid=\"1181306191\">%3</param>\n"
                          "    </parameters>\n"
                          "</setting>\n")
        .arg(QLatin1String(name), QLatin1String(category))
        .arg(effectCode)
        .toUtf8();
}

/// A preset file holding the given `param` elements.
QByteArray PresetWithParameters(const char* name, const char* category, const QString& parameters)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<setting set=\"Didora 7\" filter=\"Didora\" kwxml_version=\"1\">\n"
                          "    <languages>\n"
                          "        <lang locale=\"en_us\" name=\"%1\" category=\"%2\" desc=\"\"/>\n"
                          "    </languages>\n"
                          "    <parameters>%3</parameters>\n"
                          "</setting>\n")
        .arg(QLatin1String(name), QLatin1String(category), parameters)
        .toUtf8();
}

/// Runs the child as the ordinary user "nobody" when this process is the
/// superuser (who may write any file); otherwise as this process's user.
class OrdinaryUserProcess : public QProcess {
public:
    static constexpr uid_t kUser = 65534;
    static constexpr gid_t kGroup = 65534;

protected:
    void setupChildProcess() override
    {
        if (::geteuid() != 0)
            return;
        if (::setgroups(0, nullptr) != 0 || ::setgid(kGroup) != 0 || ::setuid(kUser) != 0)
            ::_exit(126);
    }
};

/// Runs the program with a limit on the size of the files it writes; a
/// write beyond it fails with EFBIG (the signal that would end the program
/// is ignored, which the program inherits).
class FileSizeLimitedProcess : public QProcess {
public:
    explicit FileSizeLimitedProcess(rlim_t limit) : m_limit(limit) {}

protected:
    void setupChildProcess() override
    {
        std::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limit {
            m_limit, m_limit
        };
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(126);
    }

private:
    rlim_t m_limit;
};

/// A memory file system of `bytes` mounted on `folder` while the object
/// lives; mounting needs the right to (the superuser, outside a confined
/// container).
class SmallDisk {
public:
    SmallDisk(const QString& folder, qint64 bytes) : m_folder(QFile::encodeName(folder))
    {
        QDir().mkpath(folder);
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
        if (::mount("tmpfs", m_folder.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) == 0)
            m_mounted = true;
        else
            m_error = errno;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return m_mounted; }
    std::string Why() const { return std::strerror(m_error); }

private:
    QByteArray m_folder;
    bool m_mounted = false;
    int m_error = 0;
};

constexpr qint64 kPage = 4096;

qint64 Pages(qint64 bytes)
{
    return (bytes + kPage - 1) / kPage;
}

constexpr int32_t kBrushedMetal = 1819107917; // 'lmbM'
constexpr int32_t kBrickWall = 1819107927;    // 'lmbW'
constexpr int32_t kChrome = 1819108178;       // 'lmcR'
constexpr int32_t kCorona = 1819108175;       // 'lmcO'
constexpr int32_t kBevel = 1819107926;        // 'lmbV'

class ProgramRunTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        const QString presets = Path(QStringLiteral("share/Dodedida/Didora 7/Didora"));
        ASSERT_TRUE(QDir().mkpath(presets + QStringLiteral("/BrushedMetal")));
        ASSERT_TRUE(QDir().mkpath(presets + QStringLiteral("/BrickWall")));
        ASSERT_TRUE(QDir().mkpath(presets + QStringLiteral("/Bevel")));
        ASSERT_TRUE(fixtures::WriteBytes(presets + QStringLiteral("/Bevel/Factory Default.f1s"),
                                         PresetText("Factory Default", "", kBevel)));
        ASSERT_TRUE(fixtures::WriteBytes(presets + QStringLiteral("/BrushedMetal/Test__Plain Steel.f1s"),
                                         PresetText("Plain Steel", "Test", kBrushedMetal)));
        ASSERT_TRUE(fixtures::WriteBytes(presets + QStringLiteral("/BrushedMetal/Factory Default.f1s"),
                                         PresetText("Factory Default", "", kBrushedMetal)));
        ASSERT_TRUE(fixtures::WriteBytes(presets + QStringLiteral("/BrickWall/Factory Default.f1s"),
                                         PresetText("Factory Default", "", kBrickWall)));
        ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("runtime"))));
        ASSERT_TRUE(QFile::setPermissions(Path(QStringLiteral("runtime")),
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("photos"))));
    }

    QString Photo(const QString& name)
    {
        const QString path = Path(QStringLiteral("photos/") + name);
        JpegOptions o;
        o.width = 64;
        o.height = 48;
        o.orientation = 6;
        EXPECT_TRUE(fixtures::WriteJpeg(path, o));
        return path;
    }

    QProcessEnvironment Environment()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The program chooses its platform itself; nothing can show a window.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("XDG_DATA_DIRS"), Path(QStringLiteral("share")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Path(QStringLiteral("runtime")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), Path(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), Path(QStringLiteral("data")));
        return env;
    }

    /// Runs the program to its end (at most 60 s), serving this process's
    /// events meanwhile; `environment` replaces Environment().
    ProgramRun Start(const QStringList& arguments, bool offscreenWindow = false,
                     const QProcessEnvironment* environment = nullptr, bool ordinaryUser = false,
                     QProcess* process = nullptr)
    {
        std::unique_ptr<QProcess> child(process ? process : ordinaryUser ? new OrdinaryUserProcess : new QProcess);
        QProcess& program = *child;
        QProcessEnvironment env = environment ? *environment : Environment();
        if (offscreenWindow)
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(Path(QStringLiteral("photos")));
        program.start(QStringLiteral(DIDORA_EXECUTABLE), arguments);
        ProgramRun run;
        if (!program.waitForStarted(10000))
            return run;
        run.started = true;
        QElapsedTimer clock;
        clock.start();
        // processEvents may itself handle the child's exit; waitForFinished
        // then answers false for a process that is no longer running, so the
        // state decides when to stop.
        while (program.state() != QProcess::NotRunning && !program.waitForFinished(10)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (clock.elapsed() > 60000) {
                program.kill();
                program.waitForFinished(5000);
                return run;
            }
        }
        run.finished = program.exitStatus() == QProcess::NormalExit;
        run.exitCode = program.exitCode();
        run.errors = QString::fromUtf8(program.readAllStandardError());
        run.output = QString::fromUtf8(program.readAllStandardOutput());
        return run;
    }

    /// How a save ends when its folder runs out of room: on a small file
    /// system (`smallDisk`) or under a file size limit. The rows leave room
    /// for neither the pixels, nor the metadata step (which writes the file
    /// anew beside the pixels' file), or for both.
    void CheckSavesRunningOutOfRoom(bool smallDisk)
    {
        JpegOptions o;
        o.width = 480;
        o.height = 360;
        o.orientation = 6;
        const QString reference = Path(QStringLiteral("photos/photo.jpg"));
        ASSERT_TRUE(fixtures::WriteJpeg(reference, o, [](int x, int y, uint16_t* rgb) {
            for (int c = 0; c < 3; ++c)
                rgb[c] = static_cast<uint16_t>((x * 7 + y * 13 + c * 50 + (x * y) % 31) % 256);
        }));
        const QByteArray original = fixtures::ReadBytes(reference);
        ProgramRun run = Start(QStringList() << "-no-ui"
                                             << "-s:factory|Test|Plain Steel" << reference);
        ASSERT_TRUE(run.finished);
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        // The saved file's size sets the levels; it must span a few pages.
        const qint64 saved = QFileInfo(reference).size();
        ASSERT_GE(saved, 6 * kPage);

        const QRegularExpression pixelStep(QStringLiteral("Cannot (write pixels|commit encoder)"));
        const QRegularExpression metadataStep(QStringLiteral("Cannot write metadata"));
        struct Case {
            const char* fails;
            qint64 room;
            const QRegularExpression* step;
        } cases[] = {
            {"the pixels", smallDisk ? Pages(saved) / 2 * kPage : saved / 2, &pixelStep},
            {"the metadata", smallDisk ? (Pages(saved) + Pages(saved) / 2) * kPage : saved - 1, &metadataStep},
            {"nothing", smallDisk ? 3 * Pages(saved) * kPage : 4 * saved, nullptr},
        };
        const QString reason = QString::fromLocal8Bit(std::strerror(smallDisk ? ENOSPC : EFBIG));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string("room for ") + (c.step ? "all but " : "") + c.fails);
            const QString folder = Path(QStringLiteral("disk"));
            std::unique_ptr<SmallDisk> disk;
            if (smallDisk) {
                disk.reset(new SmallDisk(folder, Pages(original.size()) * kPage + c.room));
                ASSERT_TRUE(disk->Mounted()) << disk->Why();
            } else {
                ASSERT_TRUE(QDir().mkpath(folder));
            }
            const QString photo = folder + QStringLiteral("/photo.jpg");
            ASSERT_TRUE(fixtures::WriteBytes(photo, original));
            const ProgramRun run = Start(QStringList() << "-no-ui"
                                                       << "-s:factory|Test|Plain Steel" << photo,
                                         false, nullptr, false,
                                         smallDisk ? nullptr : new FileSizeLimitedProcess(static_cast<rlim_t>(c.room)));
            ASSERT_TRUE(run.finished);
            if (c.step) {
                EXPECT_NE(run.exitCode, 0);
                EXPECT_TRUE(run.errors.contains(QStringLiteral("Unable to save '%1'").arg(photo)))
                    << run.errors.toStdString();
                EXPECT_TRUE(run.errors.contains(*c.step)) << run.errors.toStdString();
                EXPECT_TRUE(run.errors.contains(reason)) << run.errors.toStdString();
                // Only what happened: no advice that cannot help, and no raw
                // line of the metadata library.
                EXPECT_FALSE(run.errors.contains(QStringLiteral("another application"))) << run.errors.toStdString();
                EXPECT_FALSE(run.errors.contains(QStringLiteral("Host_IO"))) << run.errors.toStdString();
                EXPECT_EQ(fixtures::ReadBytes(photo), original);
            } else {
                EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
                EXPECT_TRUE(run.errors.isEmpty()) << run.errors.toStdString();
                EXPECT_EQ(fixtures::ReadBytes(photo), fixtures::ReadBytes(reference));
                EXPECT_EQ(testing::XmpPropertyOf(photo, NS_TIFF, "Orientation"), QStringLiteral("1"));
            }
            EXPECT_EQ(testing::FolderEntries(folder), QStringList() << "photo.jpg");
            disk.reset();
            ASSERT_TRUE(QDir(folder).removeRecursively());
        }
    }

    /// The photos folder holds exactly these files (no temporary file).
    void ExpectPhotos(QStringList names)
    {
        names.sort();
        EXPECT_EQ(testing::FolderEntries(Path(QStringLiteral("photos"))), names);
    }
};

TEST_F(ProgramRunTest, NoWindowWithoutExactlyOneReadablePresetChangesNothingAndFails)
{
    const QString a = Photo(QStringLiteral("a.jpg"));
    const QString b = Photo(QStringLiteral("b.jpg"));
    const QByteArray originalA = fixtures::ReadBytes(a);
    const QByteArray originalB = fixtures::ReadBytes(b);
    struct Case {
        const char* name;
        QStringList arguments;
        const char* says;
    } cases[] = {
        {"no preset", {"-no-ui", a}, "exactly one preset"},
        {"two presets for two files", {"-no-ui", "-s:factory|Test|Plain Steel", "-s:factory|Test|Plain Steel", a, b},
         "2 were named"},
        {"unknown preset", {"-no-ui", "-s:factory|Test|No Such Preset", a, b}, "No Such Preset"},
        {"user preset that does not exist", {"-no-ui", "-s:user|Test|Plain Steel", a}, "could not be found"},
        {"malformed preset", {"-no-ui", "-s:factory|Plain Steel", a}, "kind|category|name"},
        {"preset leading out of its folder", {"-no-ui", "-s:factory|../../../Didora/BrushedMetal/Test|Plain Steel", a},
         "could not be found"},
        {"found for several effects", {"-no-ui", "-s:factory||Factory Default", a}, "several effects"},
        {"no image", {"-no-ui", "-s:factory|Test|Plain Steel"}, "no image file"},
        {"missing path", {"-no-ui", "-s:factory|Test|Plain Steel", a, Path("photos/missing.jpg")}, "does not exist"},
        {"counts that do not match", {"-no-ui", "-s:factory|Test|Plain Steel", "-s:factory|Test|Plain Steel", a},
         "2 presets were given for 1 files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run = Start(c.arguments);
        ASSERT_TRUE(run.finished) << "the program must end by itself";
        EXPECT_NE(run.exitCode, 0);
        EXPECT_TRUE(run.errors.contains(QLatin1String(c.says))) << run.errors.toStdString();
        EXPECT_TRUE(run.errors.startsWith(QStringLiteral("Didora: "))) << run.errors.toStdString();
        EXPECT_EQ(fixtures::ReadBytes(a), originalA);
        EXPECT_EQ(fixtures::ReadBytes(b), originalB);
    }
    ExpectPhotos(QStringList() << "a.jpg" << "b.jpg");
}

TEST_F(ProgramRunTest, NoWindowAppliesAFactoryPresetAndSavesWithMetadata)
{
    struct Case {
        const char* preset;
    } cases[] = {{"factory|Test|Plain Steel"}, {"\"Factory\"|\"BrushedMetal/\"|\"Factory Default\""},
                 {"factory|Brushed Metal/Test|Plain Steel"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset);
        const QString photo = Photo(QStringLiteral("photo.jpg"));
        const QByteArray original = fixtures::ReadBytes(photo);
        const boost::shared_ptr<KWImageBuffer> before = [&]() {
            ImageIO io;
            io.Load(photo);
            return io.image;
        }();
        const ProgramRun run = Start(QStringList() << QStringLiteral("-no-ui") << QStringLiteral("-s:") + c.preset
                                            << QStringLiteral("photo.jpg"));
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        EXPECT_TRUE(run.errors.isEmpty()) << run.errors.toStdString();
        EXPECT_NE(fixtures::ReadBytes(photo), original);
        ImageIO after;
        after.Load(photo);
        EXPECT_EQ(after.image->bounds, before->bounds); // turned upright: 48 x 64
        EXPECT_GT(testing::MaxSampleDifference(*after.image, *before), 40);
        EXPECT_EQ(testing::XmpPropertyOf(photo, NS_XAP, "CreatorTool"), QStringLiteral("Dodedida Didora 7"));
        EXPECT_EQ(testing::XmpPropertyOf(photo, NS_TIFF, "Orientation"), QStringLiteral("1"));
        for (const QByteArray& exif : testing::PayloadsOf(fixtures::ReadBytes(photo), 0xE1, QByteArray("Exif\0\0", 6)))
            EXPECT_EQ(JpegMetadataBlocks::ExifOrientation(exif), 1);
        ExpectPhotos(QStringList() << "photo.jpg");
    }
}

TEST_F(ProgramRunTest, NoWindowRenderThatChangesNoPixelLeavesTheFileUntouched)
{
    // Light, flames, a shadow or a solid that keeps off the selection: without
    // a selection everything is selected, so no pixel of an opaque photo
    // changes (most of these are found out before any render work). A new
    // encoding would only lose quality: the file keeps its bytes, and the
    // user is told. Hostile values change nothing about it, except where they
    // turn the masking off: then the effect draws and the photo is saved.
    const QString number = QStringLiteral("<param keyid=\"%1\">%2</param>");
    const auto effect = [&](int32_t code) { return number.arg(1181306191).arg(code); };
    struct Case {
        const char* folder;
        const char* name;
        QString parameters;
        bool untouched;
    } const cases[] = {
        {"Corona", "Defaults", effect(kCorona), true},
        {"Shadow", "Defaults", effect(1819112264), true},    // 'lmsH'
        {"Fire", "Defaults", effect(1819108937), true},      // 'lmfI'
        {"Extrude", "Defaults", effect(1819108696), true},   // 'lmeX'
        {"Glow", "Defaults", effect(1819109196), true},      // 'lmgL'
        {"Electrify", "Defaults", effect(1819108684), true}, // 'lmeL'
        {"Smoke", "Defaults", effect(1819112269), true},     // 'lmsM'
        {"Shadow", "Hostile Values",
         effect(1819112264) + number.arg(1935963983).arg(QStringLiteral("nan")) + // 'sdwO'
             number.arg(1347645282).arg(QStringLiteral("1e308 1179869540")),      // 'PSob'
         true},
        {"Fire", "Unreadable Mask Selection", effect(1819108937) + number.arg(1179214946).arg(QStringLiteral("x")),
         false}, // 'FIdb'
        {"Corona", "No Mask Selection", effect(kCorona) + number.arg(1129277039).arg(QStringLiteral("false")),
         false}, // 'COfo'
        // The glow type decides: one the effect cannot read is the default
        // (outside, cut by the whole-picture selection); an unknown code
        // glows both ways and draws inside.
        {"Glow", "Unreadable Glow Type", effect(1819109196) + number.arg(1196192889).arg(QStringLiteral("x")),
         true}, // 'GLty'
        {"Glow", "Unknown Glow Type", effect(1819109196) + number.arg(1196192889).arg(99), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + ", " + c.name);
        const QString folder = Path(QStringLiteral("share/Dodedida/Didora 7/Didora/") + QLatin1String(c.folder));
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(fixtures::WriteBytes(folder + QStringLiteral("/Test__%1.f1s").arg(QLatin1String(c.name)),
                                         PresetWithParameters(c.name, "Test", c.parameters)));
        const QString photo = Photo(QStringLiteral("photo.jpg"));
        const QByteArray original = fixtures::ReadBytes(photo);
        const ProgramRun run = Start(
            QStringList() << "-no-ui"
                          << QStringLiteral("-s:factory|%1/Test|%2").arg(QLatin1String(c.folder), QLatin1String(c.name))
                          << QStringLiteral("photo.jpg"));
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        EXPECT_EQ(fixtures::ReadBytes(photo) == original, c.untouched);
        // The path as the user gave it, as in the program's other lines about a file.
        EXPECT_EQ(run.errors.trimmed(), c.untouched ? QStringLiteral("'photo.jpg' is left as it was: the render "
                                                                     "changed no pixel of it.")
                                                    : QString())
            << run.errors.toStdString();
    }
    ExpectPhotos(QStringList() << "photo.jpg");

    // A render that changes pixels saves as before, and says nothing.
    const QString photo = Photo(QStringLiteral("photo.jpg"));
    const QByteArray original = fixtures::ReadBytes(photo);
    const ProgramRun changed = Start(QStringList() << "-no-ui"
                                                   << "-s:factory|Test|Plain Steel" << photo);
    ASSERT_TRUE(changed.finished);
    EXPECT_EQ(changed.exitCode, 0) << changed.errors.toStdString();
    EXPECT_TRUE(changed.errors.isEmpty()) << changed.errors.toStdString();
    EXPECT_NE(fixtures::ReadBytes(photo), original);
}

TEST_F(ProgramRunTest, NoWindowNamesAReflectionMapItCannotFind)
{
    // The test's share folder holds no reflection maps: Chrome renders with
    // the black map in the named one's place, and says which map is missing.
    const QString folder = Path(QStringLiteral("share/Dodedida/Didora 7/Didora/Chrome"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(fixtures::WriteBytes(folder + QStringLiteral("/Factory Default.f1s"),
                                     PresetText("Factory Default", "", kChrome)));
    const QString photo = Photo(QStringLiteral("photo.jpg"));
    const ProgramRun run = Start(QStringList() << "-no-ui"
                                               << "-s:factory|Chrome/|Factory Default" << QStringLiteral("photo.jpg"));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(QStringLiteral("reflection map \"Indoor - Office Space.jpg\"")))
        << run.errors.toStdString();
}

TEST_F(ProgramRunTest, NoWindowBatchWithAMissingMiddleFileReportsOneLineAndSavesTheOthers)
{
    const QString a = Photo(QStringLiteral("a.jpg"));
    const QString c = Photo(QStringLiteral("c.jpg"));
    const QByteArray originalA = fixtures::ReadBytes(a);
    const QByteArray originalC = fixtures::ReadBytes(c);
    const QString missing = Path(QStringLiteral("photos/b.jpg"));
    const ProgramRun run = Start(QStringList() << "-no-ui" << "-s:factory|Test|Plain Steel" << a
                                        << QStringLiteral("-f:") + missing << c);
    ASSERT_TRUE(run.finished);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_EQ(run.errors.count(QStringLiteral("Unable to load")), 1) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(QStringLiteral("Unable to load '%1': ").arg(missing)));
    EXPECT_NE(fixtures::ReadBytes(a), originalA);
    EXPECT_NE(fixtures::ReadBytes(c), originalC);
    ExpectPhotos(QStringList() << "a.jpg" << "c.jpg");
}

TEST_F(ProgramRunTest, NoWindowReportsEveryFileThatCannotBeRead)
{
    const QString b = Photo(QStringLiteral("b.jpg"));
    const QByteArray originalB = fixtures::ReadBytes(b);
    ASSERT_TRUE(fixtures::WriteBytes(Path(QStringLiteral("photos/broken.jpg")), "not a picture"));
    const QString missing = Path(QStringLiteral("photos/gone.jpg"));
    // The first file is the one made current before the render.
    ProgramRun run = Start(QStringList() << "-no-ui" << "-s:factory|Test|Plain Steel"
                                         << QStringLiteral("-f:") + missing << b);
    ASSERT_TRUE(run.finished);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_EQ(run.errors.count(QStringLiteral("Unable to load")), 1) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(missing));
    EXPECT_NE(fixtures::ReadBytes(b), originalB);

    run = Start(QStringList() << "-no-ui" << "-s:factory|Test|Plain Steel" << QStringLiteral("broken.jpg"));
    ASSERT_TRUE(run.finished);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.errors.contains(QStringLiteral("Unable to load 'broken.jpg'"))) << run.errors.toStdString();
    EXPECT_EQ(fixtures::ReadBytes(Path(QStringLiteral("photos/broken.jpg"))), QByteArray("not a picture"));
    ExpectPhotos(QStringList() << "b.jpg" << "broken.jpg");
}

// The reason a file cannot be read reaches the user wherever the file stands
// in the batch, also when it is the first (made current before the render).
TEST_F(ProgramRunTest, NoWindowGivesTheReasonForEveryFileThatCannotBeRead)
{
    JpegOptions grey;
    grey.components = 1;
    ASSERT_TRUE(fixtures::WriteJpeg(Path(QStringLiteral("photos/grey.jpg")), grey));
    ASSERT_TRUE(fixtures::WriteJpeg(Path(QStringLiteral("photos/grey2.jpg")), grey));
    const QString b = Photo(QStringLiteral("b.jpg"));
    const QByteArray originalB = fixtures::ReadBytes(b);
    const QString reason = QStringLiteral("Only 3 channel RGB images are supported.");
    for (const QStringList& files : {QStringList() << "grey.jpg" << "b.jpg" << "grey2.jpg",
                                     QStringList() << "grey.jpg"}) {
        SCOPED_TRACE(files.join(QLatin1Char(' ')).toStdString());
        const ProgramRun run = Start(QStringList() << "-no-ui" << "-s:factory|Test|Plain Steel" << files);
        ASSERT_TRUE(run.finished);
        EXPECT_NE(run.exitCode, 0);
        for (const QString& name : files) {
            if (name.startsWith(QLatin1String("grey"))) {
                EXPECT_TRUE(run.errors.contains(QStringLiteral("Unable to load '%1': %2").arg(name, reason)))
                    << run.errors.toStdString();
            }
        }
    }
    EXPECT_NE(fixtures::ReadBytes(b), originalB);
}

// One upright JPEG file without the window: its render begins while its
// pixels are still being decoded (Bevel makes its field meanwhile, Brushed
// Metal waits for them). A whole file is rendered and saved; one damaged
// after its header is reported in the words of a load that fails, and is
// left as it was.
TEST_F(ProgramRunTest, NoWindowRendersAFileWhosePixelsAreStillBeingDecoded)
{
    JpegOptions upright;
    upright.width = 320;
    upright.height = 200;
    ASSERT_TRUE(fixtures::WriteJpeg(Path(QStringLiteral("whole.jpg")), upright));
    ImageIO reader;
    std::string reason = "(loaded)";
    for (const char* preset : {"factory|Bevel/|Factory Default", "factory|Test|Plain Steel"}) {
        SCOPED_TRACE(preset);
        ASSERT_TRUE(QFile::copy(Path(QStringLiteral("whole.jpg")), Path(QStringLiteral("photos/photo.jpg"))));
        const QByteArray original = fixtures::ReadBytes(Path(QStringLiteral("photos/photo.jpg")));
        ProgramRun run = Start(QStringList() << "-no-ui" << QStringLiteral("-s:") + preset << "photo.jpg");
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        EXPECT_NE(fixtures::ReadBytes(Path(QStringLiteral("photos/photo.jpg"))), original);

        const QString cut = Path(QStringLiteral("photos/cut.jpg"));
        ASSERT_TRUE(fixtures::WriteTruncatedCopy(Path(QStringLiteral("whole.jpg")), cut,
                                                 QFile(Path(QStringLiteral("whole.jpg"))).size() / 2));
        try {
            reader.Load(cut);
        } catch (const ImageIOException& e) {
            reason = e.message.toStdString();
        }
        const QByteArray damaged = fixtures::ReadBytes(cut);
        run = Start(QStringList() << "-no-ui" << QStringLiteral("-s:") + preset << "cut.jpg");
        ASSERT_TRUE(run.finished);
        EXPECT_NE(run.exitCode, 0);
        EXPECT_TRUE(
            run.errors.contains(QStringLiteral("Unable to load 'cut.jpg': %1").arg(QString::fromStdString(reason))))
            << run.errors.toStdString();
        EXPECT_EQ(run.errors.count(QStringLiteral("Unable to load")), 1) << run.errors.toStdString();
        EXPECT_EQ(fixtures::ReadBytes(cut), damaged);
        ExpectPhotos(QStringList() << "cut.jpg"
                                   << "photo.jpg");
        ASSERT_TRUE(QFile::remove(cut));
        ASSERT_TRUE(QFile::remove(Path(QStringLiteral("photos/photo.jpg"))));
    }
}

// Presets whose effect code is odd, all in Brushed Metal's folder. One whose
// code cannot be read, or names an effect this program does not have, saves
// nothing: the photo keeps its pixels, one line says why (naming the code),
// and the status is not 0. One that names no effect renders with the
// default effect, Brick Wall, exactly as a preset choosing it would, and
// says so.
TEST_F(ProgramRunTest, NoWindowPresetsWithOddEffectCodes)
{
    const QString presets = Path(QStringLiteral("share/Dodedida/Didora 7/Didora/"));
    const auto writePreset = [&](const char* folder, const char* name, const QString& parameters) {
        ASSERT_TRUE(fixtures::WriteBytes(
            presets + QStringLiteral("%1/Odd__%2.f1s").arg(QLatin1String(folder), QLatin1String(name)),
            PresetWithParameters(name, "Odd", parameters)));
    };
    const auto effectCode = [](const QString& text) {
        return QStringLiteral("<param keyid=\"1181306191\">%1</param>").arg(text);
    };
    writePreset("BrickWall", "Chosen", effectCode(QString::number(kBrickWall)));
    struct Case {
        const char* name;
        QString parameters;
        bool saves;
        QStringList says;
    } cases[] = {
        {"Empty", effectCode(QString()), false, {"could not be read"}},
        {"NaN", effectCode(QStringLiteral("nan")), false, {"could not be read"}},
        {"Infinite", effectCode(QStringLiteral("inf")), false, {"could not be read"}},
        {"Long", effectCode(QString(3000, QLatin1Char('9'))), false, {"could not be read"}},
        {"Unknown", effectCode(QStringLiteral("12345")), false, {"names the effect 12345,", "does not have"}},
        {"None", effectCode(QString::number(1819112814)), false, {"names the effect 'lmun',", "does not have"}},
        {"Uncatalogued", effectCode(QString::number(1819113560)), false, {"names the effect 'lmxX',", "does not have"}},
        // The scaling mode at its default: nothing but the missing code differs.
        {"No Code",
         QStringLiteral("<param keyid=\"1179872623\">1179869540</param>"),
         true,
         {"names no effect", "the default effect, Brick Wall"}},
        {"No Parameters", QString(), true, {"names no effect", "the default effect, Brick Wall"}},
    };
    for (const Case& c : cases)
        writePreset("BrushedMetal", c.name, c.parameters);

    const QString photo = Photo(QStringLiteral("photo.jpg"));
    const QByteArray original = fixtures::ReadBytes(photo);
    ImageIO before;
    before.Load(photo);
    ProgramRun run = Start(QStringList() << "-no-ui"
                                         << "-s:factory|Odd|Chosen" << photo);
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    ImageIO brickWall;
    brickWall.Load(photo);
    ASSERT_GT(testing::MaxSampleDifference(*brickWall.image, *before.image), 40);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(fixtures::WriteBytes(photo, original));
        run =
            Start(QStringList() << "-no-ui" << QStringLiteral("-s:factory|Odd|%1").arg(QLatin1String(c.name)) << photo);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode == 0, c.saves) << run.errors.toStdString();
        for (const QString& text : c.says)
            EXPECT_TRUE(run.errors.contains(text)) << run.errors.toStdString();
        EXPECT_TRUE(run.errors.contains(QLatin1String(c.name))) << run.errors.toStdString();
        EXPECT_EQ(run.errors.trimmed().count(QLatin1Char('\n')), 0) << run.errors.toStdString();
        if (c.saves) {
            ImageIO after;
            after.Load(photo);
            EXPECT_EQ(testing::MaxSampleDifference(*after.image, *brickWall.image), 0);
        } else {
            EXPECT_EQ(fixtures::ReadBytes(photo), original);
        }
    }
    ExpectPhotos(QStringList() << "photo.jpg");
}

// Saving over a file the user may not write fails like writing to it would:
// one line, the file untouched, a non-zero status; the other files of the
// batch are saved. Run as an ordinary user (the superuser may write any file).
TEST_F(ProgramRunTest, NoWindowNeverReplacesAFileTheUserMayNotWrite)
{
    const QString readOnly = Photo(QStringLiteral("ro.jpg"));
    const QString writable = Photo(QStringLiteral("rw.jpg"));
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0444), 0);
    const QByteArray originalReadOnly = fixtures::ReadBytes(readOnly);
    const QByteArray originalWritable = fixtures::ReadBytes(writable);

    QProcessEnvironment env = Environment();
    env.insert(QStringLiteral("HOME"), Path(QStringLiteral("home")));
    for (const char* folder : {"config", "data", "home"})
        ASSERT_TRUE(QDir().mkpath(Path(QLatin1String(folder))));
    if (::geteuid() == 0) {
        // The ordinary user owns the photos and its own folders.
        ASSERT_EQ(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755), 0);
        for (const char* entry : {"photos", "photos/ro.jpg", "photos/rw.jpg", "runtime", "config", "data", "home"})
            ASSERT_EQ(::chown(QFile::encodeName(Path(QLatin1String(entry))).constData(), OrdinaryUserProcess::kUser,
                              OrdinaryUserProcess::kGroup),
                      0)
                << entry;
    }
    const ProgramRun run =
        Start(QStringList() << "-no-ui" << "-s:factory|Test|Plain Steel" << readOnly << writable, false, &env, true);
    if (!run.started)
        GTEST_SKIP() << "the program cannot be started as an ordinary user here";
    ASSERT_TRUE(run.finished);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_EQ(run.errors.trimmed().count(QLatin1Char('\n')), 0) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(QStringLiteral("Unable to save '%1'").arg(readOnly))) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(QString::fromLocal8Bit(std::strerror(EACCES)))) << run.errors.toStdString();
    EXPECT_EQ(fixtures::ReadBytes(readOnly), originalReadOnly);
    EXPECT_EQ(QFileInfo(readOnly).permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther), 0);
    EXPECT_NE(fixtures::ReadBytes(writable), originalWritable);
    ExpectPhotos(QStringList() << "ro.jpg" << "rw.jpg");
}

// A save that runs out of room keeps the original, leaves no temporary file,
// fails, and says which step failed and why: the pixels' write or the
// metadata step's, which writes the file a second time.
TEST_F(ProgramRunTest, SaveOnAFullFileSystemKeepsTheOriginalAndSaysWhichStepFailed)
{
    const SmallDisk probe(Path(QStringLiteral("probe")), kPage);
    if (!probe.Mounted())
        GTEST_SKIP() << "a small file system cannot be mounted here: " << probe.Why()
                     << " (the file size limit test covers the same steps)";
    CheckSavesRunningOutOfRoom(true);
}

TEST_F(ProgramRunTest, SaveBeyondTheFileSizeLimitKeepsTheOriginalAndSaysWhichStepFailed)
{
    CheckSavesRunningOutOfRoom(false);
}

// Help and version go to stdout with status 0 whatever else the line holds;
// nothing is opened or rendered, and no display is needed.
TEST_F(ProgramRunTest, HelpAndVersionArePrintedAndNothingElseHappens)
{
    const QString photo = Photo(QStringLiteral("photo.jpg"));
    const QByteArray original = fixtures::ReadBytes(photo);
    const QStringList options = {"-f:", "-s:", "-no-ui", "-server:", "-clientpid:", "-h, --help", "--version"};
    struct Case {
        QStringList arguments;
        bool usage;
    } cases[] = {
        {{"--help"}, true},
        {{"-h"}, true},
        {{"--version"}, false},
        {{"-no-ui", "-s:factory|Test|Plain Steel", "photo.jpg", "--help"}, true},
        {{"missing.jpg", "--version"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const ProgramRun run = Start(c.arguments);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.errors.isEmpty()) << run.errors.toStdString();
        const QStringList lines = run.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^Didora 7 \\d+\\.\\d+")).match(lines.first()).hasMatch())
            << lines.first().toStdString();
        if (!c.usage) {
            EXPECT_EQ(lines.size(), 1) << run.output.toStdString();
            continue;
        }
        EXPECT_TRUE(lines.size() > 1 && lines.at(1).startsWith(QLatin1String("Usage: didora")))
            << run.output.toStdString();
        for (const QString& option : options) {
            int found = 0;
            for (const QString& line : lines)
                found += line.trimmed().startsWith(option) ? 1 : 0;
            EXPECT_EQ(found, 1) << option.toStdString() << " in\n" << run.output.toStdString();
        }
    }
    EXPECT_EQ(fixtures::ReadBytes(photo), original);
    ExpectPhotos(QStringList() << "photo.jpg");
}

TEST_F(ProgramRunTest, SecondWindowedStartHandsItsFilesToTheFirstAndQuits)
{
    // This process plays the running instance.
    SingleInstanceChannel running(Path(QStringLiteral("runtime")));
    ASSERT_EQ(running.Start(QStringList()), SingleInstanceChannel::Outcome::Primary);
    const QString photo = Photo(QStringLiteral("handed.jpg"));

    ProgramRun run = Start(QStringList() << QStringLiteral("handed.jpg"), true);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(running.TakePending(), QStringList() << QFileInfo(photo).absoluteFilePath());

    run = Start(QStringList(), true);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(running.TakePending().isEmpty());
}

#ifdef DIDORA_SAMPLE_PHOTO
TEST_F(ProgramRunTest, FactoryPresetsOfTheBuildTreeRenderTheBundledSample)
{
    // As scripts/run-sample.sh does it: the build tree's own factory presets
    // (the test environment names the build share folder) on the sample photo.
    const QString shared = QFile::decodeName(qgetenv("XDG_DATA_DIRS")).section(QLatin1Char(':'), 0, 0);
    struct Case {
        const char* preset;
        const char* file;
    } cases[] = {{"factory|Buttons|Soft Pillow", "Didora/Bevel/Buttons__Soft Pillow.f1s"},
                 {"factory|BrushedMetal/|Factory Default", "Didora/BrushedMetal/Factory Default.f1s"}};
    int rendered = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset);
        if (!QFile::exists(shared + QStringLiteral("/Dodedida/Didora 7/") + QLatin1String(c.file)))
            continue;
        const QString copy = Path(QStringLiteral("photos/didora-sample.jpg"));
        QFile::remove(copy);
        ASSERT_TRUE(QFile::copy(QStringLiteral(DIDORA_SAMPLE_PHOTO), copy));
        QProcessEnvironment env = Environment();
        env.insert(QStringLiteral("XDG_DATA_DIRS"), shared);
        const ProgramRun run =
            Start(QStringList() << "-no-ui" << QStringLiteral("-s:") + QLatin1String(c.preset) << copy, false, &env);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        EXPECT_NE(fixtures::ReadBytes(copy), fixtures::ReadBytes(QStringLiteral(DIDORA_SAMPLE_PHOTO)));
        ImageIO before;
        before.Load(QStringLiteral(DIDORA_SAMPLE_PHOTO));
        ImageIO after;
        after.Load(copy);
        EXPECT_GT(testing::MaxSampleDifference(*after.image, *before.image), 40);
        EXPECT_EQ(testing::XmpPropertyOf(copy, NS_XAP, "CreatorTool"), QStringLiteral("Dodedida Didora 7"));
        EXPECT_EQ(testing::XmpPropertyOf(copy, NS_TIFF, "Orientation"), QStringLiteral("1"));
        ExpectPhotos(QStringList() << "didora-sample.jpg");
        ++rendered;
    }
    if (rendered == 0)
        GTEST_SKIP() << "no factory preset of the cases is in " << shared.toStdString() << " (data not built)";
}
#endif

TEST_F(ProgramRunTest, StartsThatCannotGoAheadSaySoAndFail)
{
    struct Case {
        const char* name;
        QStringList arguments;
        const char* says;
    } cases[] = {
        {"effect dialog", {}, "effect dialog"},
        // The server is built in, but no plug-in created the queues it joins.
        {"render server without a plug-in", {"-server:12345", "-clientpid:1"}, "Cannot open NamedMutex"},
        {"render server with a bad channel", {"-server:channel", "-clientpid:1"}, "Invalid channel name"},
        // With the window as without it (the same text and status).
        {"a photo that does not exist", {"/nonexistent/a.jpg"}, "'/nonexistent/a.jpg' does not exist."},
        {"a web address", {"http://example.com/a.jpg"}, "'http://example.com/a.jpg' does not exist."},
        {"a file address", {"file:///tmp/a.jpg"}, "'file:///tmp/a.jpg' does not exist."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run = Start(c.arguments, true);
        ASSERT_TRUE(run.finished);
        EXPECT_NE(run.exitCode, 0);
        EXPECT_TRUE(run.errors.contains(QLatin1String(c.says))) << run.errors.toStdString();
        if (c.arguments.size() == 1 && !c.arguments[0].startsWith(QLatin1Char('-'))) {
            const ProgramRun withoutWindow = Start(QStringList() << "-no-ui"
                                                                 << "-s:factory|Test|Plain Steel" << c.arguments);
            ASSERT_TRUE(withoutWindow.finished);
            EXPECT_EQ(run.exitCode, withoutWindow.exitCode);
            EXPECT_TRUE(withoutWindow.errors.contains(QLatin1String(c.says))) << withoutWindow.errors.toStdString();
        }
    }
}

} // namespace
} // namespace didora
