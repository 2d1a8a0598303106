#pragma once
// Where the upload dialog keeps the user's Flickr token and token secret from
// one run of the program to the next: the desktop keyring, or, on a system
// without one, a settings file that only its owner can read (mode 0600).
//
// The token and its secret are secrets: nothing here logs them, and nothing
// writes them anywhere but the keyring or that one private file. A keyring
// that refuses access is respected: the token is then not stored at all (it
// lives in the dialog for the session) rather than written in the clear.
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
    /// could not be stored.
    virtual bool Save(const FlickrCredentials& credentials) = 0;
    /// Forgets the stored credentials.
    virtual void Remove() = 0;

    /// The product's store: the desktop keyring, falling back to
    /// FileCredentialStore::DefaultPath() where there is no keyring.
    static std::shared_ptr<FlickrCredentialStore> ForProduct();
};

/// Credentials in a settings file of their own (group "Flickr", keys "token"
/// and "tokenSecret"), which is created with mode 0600 and kept at 0600.
class FileCredentialStore : public FlickrCredentialStore {
public:
    explicit FileCredentialStore(const QString& path);

    /// "<user config folder>/<maker>/<product folder> Flickr.conf".
    static QString DefaultPath();

    FlickrCredentials Load() override;
    bool Save(const FlickrCredentials& credentials) override;
    void Remove() override;

    const QString& Path() const { return m_path; }

private:
    QString m_path;
};

/// Credentials in the desktop keyring (one entry of the product's service),
/// with `fallback` used where no keyring can be reached.
class KeyringCredentialStore : public FlickrCredentialStore {
public:
    KeyringCredentialStore(const QString& service, std::shared_ptr<FileCredentialStore> fallback);

    FlickrCredentials Load() override;
    bool Save(const FlickrCredentials& credentials) override;
    void Remove() override;

private:
    QString m_service;
    std::shared_ptr<FileCredentialStore> m_fallback;
};

} // namespace didora
