/*
 * Lets a newly started process hand its paths to an instance already running for the same user,
 * over a local socket in a private folder. Start takes a file lock, then either connects and sends
 * through SendTo, or becomes the primary and listens. In the primary, OnNewConnection accepts
 * senders and Receive gathers each message, queues its paths in m_pending and answers with one
 * byte; TakePending empties that queue. Whenever a step fails the starting process gets
 * Outcome::Alone. The primary needs a running event loop, since accepting and receiving hang on
 * socket signals.
 */
#include "app/SingleInstanceChannel.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace didora {

namespace {

const char kSocketName[] = "Didora 7.handoff";
const char kLockName[] = "Didora 7.handoff.lock";
constexpr char kAcknowledge = 'k';

/// Holds an exclusive lock on a file of the channel's folder while it lives.
class FolderLock {
public:
    // Polls without blocking every 10 ms, because a blocking flock could not honour the timeout.
    // Callers must ask Locked() afterwards, as a failed open or a timeout only leaves it false.
    FolderLock(const QString& path, int timeoutMs)
    {
        const QByteArray name = QFile::encodeName(path);
        // O_CLOEXEC keeps a program started meanwhile from inheriting the descriptor, which would
        // hold the lock after this object is gone.
        m_fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_fd < 0)
            return;
        QElapsedTimer clock;
        clock.start();
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || clock.elapsed() > timeoutMs) {
                ::close(m_fd);
                m_fd = -1;
                return;
            }
            QThread::msleep(10);
        }
        m_locked = true;
    }
    ~FolderLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // also releases the lock
    }
    bool Locked() const { return m_locked; }

private:
    int m_fd = -1;
    bool m_locked = false;
};

} // namespace

// An empty folder leaves the socket path empty too; Start then answers Alone, because
// IsPrivateFolder refuses an empty name.
SingleInstanceChannel::SingleInstanceChannel(const QString& folder, QObject* parent)
    : QObject(parent), m_folder(folder)
{
    if (!folder.isEmpty())
        m_socketPath = QDir(folder).filePath(QLatin1String(kSocketName));
}

SingleInstanceChannel::~SingleInstanceChannel()
{
    if (m_server)
        m_server->close(); // removes the socket file
}

// lstat judges a link itself rather than its target, so a link to a folder fails the S_ISDIR test.
// The mode may hold no bit for group or others: 0700 passes, while 0750 & 077 leaves 050 and is
// refused.
bool SingleInstanceChannel::IsPrivateFolder(const QString& folder)
{
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        return false;
    struct stat st {};
    const QByteArray name = QFile::encodeName(folder);
    return ::lstat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

// The result of mkdir is ignored because the folder usually exists from an earlier run; only the
// check that follows decides. An empty result means no private folder could be had.
QString SingleInstanceChannel::DefaultFolder()
{
    const QString runtime = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
    if (IsPrivateFolder(runtime))
        return runtime;
    const QString own = QDir::tempPath() + QStringLiteral("/didora7-%1").arg(::geteuid());
    const QByteArray name = QFile::encodeName(own);
    // mkdir never follows a link planted under this name; the check below
    // refuses anything that is not our own private folder.
    ::mkdir(name.constData(), 0700);
    return IsPrivateFolder(own) ? own : QString();
}

// The kernel supplies these credentials, not the peer's own data. Both ends ask: the sender before
// it writes its paths, the primary before it reads.
bool SingleInstanceChannel::PeerIsSameUser(qintptr descriptor)
{
    struct ucred cred {};
    socklen_t length = sizeof(cred);
    if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 ||
        length != sizeof(cred))
        return false;
    return cred.uid == ::geteuid();
}

// The message is a 4-byte big-endian body length followed by the body. The single path "/a" gives
// a body of 4 (count) + 4 (byte length) + 4 (UTF-16) = 12 bytes and a message of 16. Even an empty
// list yields 8 bytes, so an empty result can only mean that the body is too large.
QByteArray SingleInstanceChannel::EncodeMessage(const QStringList& paths)
{
    QByteArray body;
    {
        QDataStream out(&body, QIODevice::WriteOnly);
        // DecodeMessage parses this layout by hand, so the stream version must stay fixed or both
        // must change together.
        out.setVersion(QDataStream::Qt_5_15);
        out << paths;
    }
    if (body.size() > kMaxMessageBytes)
        return QByteArray();
    QByteArray message(4, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(body.size()), message.data());
    return message + body;
}

// Checks each length against the bytes left before using it, and writes `paths` only when the
// whole body was valid.
bool SingleInstanceChannel::DecodeMessage(const QByteArray& body, QStringList& paths)
{
    const auto* p = reinterpret_cast<const uchar*>(body.constData());
    const qint64 size = body.size();
    qint64 pos = 0;
    if (size < 4)
        return false;
    const quint32 count = qFromBigEndian<quint32>(p);
    pos = 4;
    // Each string takes at least its 4-byte length.
    if (count > static_cast<quint32>(kMaxPaths) || static_cast<qint64>(count) * 4 > size - pos)
        return false;
    QStringList result;
    result.reserve(static_cast<int>(count));
    for (quint32 i = 0; i < count; ++i) {
        if (pos + 4 > size)
            return false;
        const quint32 bytes = qFromBigEndian<quint32>(p + pos);
        pos += 4;
        if (bytes == 0xFFFFFFFFu) { // a null string
            result.append(QString());
            continue;
        }
        if ((bytes & 1u) != 0 || static_cast<qint64>(bytes) > size - pos)
            return false;
        QString text(static_cast<int>(bytes / 2), Qt::Uninitialized);
        for (quint32 k = 0; k < bytes / 2; ++k)
            text[static_cast<int>(k)] = QChar(qFromBigEndian<quint16>(p + pos + 2 * k));
        pos += bytes;
        result.append(text);
    }
    if (pos != size)
        return false;
    paths = result;
    return true;
}

// The lock is held until return, so of two processes starting together the second finds the first
// already listening. The waits add up: with a timeoutMs of 5000, the lock may take 5 s, the
// connection 2 s and the exchange another 5 s.
SingleInstanceChannel::Outcome SingleInstanceChannel::Start(const QStringList& paths, int timeoutMs)
{
    if (m_server || !IsPrivateFolder(m_folder))
        return Outcome::Alone;
    FolderLock lock(QDir(m_folder).filePath(QLatin1String(kLockName)), timeoutMs);
    if (!lock.Locked())
        return Outcome::Alone;

    {
        QLocalSocket socket;
        socket.connectToServer(m_socketPath);
        if (socket.waitForConnected(qMin(timeoutMs, 2000)))
            return SendTo(socket, paths, timeoutMs);
    }

    // Nobody answers: a socket file left here belongs to an instance that is
    // gone (the folder is ours alone, and the lock keeps starting instances out).
    QLocalServer::removeServer(m_socketPath);
    auto* server = new QLocalServer(this);
    // The access option takes effect only when set before listen.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_socketPath)) {
        delete server;
        return Outcome::Alone;
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstanceChannel::OnNewConnection);
    return Outcome::Primary;
}

// One clock covers both loops, so writing and waiting for the answer share timeoutMs. A connection
// alone proves little, as the system can accept it while the other instance is busy; only the
// acknowledge byte counts as a handover.
SingleInstanceChannel::Outcome SingleInstanceChannel::SendTo(QLocalSocket& socket, const QStringList& paths,
                                                             int timeoutMs)
{
    if (!PeerIsSameUser(socket.socketDescriptor()))
        return Outcome::Alone;
    const QByteArray message = EncodeMessage(paths);
    if (message.isEmpty()) {
        // Too many paths for one message: they are not handed over, and this
        // process opens them itself rather than losing them.
        return Outcome::Alone;
    }
    QElapsedTimer clock;
    clock.start();
    socket.write(message);
    while (socket.bytesToWrite() > 0) {
        const int left = timeoutMs - static_cast<int>(clock.elapsed());
        if (left <= 0 || !socket.waitForBytesWritten(left))
            return Outcome::Alone;
    }
    while (socket.bytesAvailable() < 1) {
        const int left = timeoutMs - static_cast<int>(clock.elapsed());
        if (left <= 0 || !socket.waitForReadyRead(left))
            return Outcome::Alone;
    }
    char answer = 0;
    return socket.getChar(&answer) && answer == kAcknowledge ? Outcome::HandedOver : Outcome::Alone;
}

// Takes all waiting connections, since one signal may stand for several.
void SingleInstanceChannel::OnNewConnection()
{
    while (m_server && m_server->hasPendingConnections()) {
        QLocalSocket* socket = m_server->nextPendingConnection();
        if (!socket)
            break;
        if (!PeerIsSameUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A sender that does not deliver in time is dropped.
        QPointer<QLocalSocket> guarded(socket);
        // The time runs from acceptance and covers the whole message, not each piece. The QPointer
        // turns null if the socket was deleted earlier.
        QTimer::singleShot(kReceiveTimeoutMs, this, [guarded]() {
            if (guarded && guarded->property("didoraDone").isNull()) {
                guarded->abort();
                guarded->deleteLater();
            }
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket]() { Receive(socket); });
        // Bytes that came before readyRead was connected may raise no further signal, so they are
        // read at once.
        if (socket->bytesAvailable() > 0)
            Receive(socket);
    }
}

// May run many times per connection; the partial message and the done mark live as properties on
// the socket. If the 16-byte message above comes as 3 and 13 bytes, the first call only stores its
// 3 and the second completes 4 + 12.
void SingleInstanceChannel::Receive(QLocalSocket* socket)
{
    if (!socket->property("didoraDone").isNull())
        return;
    QByteArray buffer = socket->property("didoraBuffer").toByteArray();
    const qint64 room = 4 + kMaxMessageBytes - buffer.size();
    // Reads one byte more than the largest message still lacks, so that an oversized one shows up
    // in the size test below.
    buffer += socket->read(qMax<qint64>(0, room) + 1);
    const auto fail = [socket]() {
        socket->setProperty("didoraDone", true);
        socket->abort();
        socket->deleteLater();
    };
    if (buffer.size() > 4 + kMaxMessageBytes)
        return fail();
    if (buffer.size() >= 4) {
        const quint32 length = qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(buffer.constData()));
        if (length > kMaxMessageBytes)
            return fail();
        if (buffer.size() > 4 + static_cast<qint64>(length))
            return fail();
        if (buffer.size() == 4 + static_cast<qint64>(length)) {
            QStringList paths;
            // The limit counts paths still waiting from earlier senders. A message that would
            // exceed it is refused whole, and its sender, getting no acknowledgement, goes on
            // alone.
            if (!DecodeMessage(buffer.mid(4), paths) || m_pending.size() + paths.size() > kMaxPaths)
                return fail();
            // The paths are queued before the answer is written, so an acknowledged sender can
            // quit knowing they are held here.
            m_pending += paths;
            socket->setProperty("didoraDone", true);
            socket->setProperty("didoraBuffer", QVariant());
            socket->write(&kAcknowledge, 1);
            socket->flush();
            socket->disconnectFromServer();
            return;
        }
    }
    socket->setProperty("didoraBuffer", buffer);
}

// Swapping empties the queue, so each path is given out once and the room under kMaxPaths is free
// again.
QStringList SingleInstanceChannel::TakePending()
{
    QStringList taken;
    taken.swap(m_pending);
    return taken;
}

} // namespace didora
