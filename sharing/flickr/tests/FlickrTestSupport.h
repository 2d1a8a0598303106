#pragma once
// What the Flickr client's tests share: a client for a fake server with fixed
// nonce and clock, a record of its answers, and waiting on the event loop.

#include "sharing/flickr/QtFlickr.h"
#include "sharing/flickr/QtFlickrPrivate.h"
#include "sharing/flickr/testing/FakeFlickrServer.h"
#include "sharing/flickr/tests/Printers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace didora::testing {

/// Runs the event loop until `done()` holds; false after `timeoutMs` (which
/// only keeps a broken test from hanging).
template <typename Predicate>
bool SpinUntil(Predicate done, int timeoutMs = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

/// Writes `bytes` as the file `path`; false when it cannot.
inline bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

/// One requestFinished as the client emitted it.
struct Finished {
    int id = 0;
    QtfResponse response;
    QtfError error;
    void* userData = nullptr;
};

/// A client of the fake server's account, with its answers recorded.
struct ClientUnderTest {
    explicit ClientUnderTest(const FakeFlickrServer& server, const QString& key = QString(),
                             const QString& secret = QString())
        : ClientUnderTest(server.Endpoints(), key.isNull() ? server.account.consumerKey : key,
                          secret.isNull() ? server.account.consumerSecret : secret)
    {
    }

    ClientUnderTest(const QtfEndpoints& endpoints, const QString& key, const QString& secret)
        : client(std::make_unique<QtFlickr>(key, secret, endpoints))
    {
        QObject::connect(client.get(), &QtFlickr::requestFinished,
                         [this](int id, const QtfResponse& r, const QtfError& e, void* u) {
                             finished.push_back(Finished{id, r, e, u});
                         });
        QObject::connect(client.get(), &QtFlickr::uploadProgress, [this](int p) { progress.push_back(p); });
    }

    /// Fixes the values that change from one request to the next.
    void FixNonceAndClock(const QString& nonce = QStringLiteral("n0nce"), qint64 time = 1300000000)
    {
        client->Impl().nonceSource = [nonce] { return nonce; };
        client->Impl().clockSource = [time] { return time; };
    }

    /// Waits for the answer to request `id`.
    Finished WaitFor(int id)
    {
        const auto has = [&] {
            for (const Finished& f : finished)
                if (f.id == id)
                    return true;
            return false;
        };
        EXPECT_TRUE(SpinUntil(has)) << "no answer to request " << id;
        for (const Finished& f : finished)
            if (f.id == id)
                return f;
        return Finished();
    }

    std::unique_ptr<QtFlickr> client;
    std::vector<Finished> finished;
    std::vector<int> progress;
};

} // namespace didora::testing
