// The user's settings files checked before the program's first settings
// object: what cannot be read as settings (a FIFO would block every read, a
// huge file is parsed again by every settings object) is moved aside whole
// and named, and the program starts from its defaults.

#include "effects/framework/SettingsFileCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace didora {
namespace {

/// The user's settings folder in a temporary folder for the scope of a test
/// (for the check, which looks where Qt would, and for settings objects,
/// whose folder Qt keeps once it has looked).
class ScopedConfigHome {
public:
    ScopedConfigHome()
        : m_had(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")), m_old(qgetenv("XDG_CONFIG_HOME")),
          m_oldFolder(UserSettingsFolder())
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path()));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
        QDir().mkpath(Maker());
    }
    ~ScopedConfigHome()
    {
        if (m_had)
            qputenv("XDG_CONFIG_HOME", m_old);
        else
            qunsetenv("XDG_CONFIG_HOME");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_oldFolder);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_oldFolder);
    }
    QString Maker() const { return m_dir.path() + QStringLiteral("/Dodedida"); }
    QString Product() const { return Maker() + QStringLiteral("/Didora 7.conf"); }
    QString MakerFile() const { return m_dir.path() + QStringLiteral("/Dodedida.conf"); }

private:
    QTemporaryDir m_dir;
    bool m_had;
    QByteArray m_old;
    QString m_oldFolder;
};

bool Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

bool IsFifo(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

TEST(SettingsFileCheck, UnusableFilesAreMovedAsideWholeAndNamed)
{
    const QByteArray settings = "[FilterDialog]\nAnalyticsEnabled=false\n";
    const QByteArray huge = QByteArray(kMaxSettingsFileSize + 1, '\n');
    struct Case {
        const char* what;
        std::function<bool(const ScopedConfigHome&)> make;
        const char* says;                                    ///< empty: nothing is said or moved
        std::function<bool(const QString& aside)> keptAside; ///< the moved file is the one that was there
    } cases[] = {
        {"a settings file of the program's size",
         [&](const ScopedConfigHome& h) { return Write(h.Product(), settings); }, "", nullptr},
        {"a file of the largest size taken",
         [&](const ScopedConfigHome& h) { return Write(h.Product(), QByteArray(kMaxSettingsFileSize, '\n')); }, "",
         nullptr},
        {"no settings file yet", [](const ScopedConfigHome&) { return true; }, "", nullptr},
        {"a link that leads nowhere",
         [](const ScopedConfigHome& h) {
             return ::symlink("/nonexistent/x.conf", QFile::encodeName(h.Product()).constData()) == 0;
         },
         "", nullptr},
        {"a FIFO",
         [](const ScopedConfigHome& h) { return ::mkfifo(QFile::encodeName(h.Product()).constData(), 0600) == 0; },
         "is not a regular file", [](const QString& aside) { return IsFifo(aside); }},
        {"a folder", [](const ScopedConfigHome& h) { return QDir().mkpath(h.Product()); }, "is not a regular file",
         [](const QString& aside) { return QFileInfo(aside).isDir(); }},
        {"a link to a device",
         [](const ScopedConfigHome& h) {
             return ::symlink("/dev/zero", QFile::encodeName(h.Product()).constData()) == 0;
         },
         "is not a regular file", [](const QString& aside) { return QFileInfo(aside).symLinkTarget() == "/dev/zero"; }},
        {"a file far larger than the program writes",
         [&](const ScopedConfigHome& h) { return Write(h.Product(), huge); }, "far larger than any the program writes",
         [&](const QString& aside) { return QFileInfo(aside).size() == huge.size(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedConfigHome home;
        ASSERT_TRUE(c.make(home));
        const QStringList said = SetAsideUnusableSettingsFiles();
        const QString aside = home.Product() + QStringLiteral(".set-aside");
        if (!*c.says) {
            EXPECT_TRUE(said.isEmpty()) << said.join('\n').toStdString();
            EXPECT_FALSE(QFileInfo::exists(aside));
            continue;
        }
        ASSERT_EQ(said.size(), 1);
        EXPECT_TRUE(said[0].contains(QLatin1String(c.says))) << said[0].toStdString();
        EXPECT_TRUE(said[0].contains(home.Product())) << said[0].toStdString();
        EXPECT_TRUE(said[0].contains(aside)) << said[0].toStdString();
        EXPECT_TRUE(c.keptAside(aside));
        // The program now finds no file, reads its defaults and may write a
        // new one (the settings object would have blocked on the FIFO).
        EXPECT_FALSE(QFileInfo(home.Product()).exists() || QFileInfo(home.Product()).isSymLink());
        QSettings store(QStringLiteral("Dodedida"), QStringLiteral("Didora 7"));
        EXPECT_TRUE(store.allKeys().isEmpty());
        store.setValue(QStringLiteral("FilterDialog/AnalyticsEnabled"), false);
        store.sync();
        EXPECT_EQ(store.status(), QSettings::NoError);
        EXPECT_TRUE(QFileInfo(home.Product()).isFile());
    }
}

TEST(SettingsFileCheck, TheMakersFileAndTakenNames)
{
    // The maker's file, which Qt reads beside the product's, is checked too;
    // an earlier file set aside keeps its name.
    ScopedConfigHome home;
    ASSERT_EQ(::mkfifo(QFile::encodeName(home.MakerFile()).constData(), 0600), 0);
    ASSERT_TRUE(Write(home.MakerFile() + QStringLiteral(".set-aside"), "earlier"));
    const QStringList said = SetAsideUnusableSettingsFiles();
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].contains(home.MakerFile() + QStringLiteral(".set-aside-2"))) << said[0].toStdString();
    EXPECT_TRUE(IsFifo(home.MakerFile() + QStringLiteral(".set-aside-2")));
    EXPECT_EQ(Read(home.MakerFile() + QStringLiteral(".set-aside")), QByteArray("earlier"));
}

TEST(SettingsFileCheck, AFileThatCannotBeMovedLeavesTheRunWithPrivateSettings)
{
    ScopedConfigHome home;
    ASSERT_EQ(::mkfifo(QFile::encodeName(home.Product()).constData(), 0600), 0);
    // Every name it could be moved to is taken.
    ASSERT_TRUE(Write(home.Product() + QStringLiteral(".set-aside"), "x"));
    for (int n = 2; n < 1000; ++n)
        ASSERT_TRUE(Write(home.Product() + QStringLiteral(".set-aside-%1").arg(n), "x"));
    const QStringList said = SetAsideUnusableSettingsFiles();
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].contains(QLatin1String("cannot be moved aside"))) << said[0].toStdString();
    EXPECT_TRUE(IsFifo(home.Product()));
    // Settings of this run go elsewhere: nothing opens the FIFO.
    QSettings store(QStringLiteral("Dodedida"), QStringLiteral("Didora 7"));
    EXPECT_NE(store.fileName(), home.Product());
    store.setValue(QStringLiteral("k"), 1);
    store.sync();
    EXPECT_EQ(store.value(QStringLiteral("k")).toInt(), 1);
    EXPECT_TRUE(IsFifo(home.Product()));
}

} // namespace
} // namespace didora
