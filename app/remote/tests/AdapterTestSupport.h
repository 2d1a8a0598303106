#pragma once
// A remote host adapter in this process, linked to the scripted fake
// plug-in in another, as the server and the plug-in are linked.

#include "RemoteTestSupport.h"

#include "app/remote/RemoteHostAdapter.h"
#include "effects/framework/GeneralFilter.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <memory>
#include <unistd.h>

namespace didora::testing {

class RemoteAdapterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RemoteHostAdapter::ClearColorCache();
        fake.reset(new FakePlugIn);
        channel = fake->Connect();
        adapter.reset(new RemoteHostAdapter(QString::fromStdString(channel), fake->pid));
        ASSERT_EQ(fake->AskServing("attach " + std::to_string(::getpid())), "ok");
    }
    void TearDown() override
    {
        DestroyGeneralFilter(bridge);
        bridge = nullptr;
        fake->Tell("quit");
        fake->Wait(5000);
        fake.reset();
        adapter.reset();
        EXPECT_TRUE(ObjectsContaining(channel).empty()) << ::testing::PrintToString(ObjectsContaining(channel));
    }
    /// Turns the event loop (the adapter's poll) until `done` or the time is up.
    static bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < timeoutMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return done();
    }
    /// Runs a command of the fake plug-in that posts messages, then lets the
    /// adapter handle everything that arrived.
    void Post(const std::string& command)
    {
        ASSERT_EQ(fake->AskServing(command), "ok") << command;
        PumpUntil([] { return false; }, 60);
    }
    /// An image of the fake host announced to the adapter.
    void Announce(const std::string& image = "image 1200 700 2 3")
    {
        ASSERT_EQ(fake->Ask(image), "ok");
        Post("session");
        Post("add-image 3");
        ASSERT_TRUE(PumpUntil([this] { return !adapter->Images().empty(); }));
    }
    /// The plug-in asks for the dialog and serves the image's reads until it
    /// is shown.
    void ShowTheDialog()
    {
        QSignalSpy shown(adapter.get(), &IHostAdapter::showUI);
        fake->Tell("show-ui");
        fake->Tell("serve 500");
        ASSERT_TRUE(PumpUntil([&] { return shown.count() == 1; }));
        EXPECT_EQ(fake->ReadServing(), "ok");
        EXPECT_EQ(fake->ReadServing().rfind("served ", 0), 0u);
        // The dialog was shown while the layer was read: it is there now.
        EXPECT_TRUE(PumpUntil([&] { return !adapter->InputLoading(); }));
    }
    /// The fake plug-in serves the adapter's requests while `work` runs
    /// here, and afterwards until it has been idle for `idleMs`.
    template <typename Work>
    void WhileServing(Work work, int idleMs = 500)
    {
        fake->Tell("serve-until-stop " + std::to_string(idleMs));
        work();
        fake->Tell("stop");
        fake->ReadServing(idleMs + 30000);
    }
    std::string Log() { return fake->Ask("log"); }

    std::unique_ptr<FakePlugIn> fake;
    std::string channel;
    std::unique_ptr<RemoteHostAdapter> adapter;
    IGeneralFilter* bridge = nullptr;
};

} // namespace didora::testing
