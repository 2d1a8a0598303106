// The result and progress handlers, without a server.

#include "plugin/tests/PluginTestSupport.h"

#include "ipc/Messages.h"
#include "plugin/FilterGlobals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace didora;
using namespace didora::plugin;
using namespace didora::plugin::testing;
using namespace didora::testhost;

namespace {

// Encodes a record into a zeroed slot, the form in which the handlers take their messages, so a
// test can call them without a connection.
template <typename T>
MessageSlot Slot(const T& record)
{
    MessageSlot slot{};
    record.Encode(slot.data());
    return slot;
}

HostDocument Doc()
{
    return MakeSyntheticDocument(8, 8, DocumentColor::RGB, 8, false);
}

} // namespace

// 0 and 1 pass through, -128 becomes 1, and both -12100 and -108 become -108. The remaining cases,
// the positive 2 among them, end as -1.
TEST(ResultHandlers, RenderResultsAreMapped)
{
    RecordScope scope(Doc());
    FilterGlobals g;
    const std::pair<int32_t, int32_t> cases[] = {{-128, 1}, {-12100, -108}, {2, -1},  {-108, -108},
                                                 {-1, -1},  {0, 0},          {1, 1},   {-30900, -1}};
    for (const auto& [server, expected] : cases) {
        // Set again for each case, so the check at the end shows that this very message ended the
        // loop.
        g.requestLoopRunning = true;
        msgRenderFinished m;
        m.imageId = 1;
        m.result = server;
        g.OnRenderFinished(Slot(m));
        EXPECT_EQ(runResult, expected) << server;
        EXPECT_FALSE(g.requestLoopRunning);
    }
}

// The host is given a position out of 10000, scaled into the range from progressStart to
// progressEnd. With 0.25 to 0.75, half done gives 0.25 + 0.5 * 0.5 = 0.5, so 5000, and fully done
// gives 7500.
TEST(ResultHandlers, ProgressGoesToTheHostsBar)
{
    RecordScope scope(Doc());
    FilterGlobals g;
    auto progress = [&](int32_t done, int32_t total) {
        msgProgress m;
        m.done = done;
        m.total = total;
        g.OnProgress(Slot(m));
    };
    progress(500, 1000);
    progressStart = 0.25;
    progressEnd = 0.75;
    progress(500, 1000);
    progress(1000, 1000);
    // A total that cannot be divided by is ignored.
    progress(500, 0);
    progress(500, -3);
    // A range the descriptor made unusable falls back to the default.
    progressStart = std::numeric_limits<double>::quiet_NaN();
    progressEnd = std::numeric_limits<double>::infinity();
    progress(250, 1000);
    // Seven calls were made but four reach the host: the totals of 0 and -3 leave no entry, and
    // 250 of 1000 over the default range gives 2500.
    EXPECT_EQ(scope.host().ProgressCalls(),
              (std::vector<std::pair<int32_t, int32_t>>{{5000, 10000}, {5000, 10000}, {7500, 10000}, {2500, 10000}}));
}

// The host cancels on its second abort call. The first poll therefore sends nothing and returns
// quietly, while the second tries to answer and throws for want of a connection.
TEST(ResultHandlers, AbortPollsAreAnsweredOnlyWhenTheUserCancelled)
{
    HostOptions options;
    options.abortOnCalls = {2};
    RecordScope scope(Doc(), options);
    FilterGlobals g; // not connected: an answer would fail to go out
    msgProgress poll;
    // A done value of -1 marks the message as an abort poll, which must not move the progress bar.
    poll.done = -1;
    EXPECT_NO_THROW(g.OnProgress(Slot(poll)));
    EXPECT_THROW(g.OnProgress(Slot(poll)), std::runtime_error);
    EXPECT_EQ(scope.host().AbortCalls(), 2);
    EXPECT_TRUE(scope.host().ProgressCalls().empty());
}

// Sending the reply fails here, yet the loop flag must already be cleared and the earlier result
// of 1 kept, for OK and for Cancel alike.
TEST(ResultHandlers, OkOnABrokenLinkKeepsTheResultAndFails)
{
    RecordScope scope(Doc());
    FilterGlobals g;
    runResult = 1;
    g.requestLoopRunning = true;
    EXPECT_THROW(g.OnOK(Slot(msgOK())), std::runtime_error);
    EXPECT_EQ(runResult, 1);
    EXPECT_FALSE(g.requestLoopRunning);
    // Written out as a try block because the message text is checked too; ADD_FAILURE catches the
    // case that nothing is thrown.
    try {
        g.OnCancel(Slot(msgCancel()));
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Coms are broken in sendMessage.");
    }
    EXPECT_EQ(runResult, 1);
}
