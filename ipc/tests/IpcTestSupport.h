#pragma once
// Shared pieces of the messaging tests: a fixture that gives each test its
// own channel name and checks afterwards that no shared object carrying it
// is left behind, and a proxy that exposes the set-up steps.

#include "ipc/ChannelName.h"
#include "ipc/ProxyBase.h"
#include "ipc/tests/support/SharedObjectsLeft.h"
#include "platform/sharedmemory/SharedObject.h"

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace didora::testing {

/// The test peer program (plug-in build of the library).
inline const char* const kTestPeer = DIDORA_IPC_TEST_PEER;

/// The text of what `f` throws; empty when it throws nothing.
inline std::string ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return std::string();
}

class IpcTest : public ::testing::Test {
protected:
    void SetUp() override { channel = MakeChannelName(); }
    void TearDown() override
    {
        EXPECT_TRUE(ObjectsContaining(channel).empty())
            << "left in " << platform::SharedMemoryFolder() << ": " << ::testing::PrintToString(ObjectsContaining(channel));
    }
    /// A name unique to this test.
    std::string Name(const std::string& what) const { return what + channel; }

    std::string channel;
};

/// A proxy with its set-up steps public, as a derived proxy uses them.
class TestProxy : public ProxyBase {
public:
    explicit TestProxy(const std::string& channel) { setName(channel); }
    using ProxyBase::createOutgoingChannel;
    using ProxyBase::openIncomingChannel;
    using ProxyBase::openOutgoingChannel;
    using ProxyBase::setPeerProcessId;
};

inline ProxyTimings QuickTimings(int post = 300, int round = 3000, int liveness = 100)
{
    ProxyTimings t;
    t.postMilliseconds = post;
    t.responseRoundMilliseconds = round;
    t.livenessCheckMilliseconds = liveness;
    return t;
}

} // namespace didora::testing
