/*
 * Keeps the Flickr token and its secret as one JSON text in a single keyring entry. Load, Save and
 * Remove each delete the earlier token file first, then build a keyring job and pass it to RunJob,
 * which turns the asynchronous job into a blocking call by means of a nested event loop. A caller
 * therefore gets its answer directly, but timers and other events can run before the call returns.
 */
#include "ui/mainwindow/flickr/FlickrCredentialStore.h"

#include "effects/framework/parameters/ProductIdentity.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTimer>

#include <qt5keychain/keychain.h>

namespace didora {

namespace {

const QString kTokenKey = QStringLiteral("token");
const QString kSecretKey = QStringLiteral("tokenSecret");
const QString kKeyringEntry = QStringLiteral("Flickr");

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
    // The job lives on the caller's stack, so it must not delete itself when it has finished.
    job.setAutoDelete(false);
    job.start();
    // A job may finish within start(); quit() would then have come before exec(), and the loop
    // would wait until the timer ends it. User input is held back meanwhile, so no click can start
    // a second action.
    if (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // A job still unanswered after 120000 ms, two minutes, counts as an error and not as an empty
    // entry.
    return done ? job.error() : QKeychain::OtherError;
}

} // namespace

std::shared_ptr<FlickrCredentialStore> FlickrCredentialStore::ForProduct()
{
    return std::make_shared<KeyringCredentialStore>(ProductIdentity::MakerName() + QLatin1Char(' ') +
                                                        ProductIdentity::ProductFolderName(),
                                                    KeyringCredentialStore::EarlierTokenFile());
}

KeyringCredentialStore::KeyringCredentialStore(const QString& service, const QString& earlierFile)
    : m_service(service), m_earlierFile(earlierFile)
{
}

QString KeyringCredentialStore::EarlierTokenFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') +
           ProductIdentity::MakerName() + QLatin1Char('/') + ProductIdentity::ProductFolderName() +
           QStringLiteral(" Flickr.conf");
}

void KeyringCredentialStore::RemoveEarlierFile() const
{
    // A token in the clear is not kept, whatever the keyring answers. A link
    // in the file's place goes, not what it points to.
    if (!m_earlierFile.isEmpty())
        QFile::remove(m_earlierFile);
}

FlickrCredentials KeyringCredentialStore::Load()
{
    RemoveEarlierFile();
    QKeychain::ReadPasswordJob job(m_service);
    job.setKey(kKeyringEntry);
    if (RunJob(job) != QKeychain::NoError)
        return FlickrCredentials();
    // Text that is not a JSON object gives an empty object here, and so empty credentials.
    const QJsonObject entry = QJsonDocument::fromJson(job.textData().toUtf8()).object();
    FlickrCredentials credentials;
    credentials.token = entry.value(kTokenKey).toString();
    credentials.tokenSecret = entry.value(kSecretKey).toString();
    // A secret is of no use without its token, so the two are never returned with only the secret
    // filled.
    if (credentials.token.isEmpty())
        credentials.tokenSecret.clear();
    return credentials;
}

bool KeyringCredentialStore::Save(const FlickrCredentials& credentials)
{
    RemoveEarlierFile();
    QJsonObject entry;
    entry.insert(kTokenKey, credentials.token);
    entry.insert(kSecretKey, credentials.tokenSecret);
    QKeychain::WritePasswordJob job(m_service);
    job.setKey(kKeyringEntry);
    // Both values go in as one text, so the keyring cannot end up with the token of one sign-in
    // and the secret of another.
    job.setTextData(QString::fromUtf8(QJsonDocument(entry).toJson(QJsonDocument::Compact)));
    return RunJob(job) == QKeychain::NoError;
}

void KeyringCredentialStore::Remove()
{
    RemoveEarlierFile();
    QKeychain::DeletePasswordJob job(m_service);
    job.setKey(kKeyringEntry);
    // Waits for the deletion, so a Load that follows comes after it; the result is not reported.
    RunJob(job);
}

} // namespace didora
