#include "ui/mainwindow/flickr/FlickrCredentialStore.h"

#include "effects/framework/parameters/ProductIdentity.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

#include <qt5keychain/keychain.h>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace didora {

namespace {

const QString kGroup = QStringLiteral("Flickr");
const QString kTokenKey = QStringLiteral("token");
const QString kSecretKey = QStringLiteral("tokenSecret");
const QString kKeyringEntry = QStringLiteral("Flickr");

/// Makes the file if it is missing, readable and writable by its owner only,
/// and sets an existing one to that mode. False for a link or a file that
/// cannot be made private.
bool MakePrivateFile(const QString& path)
{
    const QFileInfo info(path);
    if (info.isSymLink())
        return false;
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    return errno == EEXIST && ::chmod(name.constData(), 0600) == 0;
}

/// Runs a keyring job to its end (it may ask the user to unlock the keyring)
/// and answers its error.
QKeychain::Error RunJob(QKeychain::Job& job)
{
    bool done = false;
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&done, &loop] {
        done = true;
        loop.quit();
    });
    // A keyring service that never answers must not hang the dialog.
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    job.setAutoDelete(false);
    job.start();
    if (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return done ? job.error() : QKeychain::OtherError;
}

/// Whether an error means that no keyring can be reached (rather than that
/// the keyring refused, which is the user's decision).
bool NoKeyring(QKeychain::Error error)
{
    return error != QKeychain::NoError && error != QKeychain::EntryNotFound && error != QKeychain::AccessDeniedByUser &&
           error != QKeychain::AccessDenied;
}

} // namespace

std::shared_ptr<FlickrCredentialStore> FlickrCredentialStore::ForProduct()
{
    return std::make_shared<KeyringCredentialStore>(
        ProductIdentity::MakerName() + QLatin1Char(' ') + ProductIdentity::ProductFolderName(),
        std::make_shared<FileCredentialStore>(FileCredentialStore::DefaultPath()));
}

FileCredentialStore::FileCredentialStore(const QString& path) : m_path(path)
{
}

QString FileCredentialStore::DefaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') +
           ProductIdentity::MakerName() + QLatin1Char('/') + ProductIdentity::ProductFolderName() +
           QStringLiteral(" Flickr.conf");
}

FlickrCredentials FileCredentialStore::Load()
{
    const QFileInfo info(m_path);
    if (!info.exists() || info.isSymLink() || !MakePrivateFile(m_path))
        return FlickrCredentials();
    QSettings settings(m_path, QSettings::IniFormat);
    settings.beginGroup(kGroup);
    FlickrCredentials credentials;
    credentials.token = settings.value(kTokenKey).toString();
    credentials.tokenSecret = settings.value(kSecretKey).toString();
    if (credentials.token.isEmpty())
        credentials.tokenSecret.clear();
    return credentials;
}

bool FileCredentialStore::Save(const FlickrCredentials& credentials)
{
    if (!MakePrivateFile(m_path))
        return false;
    {
        // The file exists with mode 0600, so the settings' atomic rewrite
        // keeps that mode.
        QSettings settings(m_path, QSettings::IniFormat);
        settings.beginGroup(kGroup);
        settings.setValue(kTokenKey, credentials.token);
        settings.setValue(kSecretKey, credentials.tokenSecret);
        settings.endGroup();
        settings.sync();
        if (settings.status() != QSettings::NoError)
            return false;
    }
    return MakePrivateFile(m_path);
}

void FileCredentialStore::Remove()
{
    if (QFileInfo(m_path).isSymLink())
        return;
    QFile::remove(m_path);
}

KeyringCredentialStore::KeyringCredentialStore(const QString& service, std::shared_ptr<FileCredentialStore> fallback)
    : m_service(service), m_fallback(std::move(fallback))
{
}

FlickrCredentials KeyringCredentialStore::Load()
{
    QKeychain::ReadPasswordJob job(m_service);
    job.setKey(kKeyringEntry);
    const QKeychain::Error error = RunJob(job);
    if (error == QKeychain::NoError) {
        const QJsonObject entry = QJsonDocument::fromJson(job.textData().toUtf8()).object();
        FlickrCredentials credentials;
        credentials.token = entry.value(kTokenKey).toString();
        credentials.tokenSecret = entry.value(kSecretKey).toString();
        if (!credentials.IsEmpty())
            return credentials;
    }
    if (error == QKeychain::AccessDeniedByUser || error == QKeychain::AccessDenied)
        return FlickrCredentials();
    // Stored while no keyring could be reached.
    return m_fallback ? m_fallback->Load() : FlickrCredentials();
}

bool KeyringCredentialStore::Save(const FlickrCredentials& credentials)
{
    QJsonObject entry;
    entry.insert(kTokenKey, credentials.token);
    entry.insert(kSecretKey, credentials.tokenSecret);
    QKeychain::WritePasswordJob job(m_service);
    job.setKey(kKeyringEntry);
    job.setTextData(QString::fromUtf8(QJsonDocument(entry).toJson(QJsonDocument::Compact)));
    const QKeychain::Error error = RunJob(job);
    if (error == QKeychain::NoError) {
        // No copy stays in the file once the keyring holds the credentials.
        if (m_fallback)
            m_fallback->Remove();
        return true;
    }
    if (NoKeyring(error) && m_fallback)
        return m_fallback->Save(credentials);
    return false;
}

void KeyringCredentialStore::Remove()
{
    QKeychain::DeletePasswordJob job(m_service);
    job.setKey(kKeyringEntry);
    RunJob(job);
    if (m_fallback)
        m_fallback->Remove();
}

} // namespace didora
