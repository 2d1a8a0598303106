// The message queue between two processes beside Boost.Interprocess's
// message_queue of the same geometry (10 slots of 768 bytes): round-trip
// latency (one request, one answer) and messages per second (a stream of
// 1000 messages, one acknowledgement) for a protocol-sized record of 76
// bytes and a full slot of 768 bytes. The peer is a forked child that echoes
// or counts. Times are wall-clock: the work is shared by two processes.

#include "ipc/ChannelName.h"
#include "ipc/MessageQueue.h"

#include <benchmark/benchmark.h>
#include <boost/interprocess/ipc/message_queue.hpp>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using didora::MessageQueue;
namespace bip = boost::interprocess;

// Control tags travel in the first four bytes of a message. Both are negative, so neither can be
// mistaken for the tag 0 of ordinary messages.
constexpr int32_t kStop = -1;
constexpr int32_t kBatchEnd = -2;
constexpr int kBatch = 1000;
constexpr int kCapacity = 10;
constexpr int kSlot = 768;

// The peer's loop over any queue pair: echo every message, except that a
// stream (mode 1) is only counted and acknowledged at its end.
template <typename Receive, typename Send>
void PeerLoop(int mode, Receive receive, Send send)
{
    uint8_t slot[kSlot];
    for (;;) {
        // A failed receive ends the loop just as the stop tag does, so the child can exit either
        // way.
        if (!receive(slot))
            return;
        int32_t tag;
        std::memcpy(&tag, slot, 4);
        if (tag == kStop)
            return;
        // In mode 1 the first 999 messages of a batch carry tag 0 and get no reply; the 1000th
        // carries -2 and is sent back as the acknowledgement.
        if (mode == 0 || tag == kBatchEnd)
            if (!send(slot))
                return;
    }
}

// Blocks until the child has exited and reaps it, so the stop message must be sent before this
// call.
void Finish(pid_t child)
{
    int status = 0;
    ::waitpid(child, &status, 0);
}

void OurQueue(benchmark::State& state, int mode)
{
    // Must be at least 4, to hold the tag, and at most kSlot, the size of the message arrays.
    const size_t length = static_cast<size_t>(state.range(0));
    const std::string base = "bench" + didora::MakeChannelName();
    // Both queues are created before the fork, so the child finds them under the names it
    // inherited and needs no further handshake.
    auto toPeer = MessageQueue::create(base + "a", kCapacity, kSlot);
    auto fromPeer = MessageQueue::create(base + "b", kCapacity, kSlot);
    const pid_t child = ::fork();
    if (child == 0) {
        {
            // The child opens its own handles by name. The inner block destroys them before _exit,
            // which runs no destructors.
            auto in = MessageQueue::open(base + "a");
            auto out = MessageQueue::open(base + "b");
            PeerLoop(
                mode, [&](uint8_t* s) { return in->receive(s, kSlot, 30000); },
                [&](const uint8_t* s) { return out->send(s, length, 30000); });
        }
        ::_exit(0);
    }
    uint8_t message[kSlot] = {};
    uint8_t answer[kSlot];
    int32_t tag = 0;
    for (auto _ : state) {
        if (mode == 0) {
            std::memcpy(message, &tag, 4);
            toPeer->send(message, length, 30000);
            fromPeer->receive(answer, kSlot, 30000);
        } else {
            // 999 plain messages plus the end marker make up the 1000 of kBatch.
            for (int i = 0; i < kBatch - 1; ++i)
                toPeer->send(message, length, 30000);
            std::memcpy(message, &kBatchEnd, 4);
            toPeer->send(message, length, 30000);
            fromPeer->receive(answer, kSlot, 30000);
            // Puts tag 0 back; otherwise the next batch would start with end markers, and the peer
            // would answer each of them.
            std::memcpy(message, &tag, 4);
        }
    }
    std::memcpy(message, &kStop, 4);
    toPeer->send(message, length, 30000);
    Finish(child);
    // The acknowledgement is not counted: 5 stream iterations give 5000 items, 5 round trips give
    // 5.
    state.SetItemsProcessed(state.iterations() * (mode == 0 ? 1 : kBatch));
}

void BoostQueue(benchmark::State& state, int mode)
{
    const size_t length = static_cast<size_t>(state.range(0));
    const std::string base = "bench" + didora::MakeChannelName();
    const std::string a = base + "a", b = base + "b";
    // create_only throws if the name already exists, so any leftover queue is removed first;
    // removing an absent one merely returns false.
    bip::message_queue::remove(a.c_str());
    bip::message_queue::remove(b.c_str());
    {
        bip::message_queue toPeer(bip::create_only, a.c_str(), kCapacity, kSlot);
        bip::message_queue fromPeer(bip::create_only, b.c_str(), kCapacity, kSlot);
        const pid_t child = ::fork();
        if (child == 0) {
            {
                bip::message_queue in(bip::open_only, a.c_str());
                bip::message_queue out(bip::open_only, b.c_str());
                PeerLoop(
                    mode,
                    [&](uint8_t* s) {
                        // These Boost calls block without a time limit and report errors by
                        // throwing, so both lambdas return true and only the stop tag ends the
                        // loop normally.
                        bip::message_queue::size_type got;
                        unsigned int priority;
                        in.receive(s, kSlot, got, priority);
                        return true;
                    },
                    [&](const uint8_t* s) {
                        out.send(s, length, 0);
                        return true;
                    });
            }
            ::_exit(0);
        }
        uint8_t message[kSlot] = {};
        // Boost's receive throws if the buffer is smaller than the queue's maximum message size,
        // so it is a full slot even for 76-byte messages.
        uint8_t answer[kSlot];
        bip::message_queue::size_type got;
        unsigned int priority;
        int32_t tag = 0;
        for (auto _ : state) {
            if (mode == 0) {
                std::memcpy(message, &tag, 4);
                toPeer.send(message, length, 0);
                fromPeer.receive(answer, kSlot, got, priority);
            } else {
                for (int i = 0; i < kBatch - 1; ++i)
                    toPeer.send(message, length, 0);
                std::memcpy(message, &kBatchEnd, 4);
                toPeer.send(message, length, 0);
                fromPeer.receive(answer, kSlot, got, priority);
                std::memcpy(message, &tag, 4);
            }
        }
        // The peer's receive never times out here, so without this message the wait in Finish
        // would not end.
        std::memcpy(message, &kStop, 4);
        toPeer.send(message, length, 0);
        Finish(child);
    }
    // Destroying a message_queue object only detaches from it; the named queue persists until
    // removed, which happens here after both processes are done with it.
    bip::message_queue::remove(a.c_str());
    bip::message_queue::remove(b.c_str());
    state.SetItemsProcessed(state.iterations() * (mode == 0 ? 1 : kBatch));
}

void BM_RoundTrip_Didora(benchmark::State& state) { OurQueue(state, 0); }
void BM_RoundTrip_BoostMessageQueue(benchmark::State& state) { BoostQueue(state, 0); }
void BM_Stream_Didora(benchmark::State& state) { OurQueue(state, 1); }
void BM_Stream_BoostMessageQueue(benchmark::State& state) { BoostQueue(state, 1); }

BENCHMARK(BM_RoundTrip_Didora)->Arg(76)->Arg(768)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoundTrip_BoostMessageQueue)->Arg(76)->Arg(768)->UseRealTime()->Unit(benchmark::kMicrosecond);
// One iteration covers a whole batch of 1000 messages, hence milliseconds instead of the
// microseconds of a single round trip.
BENCHMARK(BM_Stream_Didora)->Arg(76)->Arg(768)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stream_BoostMessageQueue)->Arg(76)->Arg(768)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
