#pragma once
// The single-instance hand-off of the standalone application with a window:
// a later start passes its files to the running instance and quits.
//
// The channel is a local socket in a folder only the user can enter (the
// user's runtime folder, else a private folder of the user's own in the
// temporary folder, mode 0700, owner checked), so other users can neither
// send files nor pose as the running instance; both sides also check the
// peer's user id. A socket left behind by a crashed instance is recognised
// (nobody answers) and replaced, so a stale channel never makes later starts
// quit. A file lock around the check-and-listen step keeps two instances
// starting together from both becoming the running one.
//
// Message: a 32-bit big-endian byte count (at most kMaxMessageBytes), then a
// string list in Qt's data-stream form (32-bit count, then per string a
// 32-bit byte length and UTF-16 big-endian code units). The running instance
// answers one byte once it has taken the list. Everything read is checked
// against the bytes actually received; a message that is too long or
// malformed is dropped with its connection.
//
// Threads: UI thread. Received paths wait in a list until TakePending.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

namespace didora {

class SingleInstanceChannel : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        /// This process is the running instance and listens for later ones.
        Primary,
        /// Another instance took the files: this process should quit.
        HandedOver,
        /// No channel could be used: this process runs by itself.
        Alone
    };

    /// A channel in `folder` (see DefaultFolder).
    explicit SingleInstanceChannel(const QString& folder, QObject* parent = nullptr);
    ~SingleInstanceChannel() override;

    /// Hands `paths` to a running instance, or becomes the running instance.
    /// Waits at most `timeoutMs` for a running instance to take the paths;
    /// one that does not answer in time is left alone and this process runs
    /// by itself.
    Outcome Start(const QStringList& paths, int timeoutMs = 5000);

    /// The paths received since the last call, in arrival order.
    QStringList TakePending();

    /// The socket's path.
    QString SocketPath() const { return m_socketPath; }

    /// "$XDG_RUNTIME_DIR" when it is a private folder of this user, else
    /// "<temporary folder>/didora7-<uid>", created private when missing. Empty
    /// when neither is private to this user.
    static QString DefaultFolder();
    /// True when `folder` is a real folder (not a link) owned by this user that
    /// no one else can enter or list.
    static bool IsPrivateFolder(const QString& folder);

    /// Serialises a list as a message (count prefix included); empty when it
    /// would be longer than kMaxMessageBytes.
    static QByteArray EncodeMessage(const QStringList& paths);
    /// Reads a message body (without the count prefix); false when it is
    /// malformed or holds more than kMaxPaths strings.
    static bool DecodeMessage(const QByteArray& body, QStringList& paths);

    static constexpr qint64 kMaxMessageBytes = 1048576;
    static constexpr int kMaxPaths = 100000;
    /// Longest time a sender may take to deliver its message.
    static constexpr int kReceiveTimeoutMs = 5000;

private slots:
    void OnNewConnection();

private:
    /// True when the peer of the connected socket runs as this user.
    static bool PeerIsSameUser(qintptr descriptor);
    Outcome SendTo(QLocalSocket& socket, const QStringList& paths, int timeoutMs);
    void Receive(QLocalSocket* socket);

    QString m_folder;
    QString m_socketPath;
    QLocalServer* m_server = nullptr;
    QStringList m_pending;
};

} // namespace didora
