// The input handler against requests a server should never send: sampling
// factors that make the host deliver fewer pixels than the copy reads, and
// rectangles past the shared buffer or the document. Refused requests leave
// the shared payload as it was and, where the factor is at fault, never reach
// the host.

#include "plugin/tests/PluginTestSupport.h"

#include "ipc/IPCMemoryBuffer.h"
#include "ipc/Messages.h"
#include "plugin/FilterGlobals.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace didora;
using namespace didora::plugin;
using namespace didora::plugin::testing;
using namespace didora::testhost;

namespace {

/// A FilterGlobals whose answers go to a channel the test reads, as the
/// server's would.
class LinkedGlobals : public FilterGlobals {
public:
    LinkedGlobals()
    {
        m_channel = std::make_shared<ProxyChannel>(requestQueueName(name(), 1), responseQueueName(name(), 1), true);
        setIncomingChannel(m_channel);
    }
    /// The handler's answer (selector 17), or INT32_MIN when none came.
    int32_t Answer()
    {
        MessageSlot slot{};
        if (!m_channel->receiveResponse(slot.data(), slot.size(), 1000))
            return INT32_MIN;
        EXPECT_EQ(SelectorOf(slot.data()), msgReadScaledInputPixelsResponse::kSelector);
        return msgReadScaledInputPixelsResponse::Decode(slot.data()).value;
    }

private:
    std::shared_ptr<ProxyChannel> m_channel;
};

template <typename T>
MessageSlot Slot(const T& record)
{
    MessageSlot slot{};
    record.Encode(slot.data());
    return slot;
}

constexpr uint8_t kUntouched = 0xa5;

} // namespace

TEST(PixelHandlers, InputReadsThatDoNotFitTheHostsDeliveryOrTheBuffersAreRefused)
{
    RecordScope scope(MakeSyntheticDocument(8, 8, DocumentColor::RGB, 8, false));
    LinkedGlobals g;
    constexpr int32_t kPayload = 16 * 24;
    IPCMemoryBuffer in("In", g.name(), kPayload, true);

    struct Case {
        int32_t factor;
        Rect area;
        int32_t rowBytes;
        int32_t answer; // INT32_MIN: whatever the host refused with
        bool hostAsked;
    } cases[] = {
        {1, Rect(0, 0, 8, 8), 24, 0, true},
        {1, Rect(2, 3, 6, 7), 12, 0, true},
        {2, Rect(5, 6, 6, 7), 4, 0, true}, // one pixel: every factor delivers it
        {32767, Rect(0, 7, 1, 8), 4, 0, true},
        {2, Rect(0, 0, 8, 8), 24, -1, false}, // the host would deliver 4 x 4 pixels
        {2, Rect(0, 0, 1, 8), 4, -1, false},  // one column, but 4 of 8 rows
        {1025, Rect(0, 0, 8, 8), 24, -1, false},
        {32767, Rect(0, 0, 8, 8), 24, -1, false},
        {32768, Rect(0, 0, 1, 1), 4, -1, false}, // the host's 16.16 rate would overflow
        {0, Rect(0, 0, 8, 8), 24, -1, false},
        {-3, Rect(0, 0, 8, 8), 24, -1, false},
        {1, Rect(0, 0, 8, 17), 24, -1, false},       // more rows than the buffer holds
        {1, Rect(0, 0, 8, 8), 12, -1, false},        // rows narrower than the area
        {1, Rect(4, 4, 12, 8), 36, INT32_MIN, true}, // past the document: the host refuses
    };
    for (const Case& c : cases) {
        std::memset(in.data(), kUntouched, kPayload);
        msgReadScaledInputPixels q;
        q.area = c.area;
        q.samplingFactor = c.factor;
        q.newBuffer = 1;
        q.rowBytes = c.rowBytes;
        q.bytesPerSample = 1;
        q.channels = 3;
        q.bufferName = in.name();
        const int32_t advancesBefore = scope.host().AdvanceCalls();
        g.OnReadScaledInputPixels(Slot(q));
        const int32_t answer = g.Answer();
        const std::string what = std::to_string(c.factor) + " " + std::to_string(c.area.left) + "," +
                                 std::to_string(c.area.top) + "," + std::to_string(c.area.right) + "," +
                                 std::to_string(c.area.bottom);
        if (c.answer == INT32_MIN)
            EXPECT_LT(answer, 0) << what;
        else
            EXPECT_EQ(answer, c.answer) << what;
        EXPECT_EQ(scope.host().AdvanceCalls() != advancesBefore, c.hostAsked) << what;

        const HostDocument& doc = scope.host().Document();
        for (int32_t y = 0; y < c.area.Height() && y * c.rowBytes < kPayload; ++y) {
            for (int32_t x = 0; x < c.area.Width() && (x + 1) * 3 <= c.rowBytes; ++x) {
                const uint8_t* got = in.data() + y * c.rowBytes + x * 3;
                if (answer == 0) {
                    ASSERT_EQ(std::memcmp(got, doc.SampleAddress(c.area.left + x, c.area.top + y, 0), 3), 0)
                        << what << " at " << x << "," << y;
                } else {
                    ASSERT_TRUE(got[0] == kUntouched && got[1] == kUntouched && got[2] == kUntouched)
                        << what << " at " << x << "," << y;
                }
            }
        }
    }
}
