// The other process of the messaging tests, built on the plug-in's build of
// the library. It reads one command per line on stdin and answers with one
// line on stdout, so a test can drive it step by step across a real process
// boundary. Unknown commands answer "error".

#include "ipc/IPCMemoryBuffer.h"
#include "ipc/InterProcessException.h"
#include "ipc/MessageQueue.h"
#include "ipc/NamedMutex.h"
#include "ipc/ProxyBase.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <unistd.h>

namespace {

using namespace didora;

// The plug-in's build leaves these out; the test peer proves it compiles without them.
template <typename T, typename = void>
struct HasTryReceive : std::false_type {};
template <typename T>
struct HasTryReceive<T, std::void_t<decltype(&T::tryReceive)>> : std::true_type {};
template <typename T, typename = void>
struct HasGrow : std::false_type {};
template <typename T>
struct HasGrow<T, std::void_t<decltype(&T::grow)>> : std::true_type {};
template <typename T, typename = void>
struct HasProcessRequest : std::false_type {};
template <typename T>
struct HasProcessRequest<T, std::void_t<decltype(&T::processRequest)>> : std::true_type {};
static_assert(!HasTryReceive<MessageQueue>::value, "plug-in build without tryReceive");
static_assert(!HasGrow<IPCMemoryBuffer>::value, "plug-in build without grow");
static_assert(!HasProcessRequest<ProxyBase>::value, "plug-in build without processRequest");

// The plug-in's side of a link, with the set-up steps a server proxy takes.
class PeerProxy : public ProxyBase {
public:
    explicit PeerProxy(const std::string& channel) { setName(channel); }
    using ProxyBase::createOutgoingChannel;
    using ProxyBase::openIncomingChannel;
    using ProxyBase::openOutgoingChannel;
    using ProxyBase::setPeerProcessId;
};

void Say(const std::string& line)
{
    std::cout << line << std::endl;
}

std::map<std::string, std::shared_ptr<NamedMutex>> g_mutexes;
std::map<std::string, std::shared_ptr<MessageQueue>> g_queues;
std::map<std::string, std::shared_ptr<IPCMemoryBuffer>> g_buffers;
std::unique_ptr<PeerProxy> g_proxy;

ProxyTimings ShortTimings(int post, int round, int liveness)
{
    ProxyTimings t;
    t.postMilliseconds = post;
    t.responseRoundMilliseconds = round;
    t.livenessCheckMilliseconds = liveness;
    return t;
}

void Run(const std::string& line)
{
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    if (cmd == "pid") {
        Say(std::to_string(::getpid()));
    } else if (cmd == "mutex-create" || cmd == "mutex-open") {
        std::string name;
        in >> name;
        g_mutexes[name] = cmd == "mutex-create" ? NamedMutex::create(name) : NamedMutex::open(name);
        Say("ok");
    } else if (cmd == "mutex-lock") {
        std::string name;
        in >> name;
        g_mutexes.at(name)->lock();
        Say("locked");
    } else if (cmd == "mutex-unlock") {
        std::string name;
        in >> name;
        g_mutexes.at(name)->unlock();
        Say("unlocked");
    } else if (cmd == "queue-create" || cmd == "queue-open") {
        std::string name;
        in >> name;
        g_queues[name] = cmd == "queue-create" ? MessageQueue::create(name, 10, 768) : MessageQueue::open(name);
        Say("ok");
    } else if (cmd == "send") {
        // send <queue> <value> <length> <ms>: the value in the first four
        // bytes, every further byte its low byte.
        std::string name;
        int value = 0, length = 4, ms = 0;
        in >> name >> value >> length >> ms;
        std::string bytes(static_cast<size_t>(length), static_cast<char>(value & 0xff));
        std::memcpy(&bytes[0], &value, 4);
        Say(g_queues.at(name)->send(bytes.data(), bytes.size(), ms) ? "sent" : "full");
    } else if (cmd == "recv") {
        std::string name;
        int ms = 0;
        in >> name >> ms;
        unsigned char slot[768];
        if (g_queues.at(name)->receive(slot, sizeof slot, ms)) {
            int value;
            std::memcpy(&value, slot, 4);
            Say("got " + std::to_string(value) + " " + std::to_string(slot[4]) + " " + std::to_string(slot[767]));
        } else {
            Say("none");
        }
    } else if (cmd == "buffer-create") {
        // buffer-create <prefix> <suffix> <size> <fill byte>
        std::string prefix, suffix;
        int size = 0, fill = 0;
        in >> prefix >> suffix >> size >> fill;
        auto b = std::make_shared<IPCMemoryBuffer>(prefix, suffix, size, true);
        std::memset(b->data(), fill, static_cast<size_t>(b->size()));
        g_buffers[b->name()] = b;
        Say("ok " + b->name());
    } else if (cmd == "buffer-open") {
        std::string name;
        in >> name;
        auto b = std::make_shared<IPCMemoryBuffer>(false);
        b->open(name);
        g_buffers[name] = b;
        Say("ok " + std::to_string(b->size()) + " " + std::to_string(b->size() ? b->data()[0] : -1));
    } else if (cmd == "close") {
        std::string name;
        in >> name;
        g_mutexes.erase(name);
        g_queues.erase(name);
        g_buffers.erase(name);
        Say("closed");
    } else if (cmd == "proxy") {
        // proxy <channel>: the plug-in's proxy with its outgoing channel created.
        std::string channel;
        in >> channel;
        g_proxy.reset(new PeerProxy(channel));
        g_proxy->setTimings(ShortTimings(2000, 4000, 200));
        g_proxy->createOutgoingChannel();
        Say("ok");
    } else if (cmd == "proxy-peer") {
        // proxy-peer <pid> [token]: the peer's channel
        int pid = 0;
        std::string token;
        in >> pid >> token;
        g_proxy->setPeerProcessId(pid);
        g_proxy->openIncomingChannel(token);
        Say("ok");
    } else if (cmd == "ping") {
        const auto answer = g_proxy->sendAndWait<msgPing, msgPingResponse>(msgPing());
        Say("pong " + std::to_string(answer->selector) + " " + answer->channelToken);
    } else if (cmd == "post") {
        // post <selector>: a 4-byte record
        int selector = 0;
        in >> selector;
        const unsigned char bytes[4] = {static_cast<unsigned char>(selector), static_cast<unsigned char>(selector >> 8),
                                        static_cast<unsigned char>(selector >> 16),
                                        static_cast<unsigned char>(selector >> 24)};
        g_proxy->sendMessageBytes(bytes, 4);
        Say("posted");
    } else if (cmd == "serve") {
        // serve <ms>: receives one request of the server and names its selector.
        int ms = 0;
        in >> ms;
        MessageSlot slot;
        if (g_proxy->incomingChannel()->receiveRequest(slot.data(), slot.size(), ms))
            Say("request " + std::to_string(SelectorOf(slot.data())) + " " +
                std::to_string(wire::GetInt32(slot.data() + 4)));
        else
            Say("none");
    } else if (cmd == "answer") {
        // answer <selector> <value>: an 8-byte answer record.
        int selector = 0, value = 0;
        in >> selector >> value;
        uint8_t bytes[8];
        wire::PutInt32(bytes, selector);
        wire::PutInt32(bytes + 4, value);
        g_proxy->sendResponseBytes(bytes, 8);
        Say("answered");
    } else if (cmd == "echo") {
        // echo <count>: answers each request of the server with its own bytes.
        long count = 0;
        in >> count;
        MessageSlot slot;
        for (long i = 0; i < count; ++i) {
            if (!g_proxy->incomingChannel()->receiveRequest(slot.data(), slot.size(), 10000))
                break;
            g_proxy->incomingChannel()->sendResponse(slot.data(), slot.size(), 10000);
        }
        Say("echoed");
    } else if (cmd == "drop-proxy") {
        g_proxy.reset();
        Say("dropped");
    } else if (cmd == "exit") {
        g_proxy.reset();
        g_buffers.clear();
        g_queues.clear();
        g_mutexes.clear();
        std::exit(0);
    } else if (cmd == "vanish") {
        // Ends without closing anything, as a killed process would.
        std::fflush(stdout);
        ::_exit(7);
    } else {
        Say("error unknown command");
    }
}

} // namespace

int main()
{
    std::string line;
    while (std::getline(std::cin, line)) {
        try {
            Run(line);
        } catch (const std::exception& e) {
            Say(std::string("error ") + e.what());
        }
    }
    return 0;
}
