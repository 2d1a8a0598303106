// Message queues between two processes: order, capacity and time-outs,
// wake-ups, slot contents, and the checks on what the peer wrote.

#include "IpcTestSupport.h"
#include "ipc/tests/support/PeerProcess.h"

#include "ipc/IPCMemoryBuffer.h"
#include "ipc/InterProcessException.h"
#include "ipc/MessageQueue.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <thread>

namespace didora::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class MessageQueueTest : public IpcTest {
protected:
    // The whole message is filled with the low byte of value, then the full number is written over
    // the first four bytes, so a receiver can check the number at the front and the fill at the
    // tail. length must be at least 4, since the copy writes four bytes whatever the vector holds.
    // A false result means the queue found no free slot within ms.
    static bool Send(MessageQueue& q, int32_t value, int ms, size_t length = 4)
    {
        std::vector<uint8_t> bytes(length, static_cast<uint8_t>(value));
        std::memcpy(bytes.data(), &value, 4);
        return q.send(bytes.data(), bytes.size(), ms);
    }
    static int64_t Millis(Clock::time_point since)
    {
        // The cast drops fractions, so 299.9 ms reads as 299; lower bounds in the tests therefore
        // sit a little below the time-out they check.
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
    }
};

TEST_F(MessageQueueTest, TenMessagesFitThenASendTimesOut)
{
    const std::string q = Name("q");
    PeerProcess peer(kTestPeer);
    // The peer has to answer before this process opens the queue, because opening a name that does
    // not exist yet throws.
    ASSERT_EQ(peer.Ask("queue-create " + q), "ok");
    auto queue = MessageQueue::open(q);
    EXPECT_EQ(queue->capacity(), 10);
    EXPECT_EQ(queue->messageSize(), 768);
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(Send(*queue, i, 0)) << i;

    auto start = Clock::now();
    EXPECT_FALSE(Send(*queue, 10, 0));
    EXPECT_LT(Millis(start), 250) << "a full queue with time-out 0 does not wait";

    start = Clock::now();
    EXPECT_FALSE(Send(*queue, 10, 300));
    const int64_t waited = Millis(start);
    // 290 instead of 300 leaves room for rounding, while the wide upper bound allows for a busy
    // machine and still catches a wait that does not end.
    EXPECT_GE(waited, 290);
    EXPECT_LT(waited, 3000);

    // In order of entry, read by the peer.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(peer.Ask("recv " + q + " 0"), "got " + std::to_string(i) + " 0 0") << i;
    // The two timed-out sends of message 10 must have left nothing behind, so the queue is empty
    // after 0 to 9.
    EXPECT_EQ(peer.Ask("recv " + q + " 0"), "none");
    peer.Ask("exit");
}

TEST_F(MessageQueueTest, ASenderWaitingOnAFullQueueIsWokenByAReceive)
{
    const std::string q = Name("q");
    PeerProcess peer(kTestPeer);
    ASSERT_EQ(peer.Ask("queue-create " + q), "ok");
    auto queue = MessageQueue::open(q);
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(Send(*queue, i, 0));
    const auto start = Clock::now();
    // The send blocks, so it gets a thread of its own while this one drives the peer. The future
    // is declared after the queue and its destructor waits for the thread, so the queue outlives
    // the send even when an assertion ends the test early.
    auto waiting = std::async(std::launch::async, [&] { return Send(*queue, 10, 10000); });
    EXPECT_EQ(waiting.wait_for(200ms), std::future_status::timeout);
    ASSERT_EQ(peer.Ask("recv " + q + " 0"), "got 0 0 0");
    // Five seconds is well under the send's own ten, so a ready future here means the receive woke
    // it.
    ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(waiting.get());
    EXPECT_LT(Millis(start), 5000);
    // The late message queues up behind the nine still waiting.
    for (int i = 1; i <= 10; ++i) {
        const std::string answer = peer.Ask("recv " + q + " 0");
        // The search starts behind "got " and stops at the blank after the number, so "got 10 0 0"
        // is cut to "got 10". An answer of "none" has no such blank, stays whole and fails the
        // comparison.
        EXPECT_EQ(answer.substr(0, answer.find(' ', 4)), "got " + std::to_string(i));
    }
    peer.Ask("exit");
}

TEST_F(MessageQueueTest, AReceiverSleepsUntilAMessageComes)
{
    const std::string q = Name("q");
    auto queue = MessageQueue::create(q, 10, 768);
    PeerProcess peer(kTestPeer);
    ASSERT_EQ(peer.Ask("queue-open " + q), "ok");

    uint8_t slot[768];
    auto start = Clock::now();
    EXPECT_FALSE(queue->receive(slot, sizeof slot, 200));
    EXPECT_GE(Millis(start), 190);

    start = Clock::now();
    // The thread writes into slot, so the buffer may not be read here until the future is ready.
    auto receiving = std::async(std::launch::async, [&] { return queue->receive(slot, sizeof slot, 10000); });
    // The pause lets the receiver enter its wait first; otherwise the message could already be
    // there and no wake-up would be tested.
    std::this_thread::sleep_for(150ms);
    ASSERT_EQ(peer.Ask("send " + q + " 42 4 0"), "sent");
    ASSERT_EQ(receiving.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(receiving.get());
    int32_t value;
    std::memcpy(&value, slot, 4);
    EXPECT_EQ(value, 42);
    EXPECT_LT(Millis(start), 5000);
    peer.Ask("exit");
}

TEST_F(MessageQueueTest, AShortMessageLeavesTheSlotsEarlierBytesAndTheIndexWraps)
{
    const std::string q = Name("q");
    auto queue = MessageQueue::create(q, 10, 768);
    PeerProcess peer(kTestPeer);
    ASSERT_EQ(peer.Ask("queue-open " + q), "ok");
    uint8_t slot[768];
    // Each round fills one slot completely and empties it again, so after ten rounds every slot
    // has held its own full message. The values 100 to 109 fit in a byte and can be compared with
    // the fill directly.
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(peer.Ask("send " + q + " " + std::to_string(100 + i) + " 768 0"), "sent");
        ASSERT_TRUE(queue->receive(slot, sizeof slot, 0));
        EXPECT_EQ(slot[767], 100 + i);
    }
    // The read index went from 9 back to 0; slot 0 still holds message 100.
    ASSERT_EQ(peer.Ask("send " + q + " 300 4 0"), "sent");
    ASSERT_TRUE(queue->receive(slot, sizeof slot, 0));
    int32_t value;
    std::memcpy(&value, slot, 4);
    EXPECT_EQ(value, 300);
    // The local buffer last held message 109, so finding 100 here shows that receive copies the
    // whole slot and not just the four bytes sent.
    EXPECT_EQ(slot[4], 100);
    EXPECT_EQ(slot[767], 100);
    peer.Ask("exit");
}

TEST_F(MessageQueueTest, AMessageLargerThanASlotIsRefused)
{
    auto queue = MessageQueue::create(Name("q"), 10, 768);
    std::vector<uint8_t> big(769, 1);
    EXPECT_EQ(ErrorOf([&] { queue->send(big.data(), big.size(), 0); }),
              "Message larger than the queue's message size");
    uint8_t slot[768];
    // The refused send must not have queued a part of the message; the next line shows that
    // exactly 768 bytes are still accepted.
    EXPECT_FALSE(queue->receive(slot, sizeof slot, 0));
    EXPECT_TRUE(queue->send(big.data(), 768, 0));
}

TEST_F(MessageQueueTest, OpeningAQueueNobodyCreatedFailsAtItsLock)
{
    // Opening reaches the queue's mutex before its storage, hence the mutex's error text.
    EXPECT_EQ(ErrorOf([&] { MessageQueue::open(Name("q")); }), "Cannot open NamedMutex");
}

TEST_F(MessageQueueTest, AHeaderThatDoesNotFitTheStorageIsRefused)
{
    const std::string q = Name("q");
    auto queue = MessageQueue::create(q, 10, 768);
    uint8_t* storage = queue->payload();
    const int32_t good = 10;
    // The storage has 7732 bytes. A capacity of 11 needs 12 + 11 * (4 + 768) = 8504 and is the
    // smallest that no longer fits; 0 and -3 would pass a plain size comparison and need a lower
    // bound.
    for (const int32_t capacity : {100000, 11, 0, -3}) {
        std::memcpy(storage, &capacity, 4);
        EXPECT_EQ(ErrorOf([&] { MessageQueue::open(q); }), "IPC queue header does not fit its storage") << capacity;
    }
    // Each field is put back before the next is damaged, so that a refusal can be laid to one
    // wrong value. The message size tried next is one byte more than the entire storage.
    std::memcpy(storage, &good, 4);
    const int32_t messageSize = 7733;
    std::memcpy(storage + 4, &messageSize, 4);
    EXPECT_EQ(ErrorOf([&] { MessageQueue::open(q); }), "IPC queue header does not fit its storage");
    const int32_t goodSize = 768;
    std::memcpy(storage + 4, &goodSize, 4);
    // The size prefix before the payload is the creator's word too.
    int32_t prefix;
    std::memcpy(&prefix, storage - 4, 4);
    const int32_t beyond = prefix + 1;
    std::memcpy(storage - 4, &beyond, 4);
    EXPECT_EQ(ErrorOf([&] { MessageQueue::open(q); }), "IPC queue header does not fit its storage");
    std::memcpy(storage - 4, &prefix, 4);

    // A read index out of range still names a slot.
    const int32_t wild = 123457;
    std::memcpy(storage + 8, &wild, 4);
    auto reopened = MessageQueue::open(q);
    // Sender and receiver are different objects over the same storage, so both have to turn the
    // wild index into the same slot.
    EXPECT_TRUE(Send(*reopened, 5, 0));
    uint8_t slot[768];
    EXPECT_TRUE(queue->receive(slot, sizeof slot, 0));
    EXPECT_EQ(slot[0], 5);
}

TEST_F(MessageQueueTest, TheStorageLayoutIsTheProtocols)
{
    const std::string q = Name("q");
    auto queue = MessageQueue::create(q, 10, 768);
    // What the peer sees of the storage.
    auto opened = MessageQueue::open(q);
    const uint8_t* storage = opened->payload();
    // 12 bytes of header, ten flags of 4 bytes and ten slots of 768 bytes: 12 + 40 + 7680 = 7732.
    EXPECT_EQ(opened->payloadSize(), 7732);
    int32_t header[3];
    std::memcpy(header, storage, 12);
    EXPECT_EQ(header[0], 10);
    EXPECT_EQ(header[1], 768);
    EXPECT_EQ(header[2], 0);
    ASSERT_TRUE(Send(*queue, 0x11223344, 0, 768));
    int32_t flag;
    std::memcpy(&flag, storage + 12, 4);
    EXPECT_EQ(flag, 1);
    // Slot 0 starts behind the header and the flags, at 12 + 40 = 52. Its first byte is the low
    // byte of the number in little-endian order, and its last byte is the fill, which is that same
    // byte.
    EXPECT_EQ(storage[52], 0x44);
    EXPECT_EQ(storage[52 + 767], 0x44);
    // A queue is one object, named like the queue.
    EXPECT_EQ(ObjectsContaining(q), std::vector<std::string>{q});
}

} // namespace
} // namespace didora::testing
