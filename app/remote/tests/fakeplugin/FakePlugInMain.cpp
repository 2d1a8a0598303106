// A scripted stand-in for the filter plug-in. It reads one command per line
// on stdin and answers with one line on stdout; between commands it serves
// the server's requests the way the plug-in does (pixels from its fake
// host document, rendered tiles into the document's output, colours by a
// fixed rule), and it keeps a log of what the server asked, for the tests
// to check. Built on the plug-in's build of the messaging library.
//
// Commands (answers in brackets):
//   connect                        a new channel, the plug-in's queues [ok <channel> <pid>]
//   launch <program> [args...]     start the server, ping it, open its queues [ok <server pid>]
//   attach <pid>                   the same for a server that is already running [ok]
//   image <w> <h> <bytes per sample> <channels> | image-raw <path> <w> <h> <bps> <channels> [ok]
//   mask <l> <t> <r> <b> [full] | mask none [ok]   (full: no ellipse, every sample full)
//   model <colour model> <transparency 0|1> [ok]
//   session                        post msgSessionInfo [ok]
//   add-image [3|4] [id]           post msgAddImage (or with pixels), id 1 unless given [ok]
//   apply-flag <0|1>, show-ui, hide-ui, activate, exit-message [ok]
//   release <seconds>              post msgRelease [ok]
//   post <selector>                post a bare 4-byte record [ok]
//   set-params <hex blob> | set-params-name <buffer name> [result <r>]
//   get-params [short]             the blob back; "short" makes the buffer a byte too small
//                                  [result <r> size <n> blob <hex>]
//   new-layer                      [layer <display name>|<identifier>|<flags>|<title>]
//   serve <ms>                     serve requests until none came for that long [served <n>]
//   serve-until-stop <ms>          serve requests until the line "stop" comes, then until none
//                                  came for <ms> [served <n>]
//   render [ms]                    post msgRender, serve until msgRenderFinished
//                                  [finished <id> <result> tiles <n> progress <first> <last> <monotone>]
//   render-die                     post msgRender, serve, and end at once (status 9, no answer)
//                                  when the first output tile arrives, as a host that dies
//   ack <result> [after <k>]       answer tiles with <result> (after k tiles answered 0)
//   input-answer <result>          answer input reads with <result>
//   cancel-on-poll <0|1>           answer the server's abort polls with a cancel
//   log | log-clear                the requests seen [log <entries>]
//   output-dump <path>             [ok]
//   wait-exit <ms>                 wait for the launched server to end [exited <status>|running]
//   quit                           end this program

#include "FakeHost.h"

#include "ipc/ChannelName.h"
#include "ipc/IPCMemoryBuffer.h"
#include "ipc/ParameterBlobFormat.h"
#include "ipc/ProxyBase.h"
#include "platform/process/ProcessHandle.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace didora;
using namespace didora::fakeplugin;

class FakeProxy : public ProxyBase {
public:
    using ProxyBase::createOutgoingChannel;
    using ProxyBase::openIncomingChannel;
    using ProxyBase::setName;
    using ProxyBase::setPeerProcessId;
};

struct State {
    FakeProxy proxy;
    FakeHost host;
    IPCMemoryBuffer inView{false};
    IPCMemoryBuffer maskView{false};
    bool maskFull = false; ///< the mask is full everywhere (the session says it covers all)
    IPCMemoryBuffer outView{false};
    IPCMemoryBuffer ccOutView{false};
    IPCMemoryBuffer ccInView{false};
    std::shared_ptr<platform::ProcessHandle> server;
    int32_t serverPid = 0;
    int32_t ackResult = 0;
    int ackAfter = 0;
    int32_t inputAnswer = 0;
    bool cancelOnPoll = false;
    bool dieOnWrite = false;
    int tilesWritten = 0;
    std::vector<int32_t> progress;
    int polls = 0;
    bool finished = false;
    int32_t finishedId = 0;
    int32_t finishedResult = 0;
    std::string log;
};

State* g = nullptr;

// Command lines from stdin, read straight from the descriptor, so that
// whether a line waits can be told without blocking.
class Input {
public:
    /// The next line; false at the end of the input.
    bool Next(std::string& line)
    {
        while (m_buffer.find('\n') == std::string::npos) {
            if (m_ended)
                return false;
            Fill(-1);
        }
        const size_t end = m_buffer.find('\n');
        line = m_buffer.substr(0, end);
        m_buffer.erase(0, end + 1);
        return true;
    }
    /// Whether a whole line (or the end of the input) is there now.
    bool Waiting()
    {
        if (m_buffer.find('\n') != std::string::npos || m_ended)
            return true;
        Fill(0);
        return m_buffer.find('\n') != std::string::npos || m_ended;
    }

private:
    bool Fill(int timeoutMs)
    {
        pollfd input{0, POLLIN, 0};
        if (::poll(&input, 1, timeoutMs) <= 0)
            return false;
        char bytes[4096];
        const ssize_t n = ::read(0, bytes, sizeof bytes);
        if (n <= 0) {
            m_ended = true;
            return false;
        }
        m_buffer.append(bytes, static_cast<size_t>(n));
        return true;
    }

    std::string m_buffer;
    bool m_ended = false;
};

Input input;

void Say(const std::string& line)
{
    std::cout << line << std::endl;
}

std::string RectText(const Rect& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

void Log(const std::string& entry)
{
    g->log += entry + " ";
}

std::string Hex(const uint8_t* p, size_t n)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s.push_back(digits[p[i] >> 4]);
        s.push_back(digits[p[i] & 15]);
    }
    return s.empty() ? "-" : s;
}

std::vector<uint8_t> Unhex(const std::string& s)
{
    std::vector<uint8_t> out;
    if (s == "-")
        return out;
    for (size_t i = 0; i + 1 < s.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(s.substr(i, 2), nullptr, 16)));
    return out;
}

/// Opens a view when the request says the buffer is new or names another one.
void Follow(IPCMemoryBuffer& view, const std::string& name, bool isNew)
{
    if (isNew || view.name() != name || !view.data())
        view.open(name);
}

/// A payload laid out as the request describes it, if it fits the mapping.
bool PayloadView(IPCMemoryBuffer& view, const Rect& area, int32_t rowBytes, int32_t bytesPerSample, int32_t channels,
                 KWImageBuffer& out)
{
    if (area.IsEmpty() || rowBytes <= 0 || bytesPerSample <= 0 || channels <= 0)
        return false;
    if (static_cast<int64_t>(area.Height()) * rowBytes > view.size() ||
        static_cast<int64_t>(area.Width()) * bytesPerSample * channels > rowBytes)
        return false;
    out = KWImageBuffer(view.data(), rowBytes, bytesPerSample, channels, area);
    return true;
}

void OnReadInput(const MessageSlot& m)
{
    const msgReadScaledInputPixels q = msgReadScaledInputPixels::Decode(m.data());
    Log("16:" + RectText(q.area) + ":" + std::to_string(q.newBuffer));
    if (g->inputAnswer != 0) {
        g->proxy.sendResponse(msgReadScaledInputPixelsResponse(g->inputAnswer));
        return;
    }
    Follow(g->inView, q.bufferName, q.newBuffer != 0);
    KWImageBuffer payload;
    if (g->host.image && PayloadView(g->inView, q.area, q.rowBytes, q.bytesPerSample, q.channels, payload))
        payload.CopyRectFrom(q.area, *g->host.image);
    g->proxy.sendResponse(msgReadScaledInputPixelsResponse(0));
}

void OnReadMask(const MessageSlot& m)
{
    const msgReadScaledMaskPixels q = msgReadScaledMaskPixels::Decode(m.data());
    Log("18:" + RectText(q.area) + ":" + std::to_string(q.newBuffer));
    msgReadScaledMaskPixelsResponse answer;
    if (g->host.mask && !q.noMask) {
        Follow(g->maskView, q.bufferName, q.newBuffer != 0);
        KWImageBuffer payload;
        if (PayloadView(g->maskView, q.area, q.rowBytes, q.bytesPerSample, q.channels, payload))
            payload.CopyRectFrom(q.area, *g->host.mask);
        answer.maskDelivered = 1;
    }
    g->proxy.sendResponse(answer);
}

void OnWriteOutput(const MessageSlot& m)
{
    if (g->dieOnWrite)
        ::_exit(9);
    const msgWriteOutputPixels q = msgWriteOutputPixels::Decode(m.data());
    Log("20:" + RectText(q.area) + ":" + std::to_string(q.nameChanged) + ":" + q.bufferName);
    Follow(g->outView, q.bufferName, q.nameChanged != 0);
    KWImageBuffer payload;
    if (g->host.output && PayloadView(g->outView, q.area, q.rowBytes, q.bytesPerSample, q.channels, payload))
        g->host.output->CopyRectFrom(q.area, payload);
    ++g->tilesWritten;
    const int32_t result = g->tilesWritten > g->ackAfter ? g->ackResult : 0;
    g->proxy.sendMessage(msgOutputWritten(result));
}

void OnProgress(const MessageSlot& m)
{
    const msgProgress p = msgProgress::Decode(m.data());
    Log("36:" + std::to_string(p.done));
    if (p.done == -1) {
        ++g->polls;
        if (g->cancelOnPoll)
            g->proxy.sendMessage(msgProgress());
    } else {
        g->progress.push_back(p.done);
    }
}

void OnRenderFinished(const MessageSlot& m)
{
    const msgRenderFinished f = msgRenderFinished::Decode(m.data());
    Log("24:" + std::to_string(f.result));
    g->finished = true;
    g->finishedId = f.imageId;
    g->finishedResult = f.result;
}

void OnConvertColor(const MessageSlot& m)
{
    msgConvertColor q = msgConvertColor::Decode(m.data());
    Log("31:" + std::to_string(q.sourceModel) + ">" + std::to_string(q.targetModel) + ":" +
        std::to_string(q.components[0]) + "," + std::to_string(q.components[1]) + "," +
        std::to_string(q.components[2]) + "," + std::to_string(q.components[3]));
    // A fixed rule the tests can check: every component becomes 255 - v.
    for (uint16_t& c : q.components)
        c = static_cast<uint16_t>(255 - c);
    q.result = 0;
    g->proxy.sendResponse(q);
}

void OnConvertImage(const MessageSlot& m)
{
    const msgConvertByteImageColorSpace q = msgConvertByteImageColorSpace::Decode(m.data());
    Log("32:" + RectText(q.area) + ":" + std::to_string(q.sourceColorModel) + ">" + std::to_string(q.targetColorModel));
    IPCMemoryBuffer buffer(false);
    buffer.open(q.bufferName);
    // Inverts the samples in place (a stand-in for the host's conversion).
    const int64_t bytes = static_cast<int64_t>(q.area.Height()) * q.rowBytes;
    for (int64_t i = 0; i < bytes && i < buffer.size(); ++i)
        buffer.data()[i] = static_cast<uint8_t>(255 - buffer.data()[i]);
    g->proxy.sendResponse(msgConverByteImageColorSpaceResponse(g->inputAnswer));
}

void OnColorCorrect(const MessageSlot& m)
{
    const msgColorCorrect q = msgColorCorrect::Decode(m.data());
    Log("34:" + RectText(q.area) + ":" + std::to_string(q.outNameChanged) + std::to_string(q.inNameChanged) +
        std::to_string(q.inPlace));
    Follow(g->ccOutView, q.outBufferName, q.outNameChanged != 0);
    if (!q.inPlace) {
        Follow(g->ccInView, q.inBufferName, q.inNameChanged != 0);
        const int64_t pixels = static_cast<int64_t>(q.area.Width()) * q.area.Height();
        for (int64_t i = 0; i < pixels && (i + 1) * 4 <= g->ccInView.size(); ++i) {
            const int64_t x = i % q.area.Width(), y = i / q.area.Width();
            const uint8_t* p = g->ccOutView.data() + y * q.rowBytes + x * q.pixelBytes;
            uint8_t* d = g->ccInView.data() + i * 4;
            d[0] = p[2];
            d[1] = p[1];
            d[2] = p[0];
            d[3] = q.hasAlpha ? p[3] : 255;
        }
    }
    g->proxy.sendResponse(msgColorCorrectResponse(0));
}

bool ServeOne(int ms)
{
    MessageSlot slot;
    if (!g->proxy.incomingChannel() || !g->proxy.incomingChannel()->receiveRequest(slot.data(), slot.size(), ms))
        return false;
    const int32_t selector = SelectorOf(slot.data());
    if (selector == 5 || selector == 6)
        Log(std::to_string(selector));
    g->proxy.handleRequest(slot);
    return true;
}

void Ping()
{
    g->proxy.openIncomingChannel(g->proxy.sendAndWait<msgPing, msgPingResponse>(msgPing())->channelToken);
}

void Run(const std::string& line)
{
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    if (cmd == "connect") {
        g->proxy.setName(MakeChannelName());
        g->proxy.createOutgoingChannel();
        Say("ok " + g->proxy.name() + " " + std::to_string(::getpid()));
    } else if (cmd == "launch") {
        std::vector<std::string> args;
        std::string a;
        while (in >> a)
            args.push_back(a);
        args.insert(args.begin() + 1, "-server:" + g->proxy.name());
        args.insert(args.begin() + 2, "-clientpid:" + std::to_string(::getpid()));
        const pid_t child = ::fork();
        if (child == 0) {
            std::vector<char*> argv;
            for (std::string& s : args)
                argv.push_back(&s[0]);
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        g->serverPid = child;
        g->proxy.setPeerProcessId(child);
        g->server = platform::ProcessHandle::Open(child);
        Ping();
        Say("ok " + std::to_string(child));
    } else if (cmd == "attach") {
        int pid = 0;
        in >> pid;
        g->serverPid = pid;
        g->proxy.setPeerProcessId(pid);
        Ping();
        Say("ok");
    } else if (cmd == "image") {
        int w, h, bps, ch;
        in >> w >> h >> bps >> ch;
        g->host.MakePattern(w, h, bps, ch);
        Say("ok");
    } else if (cmd == "image-raw") {
        std::string path;
        int w, h, bps, ch;
        in >> path >> w >> h >> bps >> ch;
        Say(g->host.LoadRaw(path, w, h, bps, ch) ? "ok" : "error cannot read");
    } else if (cmd == "mask") {
        std::string first;
        in >> first;
        if (first == "none") {
            g->host.mask.reset();
        } else {
            int t, r, b;
            std::string full;
            in >> t >> r >> b >> full;
            g->host.MakeMask(Rect(std::stoi(first), t, r, b), full == "full");
            g->maskFull = full == "full";
        }
        Say("ok");
    } else if (cmd == "model") {
        int model = 0, transparency = 0;
        in >> model >> transparency;
        g->host.colorModel = model;
        g->host.transparency = transparency != 0;
        if (transparency && g->host.colorChannels > 0)
            g->host.colorChannels = g->host.image->channels - 1;
        Say("ok");
    } else if (cmd == "session") {
        msgSessionInfo info;
        info.Flag(msgSessionInfo::kNewLayerCapable) = 1;
        info.Flag(msgSessionInfo::kMaskCoversAll) = !g->host.mask || g->maskFull ? 1 : 0;
        const uint16_t bg[4] = {10, 20, 30, 255}, fg[4] = {200, 100, 50, 255};
        std::memcpy(info.background, bg, sizeof bg);
        std::memcpy(info.foreground, fg, sizeof fg);
        g->proxy.sendMessage(info);
        Say("ok");
    } else if (cmd == "add-image") {
        int selector = 3, id = 1;
        in >> selector >> id;
        msgAddImage image;
        image.selector = selector == 4 ? 4 : 3;
        image.imageId = id;
        image.bytesPerSample = static_cast<uint8_t>(g->host.image->bytesPerSample);
        image.hasMask = g->host.mask ? 1 : 0;
        image.hasSelection = g->host.mask ? 1 : 0;
        image.documentName = u"Fake Document";
        image.imageRect = g->host.image->bounds;
        image.documentRect = g->host.image->bounds;
        image.maskRect = g->host.mask ? g->host.mask->bounds : g->host.image->bounds;
        image.colorModel = static_cast<uint8_t>(g->host.colorModel);
        image.colorChannels = static_cast<uint8_t>(g->host.colorChannels);
        image.hasTransparency = g->host.transparency ? 1 : 0;
        g->proxy.sendMessage(image);
        Say("ok");
    } else if (cmd == "apply-flag") {
        int flag = 0;
        in >> flag;
        msgApplyFlag m;
        m.flag = static_cast<uint8_t>(flag);
        g->proxy.sendMessage(m);
        Say("ok");
    } else if (cmd == "show-ui") {
        g->proxy.sendMessage(msgShowUI());
        Say("ok");
    } else if (cmd == "hide-ui") {
        g->proxy.sendMessage(msgHideUI());
        Say("ok");
    } else if (cmd == "activate") {
        g->proxy.sendMessage(msgActivateWindow());
        Say("ok");
    } else if (cmd == "exit-message") {
        g->proxy.sendMessage(msgExit());
        Say("ok");
    } else if (cmd == "post") {
        int selector = 0;
        in >> selector;
        uint8_t bytes[4];
        wire::PutInt32(bytes, selector);
        g->proxy.sendMessageBytes(bytes, 4);
        Say("ok");
    } else if (cmd == "release") {
        int seconds = 0;
        in >> seconds;
        g->proxy.outgoingChannel()->setOwnership(false);
        g->proxy.sendMessage(msgRelease(seconds));
        Say("ok");
    } else if (cmd == "set-params" || cmd == "set-params-name") {
        std::string arg;
        in >> arg;
        std::unique_ptr<IPCMemoryBuffer> buffer;
        msgSetParameters m;
        if (cmd == "set-params") {
            const std::vector<uint8_t> blob = Unhex(arg);
            buffer.reset(new IPCMemoryBuffer("SetParams", std::to_string(::getpid()), static_cast<int32_t>(blob.size()), true));
            if (!blob.empty())
                std::memcpy(buffer->data(), blob.data(), blob.size());
            m.bufferName = buffer->name();
        } else {
            m.bufferName = arg;
        }
        const auto answer = g->proxy.sendAndWait<msgSetParameters, msgSetParametersResponse>(m);
        Say("result " + std::to_string(answer->value));
    } else if (cmd == "get-params") {
        std::string option;
        in >> option;
        const auto size = g->proxy.sendAndWait<msgGetParametersSize, msgGetParametersSizeResponse>(msgGetParametersSize());
        const int32_t bytes = size->value - (option == "short" ? 1 : 0);
        IPCMemoryBuffer buffer("GetParams", std::to_string(::getpid()), bytes < 0 ? 0 : bytes, true);
        msgGetParameters m;
        m.bufferName = buffer.name();
        const auto answer = g->proxy.sendAndWait<msgGetParameters, msgGetParametersResponse>(m);
        Say("result " + std::to_string(answer->value) + " size " + std::to_string(size->value) + " blob " +
            Hex(buffer.data(), static_cast<size_t>(buffer.size())));
    } else if (cmd == "new-layer") {
        const auto a = g->proxy.sendAndWait<msgGetNewLayerParameters, msgGetNewLayerParametersResponse>(
            msgGetNewLayerParameters());
        std::string title;
        for (char16_t c : a->windowTitle)
            title.push_back(c < 128 ? static_cast<char>(c) : '?');
        Say("layer " + a->displayName + "|" + a->identifier + "|" + std::to_string(a->notMode2) +
            std::to_string(a->mode3) + std::to_string(a->mode4) + "|" + title);
    } else if (cmd == "serve") {
        int ms = 0;
        in >> ms;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        int n = 0;
        while (std::chrono::steady_clock::now() < end) {
            if (ServeOne(20)) {
                ++n;
                end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
            }
        }
        Say("served " + std::to_string(n));
    } else if (cmd == "serve-until-stop") {
        // However late the first request comes (a busy machine), it is served.
        int ms = 0;
        in >> ms;
        int n = 0;
        for (;;) {
            if (ServeOne(20))
                ++n;
            if (input.Waiting()) {
                std::string stop;
                input.Next(stop);
                break;
            }
        }
        for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
             std::chrono::steady_clock::now() < end;) {
            if (ServeOne(20)) {
                ++n;
                end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
            }
        }
        Say("served " + std::to_string(n));
    } else if (cmd == "render" || cmd == "render-die") {
        g->dieOnWrite = cmd == "render-die";
        int ms = 120000;
        in >> ms;
        g->finished = false;
        g->progress.clear();
        g->polls = 0;
        g->proxy.sendMessage(msgRender());
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!g->finished && std::chrono::steady_clock::now() < end) {
            if (!ServeOne(250) && !g->proxy.isPeerAlive())
                break;
        }
        bool monotone = true;
        for (size_t i = 1; i < g->progress.size(); ++i)
            monotone = monotone && g->progress[i] >= g->progress[i - 1];
        const std::string first = g->progress.empty() ? "-" : std::to_string(g->progress.front());
        const std::string last = g->progress.empty() ? "-" : std::to_string(g->progress.back());
        if (!g->finished)
            Say("unfinished");
        else
            Say("finished " + std::to_string(g->finishedId) + " " + std::to_string(g->finishedResult) + " tiles " +
                std::to_string(g->tilesWritten) + " progress " + first + " " + last + " " +
                (monotone ? "monotone" : "jumps") + " polls " + std::to_string(g->polls));
    } else if (cmd == "ack") {
        std::string after;
        in >> g->ackResult >> after >> g->ackAfter;
        g->tilesWritten = 0;
        Say("ok");
    } else if (cmd == "input-answer") {
        in >> g->inputAnswer;
        Say("ok");
    } else if (cmd == "cancel-on-poll") {
        int on = 0;
        in >> on;
        g->cancelOnPoll = on != 0;
        Say("ok");
    } else if (cmd == "log") {
        Say("log " + g->log);
    } else if (cmd == "log-clear") {
        g->log.clear();
        g->tilesWritten = 0;
        Say("ok");
    } else if (cmd == "output-dump") {
        std::string path;
        in >> path;
        Say(g->host.DumpOutput(path) ? "ok" : "error cannot write");
    } else if (cmd == "wait-exit") {
        int ms = 0;
        in >> ms;
        if (!g->server || !g->server->WaitForEnd(ms)) {
            Say("running");
        } else {
            const int status = g->server->ExitStatus();
            Say("exited " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1));
        }
    } else if (cmd == "quit") {
        std::exit(0);
    } else {
        Say("error unknown command " + cmd);
    }
}

} // namespace

int main()
{
    State state;
    g = &state;
    state.proxy.registerHandler(msgOK::kSelector, [](const MessageSlot&) {});
    state.proxy.registerHandler(msgCancel::kSelector, [](const MessageSlot&) {});
    state.proxy.registerHandler(msgReadScaledInputPixels::kSelector, OnReadInput);
    state.proxy.registerHandler(msgReadScaledMaskPixels::kSelector, OnReadMask);
    state.proxy.registerHandler(msgWriteOutputPixels::kSelector, OnWriteOutput);
    state.proxy.registerHandler(msgRenderFinished::kSelector, OnRenderFinished);
    state.proxy.registerHandler(msgConvertColor::kSelector, OnConvertColor);
    state.proxy.registerHandler(msgConvertByteImageColorSpace::kSelector, OnConvertImage);
    state.proxy.registerHandler(msgColorCorrect::kSelector, OnColorCorrect);
    state.proxy.registerHandler(msgProgress::kSelector, OnProgress);
    std::string line;
    while (input.Next(line)) {
        try {
            Run(line);
        } catch (const std::exception& e) {
            Say(std::string("error ") + e.what());
        }
    }
    return 0;
}
