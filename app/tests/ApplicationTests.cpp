// The application object, the program's entry and its start-up failures.

#include "app/ApplicationMain.h"
#include "app/StandaloneHostApplicationInitException.h"
#include "app/tests/AppTestSupport.h"
#include "effects/framework/UserWarning.h"
#include "effects/framework/appcore/BaseGraphicsApplication.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTextStream>

#include <new>
#include <stdexcept>

namespace didora {
namespace {

using testing::BoxRecorder;
using testing::TempFolderTest;

// Tests here cover the live application object, its style sheet lookup, credentials read from
// settings, the guard around start-up and the finished program. Several of them reach the
// application object through App(), which gives null unless the process already runs a
// BaseGraphicsApplication, so the test runner has to create one first. Qt search paths, the
// settings path and the message box answerer belong to the whole process; tests that replace them
// set them again afterwards so that later tests are not affected. The last test starts the
// executable as a separate process with an environment of its own.
BaseGraphicsApplication* App()
{
    return qobject_cast<BaseGraphicsApplication*>(QCoreApplication::instance());
}

TEST(BaseGraphicsApplicationTest, IdentityTowardsQt)
{
    // A fatal check, because the lines below dereference the pointer and a null would crash the
    // whole run instead of failing one test.
    ASSERT_TRUE(App());
    EXPECT_EQ(QCoreApplication::organizationName(), QStringLiteral("Dodedida"));
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Didora 7"));
    EXPECT_EQ(QCoreApplication::organizationDomain(), BaseGraphicsApplication::OrganizationDomain());
    EXPECT_FALSE(BaseGraphicsApplication::OrganizationDomain().isEmpty());
    // Comparing the whole integer makes the test fail when any single flag is added or dropped.
    EXPECT_EQ(static_cast<int>(App()->MainWindowFlags()), 0xA009000);
    EXPECT_EQ(App()->SupportedSuffixes(),
              (QStringList() << "jpg" << "jpeg" << "tif" << "tiff"));
    EXPECT_FALSE(App()->CreateMainWindow(nullptr, false));
}

TEST(BaseGraphicsApplicationTest, SearchPathsNameTheProductFolders)
{
    const QString shared = BaseGraphicsApplication::CommonAppDataFolder() + QStringLiteral("/Dodedida/Didora 7");
    EXPECT_EQ(QDir::searchPaths(QStringLiteral("AppData")), QStringList() << shared);
    const QStringList user = QDir::searchPaths(QStringLiteral("UserData"));
    // The size is checked fatally since the two index accesses below need both entries. For the
    // first folder just the ending is fixed, while the second must match in full.
    ASSERT_EQ(user.size(), 2);
    EXPECT_TRUE(user[0].endsWith(QStringLiteral("/Dodedida/Didora 7")));
    EXPECT_EQ(user[1], UserAppDataFolder() + QStringLiteral("/Dodedida/Didora 7"));
    // The tests run with XDG_DATA_DIRS naming the build tree.
    EXPECT_EQ(BaseGraphicsApplication::CommonAppDataFolder(),
              QDir::cleanPath(QString::fromLocal8Bit(qgetenv("XDG_DATA_DIRS")).split(':').first()));
}

// Points the AppData search path at an empty temporary folder, so that each test decides whether
// styles/gray.txt exists there. The search path and the style sheet are shared by the whole
// process, which is why TearDown resets both.
class StyleSheetTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        // Must be read before the next line replaces it; otherwise TearDown would restore the
        // temporary folder, which is deleted along with the fixture.
        m_saved = QDir::searchPaths(QStringLiteral("AppData"));
        QDir::setSearchPaths(QStringLiteral("AppData"), QStringList() << m_dir.path());
    }
    void TearDown() override
    {
        QDir::setSearchPaths(QStringLiteral("AppData"), m_saved);
        // Runs once the old search path is back, so that the style is loaded from the usual place
        // again and the next test does not inherit the last one written here.
        App()->initApplicationStyle();
    }
    void WriteStyle(const QByteArray& text)
    {
        // QFile does not create missing folders, so styles has to exist before the file is opened.
        // mkpath also succeeds when the folder is already there, which allows several calls in one
        // test.
        QDir(m_dir.path()).mkpath(QStringLiteral("styles"));
        QFile f(Path(QStringLiteral("styles/gray.txt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The file is flushed and closed when f goes out of scope, hence before the caller loads
        // the style again.
        f.write(text);
    }
    QStringList m_saved;
};

TEST_F(StyleSheetTest, SharedFileWinsOverTheCompiledOne)
{
    // No file has been written yet, so this loads the compiled style, which is kept as the
    // reference for the last step.
    App()->initApplicationStyle();
    const QString compiled = App()->styleSheet();
    EXPECT_TRUE(compiled.contains(QStringLiteral("#4778b2"))) << "the compiled gray style";

    // The bytes c3 a9 are the UTF-8 form of the single character U+00E9. Reading the file as
    // Latin-1 would give two characters there and fail the comparison.
    WriteStyle("QWidget { color: #123456; } /* \xc3\xa9 */");
    App()->initApplicationStyle();
    EXPECT_EQ(App()->styleSheet(), QStringLiteral("QWidget { color: #123456; } /* \u00e9 */"));

    // A second, different text shows that the file is read again on each call and not remembered
    // from the first.
    WriteStyle("QWidget { color: #654321; }");
    App()->initApplicationStyle();
    EXPECT_EQ(App()->styleSheet(), QStringLiteral("QWidget { color: #654321; }"));

    // With the file gone, the next call must return to the compiled text and not keep the last one
    // loaded.
    QFile::remove(Path(QStringLiteral("styles/gray.txt")));
    App()->initApplicationStyle();
    EXPECT_EQ(App()->styleSheet(), compiled);
}

TEST(BaseGraphicsApplicationTest, IdentityTexts)
{
    const QString copyright = BaseGraphicsApplication::CopyrightText();
    EXPECT_TRUE(copyright.contains(QChar(0x00A9)));
    EXPECT_FALSE(copyright.contains(QStringLiteral("(c)")));
    EXPECT_TRUE(copyright.contains(QStringLiteral("Didora")));
    EXPECT_TRUE(copyright.contains(QStringLiteral("Dodedida")));
    // A remaining %1 would mean that an argument of the text was never filled in.
    EXPECT_FALSE(copyright.contains(QStringLiteral("%1")));
    EXPECT_FALSE(copyright.contains(QStringLiteral(".."))); // a sentence ends once
    EXPECT_TRUE(BaseGraphicsApplication::HelpUrl().startsWith(QStringLiteral("https://")));
    BaseGraphicsApplication::WindowIcon(); // no images compiled in: an icon without pixmaps, no fault
}

// The framework draws no window: the application object shows its warnings.
TEST(BaseGraphicsApplicationTest, ShowsTheFrameworksWarningsAsBoxes)
{
    ASSERT_TRUE(App());
    BoxRecorder recorder;
    ReportUserWarning({QStringLiteral("Didora"), QStringLiteral("Unable to access user folder '/x'.")});
    // Fatal, because front() on an empty vector is undefined.
    ASSERT_EQ(recorder.boxes.size(), 1u);
    const MessageBoxRequest& box = recorder.boxes.front();
    EXPECT_EQ(box.title, QStringLiteral("Didora"));
    EXPECT_EQ(box.text, QStringLiteral("Unable to access user folder '/x'."));
    EXPECT_EQ(box.icon, QMessageBox::Warning);
    EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(box.defaultButton, QMessageBox::NoButton);
}

class FlickrCredentialsTest : public TempFolderTest {};

TEST_F(FlickrCredentialsTest, CredentialsComeFromTheSystemSettingsOnly)
{
    // System-wide settings are now looked up in the temporary folder, so the machine's own ones
    // neither influence the test nor get changed. This has to come before the first QSettings
    // object, since setPath does not affect objects that already exist.
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, m_dir.path());
    EXPECT_TRUE(BaseGraphicsApplication::FlickrApiKey().isEmpty());
    EXPECT_TRUE(BaseGraphicsApplication::FlickrSharedSecret().isEmpty());
    EXPECT_TRUE(BaseGraphicsApplication::FlickrGroupId().isEmpty());

    // The second row spoils each value in its own way: the key contains capitals, the secret has
    // 15 characters where the valid one has 16, and the group has a space and lacks the form of
    // 12345@N00. Each must read as empty although it is stored.
    struct Case {
        const char* key;
        const char* secret;
        const char* group;
        bool valid;
    } cases[] = {
        {"0123456789abcdef0123456789abcdef", "0123456789abcdef", "12345@N00", true},
        {"0123456789ABCDEF0123456789abcdef", "0123456789abcde", "a b", false},
    };
    for (const Case& c : cases) {
        {
            // The inner block ends this object's life before the getters run, and its destructor
            // writes pending values to the file.
            QSettings settings(QSettings::NativeFormat, QSettings::SystemScope, QStringLiteral("Dodedida"),
                               QStringLiteral("Didora 7"));
            settings.setValue(QStringLiteral("Flickr/ApiKey"), QString::fromUtf8(c.key));
            settings.setValue(QStringLiteral("Flickr/SharedSecret"), QString::fromUtf8(c.secret));
            settings.setValue(QStringLiteral("Flickr/GroupId"), QString::fromUtf8(c.group));
        }
        EXPECT_EQ(BaseGraphicsApplication::FlickrApiKey(), c.valid ? QString::fromUtf8(c.key) : QString());
        EXPECT_EQ(BaseGraphicsApplication::FlickrSharedSecret(), c.valid ? QString::fromUtf8(c.secret) : QString());
        EXPECT_EQ(BaseGraphicsApplication::FlickrGroupId(), c.valid ? QString::fromUtf8(c.group) : QString());
    }
    // The temporary folder is about to vanish, so the path must not stay on it. QSettings offers
    // no way to ask for the former path, which is why it is taken from the environment.
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope,
                       QString::fromLocal8Bit(qgetenv("XDG_CONFIG_DIRS")));
}

TEST(StartupGuardTest, EachEscapingExceptionShowsOneBoxAndGivesMinusOne)
{
    // An empty text means that no box may appear and the body's own result, here 7, comes through.
    // std::range_error derives from std::runtime_error and so shares its message, whereas
    // std::bad_alloc does not and has its own. A logic error and a thrown int, which is no
    // std::exception at all, both end in the general start-up message.
    struct Case {
        const char* name;
        std::function<int()> body;
        int result;
        QString text;
    } cases[] = {
        {"normal", [] { return 7; }, 7, QString()},
        {"init", []() -> int { throw StandaloneHostApplicationInitException(QStringLiteral("No way to start.")); },
         -1, QStringLiteral("No way to start.")},
        {"runtime", []() -> int { throw std::runtime_error("x"); }, -1,
         QStringLiteral("A general error occurred at runtime. Please try again.")},
        {"range (a runtime error)", []() -> int { throw std::range_error("x"); }, -1,
         QStringLiteral("A general error occurred at runtime. Please try again.")},
        {"memory", []() -> int { throw std::bad_alloc(); }, -1,
         QStringLiteral("Application ran out of memory. Please reduce the size of your image or install more "
                        "memory. If you are using a 32-bit OS, upgrade to a 64-bit OS.")},
        {"logic", []() -> int { throw std::logic_error("x"); }, -1,
         QStringLiteral("A general error occurred while starting the application.  Reinstalling may fix the "
                        "problem.")},
        {"int", []() -> int { throw 5; }, -1,
         QStringLiteral("A general error occurred while starting the application.  Reinstalling may fix the "
                        "problem.")},
    };
    for (const Case& c : cases) {
        // A recorder for each row starts with an empty list and hands the answerer back at the end
        // of the row, so boxes of one case cannot be counted in the next.
        BoxRecorder recorder;
        EXPECT_EQ(RunWithStartupGuard(c.body), c.result) << c.name;
        if (c.text.isEmpty()) {
            EXPECT_TRUE(recorder.boxes.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(recorder.boxes.size(), 1u) << c.name;
        EXPECT_EQ(recorder.boxes[0].title, QStringLiteral("Dodedida")) << c.name;
        EXPECT_EQ(recorder.boxes[0].text, c.text) << c.name;
        EXPECT_EQ(recorder.boxes[0].buttons, QMessageBox::Ok);
    }
}

TEST(ProgramTest, WithoutAWindowTheProgramReportsOnStderrAndEnds)
{
    struct Case {
        const char* name;
        QStringList arguments;
        bool withDisplay;
    } cases[] = {
        {"-no-ui", QStringList() << "-no-ui", false},
        {"no display", QStringList(), false},
        {"-no-ui with a display named", QStringList() << "-no-ui", true},
    };
    for (const Case& c : cases) {
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // An inherited QT_QPA_PLATFORM such as offscreen would let the program start without a
        // display, and WAYLAND_DISPLAY could lead it to a real one. Both must go, or the rows
        // would test the developer's desktop session.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        if (c.withDisplay)
            env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":97")); // nothing listens there
        else
            env.remove(QStringLiteral("DISPLAY"));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(DIDORA_EXECUTABLE), c.arguments);
        // Waiting fails after 60 seconds, which catches a program stuck in a dialog, and also when
        // the executable could not be started. On the early return the QProcess destructor kills a
        // child that still runs.
        ASSERT_TRUE(program.waitForFinished(60000)) << c.name << ": the program must not wait for anyone";
        // The exit code has a meaning only after a normal exit, so a crash has to be ruled out
        // separately from the nonzero code.
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << c.name;
        EXPECT_NE(program.exitCode(), 0) << c.name;
        const QString err = QString::fromUtf8(program.readAllStandardError());
        EXPECT_TRUE(err.contains(QStringLiteral("Didora"))) << c.name << ": " << err.toStdString();
    }
}

} // namespace
} // namespace didora
