// The single-instance hand-off: a later start passes its files to the running
// instance through a private channel; stale, foreign and malformed traffic is
// refused.

#include "app/SingleInstanceChannel.h"
#include "app/tests/AppTestSupport.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QtEndian>

#include <atomic>
#include <cstring>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace didora {
namespace {

using Outcome = SingleInstanceChannel::Outcome;
using testing::TempFolderTest;

/// Runs `work` on another thread while this thread keeps serving events, as
/// the running instance's event loop does.
void RunBeside(const std::function<void()>& work)
{
    std::atomic<bool> done {false};
    std::thread worker([&]() {
        work();
        done = true;
    });
    QElapsedTimer clock;
    clock.start();
    while (!done && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    // Let the running side finish reading what arrived last.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

Outcome HandOverFromAnotherProcess(const QString& folder, const QStringList& paths)
{
    Outcome outcome = Outcome::Alone;
    RunBeside([&]() {
        SingleInstanceChannel later(folder);
        outcome = later.Start(paths);
    });
    return outcome;
}

/// Sends raw bytes as a later instance would, and reports whether it was answered.
bool SendRaw(const QString& socketPath, const QByteArray& bytes)
{
    bool answered = false;
    RunBeside([&]() {
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        if (!socket.waitForConnected(2000))
            return;
        socket.write(bytes);
        socket.waitForBytesWritten(2000);
        answered = socket.waitForReadyRead(1500) && socket.bytesAvailable() > 0;
    });
    return answered;
}

class SingleInstanceChannelTest : public TempFolderTest {};

TEST_F(SingleInstanceChannelTest, LaterStartsHandTheirFilesToTheRunningInstance)
{
    SingleInstanceChannel running(m_dir.path());
    ASSERT_EQ(running.Start(QStringList() << "/ignored.jpg"), Outcome::Primary);
    EXPECT_TRUE(running.TakePending().isEmpty());

    const QStringList first = QStringList() << "/photos/a.jpg" << QString::fromUtf8("/fotos/ünï €.tif");
    const QStringList second = QStringList() << "/photos/b.jpeg";
    EXPECT_EQ(HandOverFromAnotherProcess(m_dir.path(), first), Outcome::HandedOver);
    EXPECT_EQ(HandOverFromAnotherProcess(m_dir.path(), second), Outcome::HandedOver);
    // Both arrived before the poll: one poll takes them all, in order.
    EXPECT_EQ(running.TakePending(), first + second);
    EXPECT_TRUE(running.TakePending().isEmpty());

    // A later start without files still hands over (and quits), adding nothing.
    EXPECT_EQ(HandOverFromAnotherProcess(m_dir.path(), QStringList()), Outcome::HandedOver);
    EXPECT_TRUE(running.TakePending().isEmpty());
}

TEST_F(SingleInstanceChannelTest, ASocketLeftByACrashedInstanceIsReplaced)
{
    // A bound socket file nobody listens on, as a crash leaves it.
    SingleInstanceChannel probe(m_dir.path());
    const QByteArray name = QFile::encodeName(probe.SocketPath());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    ASSERT_LT(static_cast<size_t>(name.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, name.constData(), static_cast<size_t>(name.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(probe.SocketPath()));

    SingleInstanceChannel running(m_dir.path());
    EXPECT_EQ(running.Start(QStringList() << "/x.jpg"), Outcome::Primary);
    EXPECT_EQ(HandOverFromAnotherProcess(m_dir.path(), QStringList() << "/y.jpg"), Outcome::HandedOver);
    EXPECT_EQ(running.TakePending(), QStringList() << "/y.jpg");
}

TEST_F(SingleInstanceChannelTest, OnlyPrivateFoldersOfThisUserCarryAChannel)
{
    EXPECT_TRUE(SingleInstanceChannel::IsPrivateFolder(m_dir.path()));
    const QString open = Path(QStringLiteral("open"));
    ASSERT_TRUE(QDir().mkdir(open));
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0755), 0);
    EXPECT_FALSE(SingleInstanceChannel::IsPrivateFolder(open));
    SingleInstanceChannel inOpenFolder(open);
    EXPECT_EQ(inOpenFolder.Start(QStringList()), Outcome::Alone);

    const QString link = Path(QStringLiteral("link"));
    const QString inner = Path(QStringLiteral("inner"));
    ASSERT_TRUE(QDir().mkdir(inner));
    ASSERT_EQ(::chmod(QFile::encodeName(inner).constData(), 0700), 0);
    ASSERT_TRUE(QFile::link(inner, link));
    EXPECT_FALSE(SingleInstanceChannel::IsPrivateFolder(link));
    EXPECT_FALSE(SingleInstanceChannel::IsPrivateFolder(QStringLiteral("relative/folder")));
    EXPECT_FALSE(SingleInstanceChannel::IsPrivateFolder(QString()));
    SingleInstanceChannel nowhere{QString()};
    EXPECT_EQ(nowhere.Start(QStringList()), Outcome::Alone);

    // The default is the runtime folder when it is private, else a private
    // folder of the user's own.
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()));
    EXPECT_EQ(SingleInstanceChannel::DefaultFolder(), m_dir.path());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(open));
    const QString fallback = SingleInstanceChannel::DefaultFolder();
    EXPECT_NE(fallback, open);
    EXPECT_TRUE(SingleInstanceChannel::IsPrivateFolder(fallback));
    qputenv("XDG_RUNTIME_DIR", saved);
}

TEST_F(SingleInstanceChannelTest, OversizedAndMalformedMessagesAreDropped)
{
    SingleInstanceChannel running(m_dir.path());
    ASSERT_EQ(running.Start(QStringList()), Outcome::Primary);

    QByteArray tooLong(4, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(SingleInstanceChannel::kMaxMessageBytes + 1), tooLong.data());
    QByteArray manyStrings(4, '\0');
    qToBigEndian<quint32>(8, manyStrings.data());
    manyStrings += QByteArray("\x7F\xFF\xFF\xFF\x00\x00\x00\x02", 8); // claims 2^31 strings
    QByteArray oddLength(4, '\0');
    qToBigEndian<quint32>(12, oddLength.data());
    oddLength += QByteArray("\x00\x00\x00\x01\x00\x00\x00\x03xyz", 11) + QByteArray(1, 'q');
    for (const QByteArray& bytes : {tooLong, manyStrings, oddLength}) {
        EXPECT_FALSE(SendRaw(running.SocketPath(), bytes));
        EXPECT_TRUE(running.TakePending().isEmpty());
    }
    // The channel still serves well-formed hand-overs afterwards.
    EXPECT_EQ(HandOverFromAnotherProcess(m_dir.path(), QStringList() << "/ok.jpg"), Outcome::HandedOver);
    EXPECT_EQ(running.TakePending(), QStringList() << "/ok.jpg");
}

TEST(SingleInstanceMessageTest, DecodingChecksEveryLength)
{
    QStringList paths = QStringList() << "/a.jpg" << QString() << QString::fromUtf8("/ß/€.tif");
    const QByteArray message = SingleInstanceChannel::EncodeMessage(paths);
    ASSERT_GE(message.size(), 4);
    EXPECT_EQ(qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(message.constData())),
              static_cast<quint32>(message.size() - 4));
    QStringList decoded;
    ASSERT_TRUE(SingleInstanceChannel::DecodeMessage(message.mid(4), decoded));
    EXPECT_EQ(decoded, paths);
    // The wire form is Qt's own.
    QStringList viaQt;
    QDataStream in(message.mid(4));
    in >> viaQt;
    EXPECT_EQ(viaQt, paths);

    const QByteArray body = message.mid(4);
    for (int n = 0; n < body.size(); ++n) {
        QStringList out;
        EXPECT_FALSE(SingleInstanceChannel::DecodeMessage(body.left(n), out)) << n;
    }
    QStringList out;
    EXPECT_FALSE(SingleInstanceChannel::DecodeMessage(body + "x", out));
    EXPECT_TRUE(out.isEmpty());

    // A list too long for one message is not encoded.
    const QString longPath(300000, QLatin1Char('p'));
    EXPECT_TRUE(SingleInstanceChannel::EncodeMessage(QStringList() << longPath << longPath).isEmpty());
}

} // namespace
} // namespace didora
