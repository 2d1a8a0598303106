#pragma once
// Where the upload dialog keeps the user's Flickr token and token secret from
// one run of the program to the next: the desktop keyring, and nowhere else.
//
// The token and its secret are secrets: nothing here logs them or writes them
// to a file. Where no keyring can be reached, or the keyring refuses access,
// nothing is stored: the token lives in the dialog for the session, and the
// user authorizes again next time.
//
// Earlier versions kept the token in a file of its own on systems without a
// keyring. Such a file is never read; the store removes it whenever it is
// used.
//
// Threads: UI thread. The keyring calls wait in a nested event loop.

#include <QString>

#include <memory>

namespace didora {

/// The user's token and token secret.
struct FlickrCredentials {
    QString token;
    QString tokenSecret;

    bool IsEmpty() const { return token.isEmpty(); }
};

class FlickrCredentialStore {
public:
    virtual ~FlickrCredentialStore() = default;

    /// The stored credentials; empty when none are stored or they cannot be
    /// read.
    virtual FlickrCredentials Load() = 0;
    /// Stores the credentials in place of any earlier ones; false when they
    /// could not be stored (they are then kept nowhere).
    virtual bool Save(const FlickrCredentials& credentials) = 0;
    /// Forgets the stored credentials.
    virtual void Remove() = 0;

    /// The product's store: the desktop keyring.
    static std::shared_ptr<FlickrCredentialStore> ForProduct();
};

/// Credentials in the desktop keyring (one entry of the product's service).
class KeyringCredentialStore : public FlickrCredentialStore {
public:
    /// `earlierFile`: where an earlier version may have left the token in a
    /// file; it is removed by every Load, Save and Remove (empty: none).
    KeyringCredentialStore(const QString& service, const QString& earlierFile);

    /// "<user config folder>/<maker>/<product folder> Flickr.conf", the file
    /// earlier versions wrote where there was no keyring.
    static QString EarlierTokenFile();

    FlickrCredentials Load() override;
    bool Save(const FlickrCredentials& credentials) override;
    void Remove() override;

private:
    void RemoveEarlierFile() const;

    QString m_service;
    QString m_earlierFile;
};

} // namespace didora
