// A stand-in for the render server in the plug-in's tests: started by the
// plug-in like the real server (-server:<channel> -clientpid:<pid>), it
// answers pings and the parameter requests, writes what it receives to a
// trace file and acts on a script, so the plug-in's side of the link can be
// tested message by message beside the real server.
//
// Environment:
//   DIDORA_FAKE_SERVER_TRACE   file that gets "argv <arg>" lines, then one
//                              "recv <selector>" line per message received and
//                              lines for what requests were answered with
//   DIDORA_FAKE_SERVER_SCRIPT  rules "WHEN=ACTION,ACTION;..." where WHEN is
//                              "start" or a received selector and each
//                              ACTION is one of
//                                post:N       post a selector-only record N
//                                finish:R     post msgRenderFinished {24, 1, R}
//                                progress:D   post msgProgress {36, D, 1000}
//                                render       read the image, write it back inverted,
//                                             report progress, poll for abort, finish
//                                colors       ask for one colour, an image and a
//                                             display conversion
//                                correct      display correction, into a second
//                                             buffer and in place
//                                bad-input-row, bad-input-size, bad-name,
//                                bad-mask, bad-output, bad-output-planes
//                                             requests the plug-in must refuse
//                                sleep:MS     sleep
//                                exit         end with status 0
//                                die          end at once with status 3
//                                stop         stop itself (SIGSTOP): alive, silent
//   DIDORA_FAKE_SERVER_PARAMS  file holding the parameter blob the server
//                              answers msgGetParameters with (without it, the
//                              last blob it received, or nothing)
// The server ends on msgExit (25) and when the plug-in's process has gone.

#include "ipc/ClientProxy.h"
#include "ipc/IPCMemoryBuffer.h"
#include "ipc/Messages.h"
#include "ipc/WireFormat.h"

#include <csignal>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace didora;

namespace {

// Opened in main only when the trace variable is set; otherwise it stays closed and tracing does
// nothing.
std::ofstream trace;
// Maps "start" or a selector written in decimal to its actions in script order. It is filled once
// in main and not changed afterwards.
std::map<std::string, std::vector<std::string>> rules;
// The blob served to selectors 12 and 14: first the contents of the preset file, if any, then
// whatever the latest selector 10 delivered.
std::vector<uint8_t> parameters;
// Last image description decoded by Answer; its fields mean something only once haveImage is true.
msgAddImage image;
bool haveImage = false;
// Handshake flag for output requests: the requester clears it, sends, then processes messages
// until Answer sets it on selector 21.
bool outputWritten = false;
// Valid for the current request only after outputWritten has turned true.
int32_t outputResult = 0;
bool cancelRequested = false;
// Kept between renders, so the plug-in has to be told a buffer name only for the first write and
// after a growth.
std::unique_ptr<IPCMemoryBuffer> outData;

void Trace(const std::string& line)
{
    // std::endl flushes every line, so lines already traced are in the file even when the process
    // then ends through _exit or stops itself.
    if (trace.is_open())
        trace << line << std::endl;
}

std::vector<std::string> Split(const std::string& s, char sep)
{
    std::vector<std::string> parts;
    std::stringstream in(s);
    std::string part;
    // Empty parts are dropped, so "a;;b;" gives two parts and a trailing separator does no harm.
    while (std::getline(in, part, sep))
        if (!part.empty())
            parts.push_back(part);
    return parts;
}

// Sends a record made only of 32-bit integers, the selector first: {24, 1, 0} becomes 12 bytes.
void Post(ClientProxy& proxy, const std::vector<int32_t>& fields)
{
    std::vector<uint8_t> bytes(fields.size() * 4);
    for (size_t i = 0; i < fields.size(); ++i)
        wire::PutInt32(bytes.data() + i * 4, fields[i]);
    proxy.sendMessageBytes(bytes.data(), bytes.size());
}

// Rounds a row length up to a multiple of four: 15 becomes 16, and 16 stays 16. The parameter is
// 64-bit so callers can multiply width, channels and depth without overflowing before the
// rounding.
int32_t Pad4(int64_t n)
{
    return int32_t((n + 3) / 4 * 4);
}

// Reads the whole image, writes its colour samples back inverted as one tile,
// reports progress, polls for an abort and finishes.
void Render(ClientProxy& proxy)
{
    // A render scripted before selector 3 or 4 has arrived still sends a finish record, with
    // result -1.
    if (!haveImage) {
        Post(proxy, {24, 1, -1});
        return;
    }
    const Rect area = image.imageRect;
    const int32_t w = area.Width(), h = area.Height();
    const int32_t bps = image.bytesPerSample;
    const int32_t c = image.colorChannels;
    // Input pixels carry one extra sample after the colours when the image has transparency; the
    // output rows hold colours only, so the two strides are computed separately.
    const int32_t inChannels = c + (image.hasTransparency ? 1 : 0);
    const int32_t inRowBytes = Pad4(int64_t(w) * inChannels * bps);
    // Must live until the inversion loop is done, because the plug-in fills it by name and the
    // loop reads it directly.
    IPCMemoryBuffer in("In", proxy.name(), inRowBytes * h, true);
    msgReadScaledInputPixels read;
    read.area = area;
    // The buffer is created anew on each call, so each request announces it as new.
    read.newBuffer = 1;
    read.rowBytes = inRowBytes;
    read.bytesPerSample = bps;
    read.channels = inChannels;
    read.bufferName = in.name();
    const int32_t readResult = proxy.sendAndWait<msgReadScaledInputPixels, msgReadScaledInputPixelsResponse>(read)->value;
    Trace("input " + std::to_string(readResult));
    // Read result -128 becomes finish result 1, the value also used below for a cancelled render;
    // any other failure becomes -1.
    if (readResult != 0) {
        Post(proxy, {24, 1, readResult == -128 ? 1 : -1});
        return;
    }
    const int32_t outRowBytes = Pad4(int64_t(w) * c * bps);
    bool grown = false;
    if (!outData)
        outData = std::make_unique<IPCMemoryBuffer>("OutData", proxy.name(), 2097152, true);
    // The initial size serves small images; a larger one makes the buffer grow, and what grow
    // returns decides below whether the name is announced again.
    if (outRowBytes * h > outData->size())
        grown = outData->grow(outRowBytes * h);
    // Static, so it covers the whole process: true until the first write request has been filled
    // in.
    static bool first = true;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            // Only the colour samples are visited, which skips the alpha sample. With 4 input
            // channels, 3 colours and 1 byte per sample, pixel 1 is read from offset 4 and written
            // to offset 3 of its row.
            for (int32_t s = 0; s < c; ++s) {
                const uint8_t* src = in.data() + int64_t(y) * inRowBytes + (int64_t(x) * inChannels + s) * bps;
                uint8_t* dst = outData->data() + int64_t(y) * outRowBytes + (int64_t(x) * c + s) * bps;
                if (bps == 1) {
                    dst[0] = uint8_t(255 - src[0]);
                } else {
                    // Two-byte samples run from 0 to 32768, not 65535. The clamp comes before the
                    // subtraction so that larger values cannot wrap: 0 gives 32768, 32768 gives 0
                    // and 40000 also gives 0. memcpy avoids any alignment demand on the mapped
                    // bytes.
                    uint16_t v;
                    std::memcpy(&v, src, 2);
                    v = uint16_t(32768 - std::min<uint16_t>(v, 32768));
                    std::memcpy(dst, &v, 2);
                }
            }
        }
    }
    msgWriteOutputPixels write;
    write.area = area;
    write.rowBytes = outRowBytes;
    write.bytesPerSample = bps;
    write.channels = c;
    write.colorModel = image.colorModel;
    write.colorChannels = c;
    write.hasAlpha = 0;
    write.bufferName = outData->name();
    write.nameChanged = (first || grown) ? 1 : 0;
    first = false;
    // Cleared before sending, or an earlier answer would end the wait below at once.
    outputWritten = false;
    proxy.sendMessage(write);
    // Processing messages here lets the handler for selector 21 run and set the flag; scripted
    // rules for messages that arrive meanwhile run nested inside this wait. If nothing was
    // processed and the plug-in has gone, the process ends with status 4, as main does.
    while (!outputWritten)
        if (!proxy.processRequest(10) && !proxy.isPeerAlive())
            std::exit(4);
    Trace("written " + std::to_string(outputResult));
    proxy.postProgress(msgProgress{msgProgress::kSelector, 500, 1000});
    msgProgress poll;
    // A done value of -1 turns the progress record into an abort poll.
    poll.done = -1;
    proxy.postProgress(poll);
    // The plug-in answers an abort poll only when the host's user cancelled.
    for (int i = 0; i < 30 && !cancelRequested; ++i)
        proxy.processRequest(10);
    Trace(cancelRequested ? "cancelled" : "not cancelled");
    // Result 1 covers both a refused output and a cancel; 0 means the output was accepted and no
    // cancel was seen.
    Post(proxy, {24, 1, outputResult != 0 || cancelRequested ? 1 : 0});
}

void Colors(ClientProxy& proxy)
{
    msgConvertColor convert;
    convert.sourceModel = 0;
    convert.components[0] = 10;
    convert.components[1] = 20;
    convert.components[2] = 30;
    convert.targetModel = 4;
    const auto answer = proxy.sendAndWait<msgConvertColor, msgConvertColor>(convert);
    Trace("color " + std::to_string(answer->components[0]) + " " + std::to_string(answer->targetModel));

    // Holds the source pixels and, after the request, the converted ones; 18 of its 64 bytes are
    // used by the source.
    IPCMemoryBuffer pixels("imagecnvcolor", proxy.name(), 64, false);
    // Six neutral RGB pixels in equal steps, 0, 40 and so on up to 200, so the converted row is
    // easy to check in the trace.
    for (int i = 0; i < 6; ++i) {
        pixels.data()[i * 3 + 0] = uint8_t(i * 40);
        pixels.data()[i * 3 + 1] = uint8_t(i * 40);
        pixels.data()[i * 3 + 2] = uint8_t(i * 40);
    }
    msgConvertByteImageColorSpace image;
    image.area = Rect(0, 0, 6, 1);
    image.rowBytes = 18;
    image.bytesPerSample = 1;
    image.channels = 3;
    image.sourceColorModel = 0;
    image.sourceColorChannels = 3;
    image.targetColorModel = 4;
    image.targetColorChannels = 1;
    image.bufferName = pixels.name();
    const int32_t r = proxy.sendAndWait<msgConvertByteImageColorSpace, msgConverByteImageColorSpaceResponse>(image)->value;
    // The target has one channel, so the result is read as six bytes from the start of the same
    // buffer, one for each pixel.
    std::string gray;
    for (int i = 0; i < 6; ++i)
        gray += " " + std::to_string(pixels.data()[i]);
    Trace("image " + std::to_string(r) + gray);
}

// Requests whose geometry or buffer the plug-in must refuse; each answer goes
// to the trace as "<what> <result>".
void Malformed(ClientProxy& proxy, const std::string& what)
{
    // Without an image the requests use 8 x 8 pixels, 3 channels and 1 byte per sample: rows of 24
    // bytes and a buffer of 192.
    const Rect area = haveImage ? image.imageRect : Rect(0, 0, 8, 8);
    const int32_t w = area.Width(), h = area.Height();
    const int32_t bps = haveImage ? image.bytesPerSample : 1;
    const int32_t channels = haveImage ? image.colorChannels + (image.hasTransparency ? 1 : 0) : 3;
    const int32_t rowBytes = Pad4(int64_t(w) * channels * bps);
    // Uses the same name prefixes as Render, so the name is ordinary in every case but "bad-name",
    // where the geometry is left valid and the name alone is the reason to refuse.
    const std::string prefix = what == "bad-output" || what == "bad-output-planes" ? "OutData"
                               : what == "bad-name"                               ? "Evil"
                                                                                  : "In";
    IPCMemoryBuffer buffer(prefix, proxy.name(), rowBytes * h, true);
    // A known fill lets the input cases tell afterwards whether the plug-in wrote anything.
    std::memset(buffer.data(), 0x5a, size_t(buffer.size()));
    if (what == "bad-output" || what == "bad-output-planes") {
        msgWriteOutputPixels write;
        write.area = area;
        write.rowBytes = what == "bad-output" ? rowBytes * 2 : rowBytes; // twice the rows the buffer holds
        write.bytesPerSample = bps;
        // Two planes more than the row has room for: in the 8 x 8 case 5 channels need 40 bytes,
        // while the row is 24.
        write.channels = what == "bad-output" ? channels : channels + 2;
        write.colorChannels = channels;
        write.bufferName = buffer.name();
        write.nameChanged = 1;
        // Same handshake as in Render: clear, send, then process messages until selector 21
        // arrives.
        outputWritten = false;
        proxy.sendMessage(write);
        while (!outputWritten)
            if (!proxy.processRequest(10) && !proxy.isPeerAlive())
                std::exit(4);
        Trace(what + " " + std::to_string(outputResult));
        return;
    }
    if (what == "bad-mask") {
        // Sized for four bytes per pixel, so the buffer does hold the requested area and only the
        // depth is unacceptable.
        IPCMemoryBuffer mask("MaskBuffer", proxy.name(), w * h * 4, true);
        msgReadScaledMaskPixels read;
        read.area = area;
        read.newBuffer = 1;
        read.rowBytes = w * 4;
        read.bytesPerSample = 4; // a depth the plug-in cannot serve
        read.bufferName = mask.name();
        const auto answer = proxy.sendAndWait<msgReadScaledMaskPixels, msgReadScaledMaskPixelsResponse>(read);
        Trace(what + " " + std::to_string(answer->result) + " " + std::to_string(answer->maskDelivered));
        return;
    }
    msgReadScaledInputPixels read;
    read.area = area;
    read.newBuffer = 1;
    // Half a row is too short for its pixels: 12 bytes in the 8 x 8 case, where 24 are needed.
    read.rowBytes = what == "bad-input-row" ? rowBytes / 2 : rowBytes;
    read.bytesPerSample = bps;
    read.channels = channels;
    read.bufferName = buffer.name();
    // In the 8 x 8 case this asks for 9 rows of 24 bytes, 216 in all, from a buffer of 192.
    if (what == "bad-input-size")
        read.area.bottom += 1; // one row more than mapped
    const int32_t answer = proxy.sendAndWait<msgReadScaledInputPixels, msgReadScaledInputPixelsResponse>(read)->value;
    // A refusal should leave the fill intact, so the trace reports the state of the buffer beside
    // the result code.
    bool untouched = true;
    for (int32_t i = 0; i < buffer.size(); ++i)
        untouched = untouched && buffer.data()[i] == 0x5a;
    Trace(what + " " + std::to_string(answer) + (untouched ? " untouched" : " written"));
}

// Display correction of a 3 x 2 picture, once into "CCInBuffer" (RGBA
// source, alpha kept) and once in place (RGB); the bytes go to the trace.
void Correct(ClientProxy& proxy)
{
    IPCMemoryBuffer source("CCOutBuffer", proxy.name(), 3145728, true);
    IPCMemoryBuffer target("CCInBuffer", proxy.name(), 3145728, true);
    // Two rows of three RGBA pixels, 12 bytes each. The alphas 10 to 60 all differ, so a lost or
    // shifted one shows in the trace.
    const uint8_t rgba[24] = {255, 0, 0, 10, 0, 255, 0, 20, 0, 0, 255, 30, 255, 255, 255, 40, 0, 0, 0, 50, 128, 128, 128, 60};
    std::memcpy(source.data(), rgba, sizeof rgba);
    msgColorCorrect q;
    q.area = Rect(0, 0, 3, 2);
    q.rowBytes = 12;
    q.bytesPerSample = 1;
    q.channels = 4;
    q.pixelBytes = 4;
    q.colorModel = 0;
    q.colorChannels = 3;
    q.hasAlpha = 1;
    q.outBufferName = source.name();
    // Both names are new to the plug-in in this first request.
    q.outNameChanged = 1;
    q.inNameChanged = 1;
    q.inPlace = 0;
    q.inBufferName = target.name();
    int32_t r = proxy.sendAndWait<msgColorCorrect, msgColorCorrectResponse>(q)->value;
    std::string bytes;
    for (int i = 0; i < 24; ++i)
        bytes += " " + std::to_string(target.data()[i]);
    Trace("correct " + std::to_string(r) + bytes);

    // Three RGB pixels take 9 bytes, so each 12-byte row ends in three filler bytes of 9; the
    // trace shows whether they were left alone.
    const uint8_t rgb[24] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9, 255, 255, 255, 0, 0, 0, 128, 128, 128, 9, 9, 9};
    std::memcpy(source.data(), rgb, sizeof rgb);
    // The request is reused: area, row length and buffer names stay as set above, and only what
    // differs for RGB in place is changed.
    q.channels = 3;
    q.pixelBytes = 3;
    q.hasAlpha = 0;
    q.inPlace = 1;
    // The source buffer was already announced by the first request.
    q.outNameChanged = 0;
    r = proxy.sendAndWait<msgColorCorrect, msgColorCorrectResponse>(q)->value;
    // In place, the result is read from the source buffer, not from the target.
    bytes.clear();
    for (int i = 0; i < 24; ++i)
        bytes += " " + std::to_string(source.data()[i]);
    Trace("correct-in-place " + std::to_string(r) + bytes);
}

// Runs the actions scripted for one event, in order. It can be entered again while an action waits
// for messages, which is fine for the iteration because the rules no longer change. Verbs that
// match no branch are skipped.
void Run(ClientProxy& proxy, const std::string& when)
{
    const auto it = rules.find(when);
    if (it == rules.end())
        return;
    for (const std::string& action : it->second) {
        // "sleep:50" gives verb "sleep" and value 50. Without a colon the whole action is the verb
        // and the value is 0.
        const size_t colon = action.find(':');
        const std::string verb = action.substr(0, colon);
        const int32_t value = colon == std::string::npos ? 0 : std::atoi(action.c_str() + colon + 1);
        if (verb == "post")
            Post(proxy, {value});
        else if (verb == "finish")
            Post(proxy, {24, 1, value});
        else if (verb == "progress")
            Post(proxy, {36, value, 1000, 0});
        else if (verb == "render")
            Render(proxy);
        else if (verb == "colors")
            Colors(proxy);
        else if (verb == "correct")
            Correct(proxy);
        else if (verb.rfind("bad-", 0) == 0)
            Malformed(proxy, verb);
        else if (verb == "sleep")
            std::this_thread::sleep_for(std::chrono::milliseconds(value));
        else if (verb == "exit")
            std::exit(0);
        else if (verb == "die")
            _exit(3);
        else if (verb == "stop")
            ::raise(SIGSTOP);
    }
}

// Gives the built-in reply or state change for a message; the handler in main calls it before the
// scripted actions.
void Answer(ClientProxy& proxy, int32_t selector, const MessageSlot& m)
{
    switch (selector) {
    case 3:
    case 4:
        image = msgAddImage::Decode(m.data());
        haveImage = true;
        Trace("image-rect " + std::to_string(image.imageRect.left) + "," + std::to_string(image.imageRect.top) +
              "," + std::to_string(image.imageRect.right) + "," + std::to_string(image.imageRect.bottom) +
              " depth " + std::to_string(image.bytesPerSample) + " model " + std::to_string(image.colorModel) +
              " mask " + std::to_string(image.hasMask));
        break;
    // The blob is copied out of the plug-in's buffer, so it remains available after this mapping
    // is closed.
    case 10: {
        IPCMemoryBuffer buffer(false);
        buffer.open(msgSetParameters::Decode(m.data()).bufferName);
        parameters.assign(buffer.data(), buffer.data() + buffer.size());
        Trace("set-parameters " + std::to_string(parameters.size()));
        proxy.sendResponse(msgSetParametersResponse(0));
        break;
    }
    case 12: {
        IPCMemoryBuffer buffer(false);
        buffer.open(msgGetParameters::Decode(m.data()).bufferName);
        // A buffer that is too small gets -1 and no partial copy. An empty blob fits anywhere and
        // is answered with 0.
        const bool fits = size_t(buffer.size()) >= parameters.size();
        if (fits && !parameters.empty())
            std::memcpy(buffer.data(), parameters.data(), parameters.size());
        proxy.sendResponse(msgGetParametersResponse(fits ? 0 : -1));
        break;
    }
    case 14:
        proxy.sendResponse(msgGetParametersSizeResponse(int32_t(parameters.size())));
        break;
    // Releases the wait in Render or Malformed; both values are set within one handler call, so
    // the waiter sees them together.
    case 21:
        outputWritten = true;
        outputResult = msgOutputWritten::Decode(m.data()).value;
        break;
    case 28: {
        msgGetNewLayerParametersResponse r;
        r.displayName = "Didora 7";
        r.identifier = "lmbV";
        r.notMode2 = 1;
        r.mode3 = 0;
        r.mode4 = 1;
        r.windowTitle = u"Bevel Layer";
        proxy.sendResponse(r);
        break;
    }
    case 27:
        Trace("release " + std::to_string(msgRelease::Decode(m.data()).value));
        break;
    // Selector 36 coming from the plug-in is the reply to Render's abort poll.
    case 36:
        cancelRequested = true;
        break;
    // Other selectors have no built-in answer; they are still traced and can still trigger rules.
    default:
        break;
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::string channel;
    int32_t client = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("-server:", 0) == 0)
            channel = a.substr(8);
        else if (a.rfind("-clientpid:", 0) == 0)
            client = std::atoi(a.c_str() + 11);
    }
    // Opened for appending, so several server starts in one test add to the same file.
    if (const char* path = std::getenv("DIDORA_FAKE_SERVER_TRACE")) {
        trace.open(path, std::ios::app);
        for (int i = 1; i < argc; ++i)
            Trace(std::string("argv ") + argv[i]);
    }
    // "3=render;25=sleep:50" gives two rules. Text without "=" is ignored, and a repeated WHEN
    // replaces the earlier rule.
    if (const char* script = std::getenv("DIDORA_FAKE_SERVER_SCRIPT")) {
        for (const std::string& rule : Split(script, ';')) {
            const size_t eq = rule.find('=');
            if (eq != std::string::npos)
                rules[rule.substr(0, eq)] = Split(rule.substr(eq + 1), ',');
        }
    }
    // Read as binary to keep the bytes unchanged; a file that cannot be opened leaves the blob
    // empty.
    if (const char* path = std::getenv("DIDORA_FAKE_SERVER_PARAMS")) {
        std::ifstream in(path, std::ios::binary);
        parameters.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Exceptions from the link or from a handler that reach this point end the process with status
    // 2.
    try {
        ClientProxy proxy(channel, client);
        bool running = true;
        for (int32_t selector = 2; selector <= 36; ++selector) {
            // The selector is captured by value because the loop variable is gone when the handler
            // runs; proxy and running outlive the message loop and are captured by reference.
            proxy.registerHandler(selector, [&, selector](const MessageSlot& m) {
                Trace("recv " + std::to_string(selector));
                // Only marks the end: the rules for 25 still run below, and the main loop stops
                // once this handler has returned.
                if (selector == 25)
                    running = false;
                // The answer comes first so that a rule such as "3=render" finds the image already
                // stored.
                Answer(proxy, selector, m);
                Run(proxy, std::to_string(selector));
            });
        }
        // Runs after the handlers are registered, because start actions may themselves wait for
        // messages.
        Run(proxy, "start");
        while (running) {
            // The plug-in's process is checked only when no message was processed, so pending
            // messages are handled before the server gives up with status 4.
            if (!proxy.processRequest(10) && !proxy.isPeerAlive())
                return 4;
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fake server: %s\n", e.what());
        return 2;
    }
}
