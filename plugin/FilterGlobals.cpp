#include "plugin/FilterGlobals.h"

#include "image/core/FourCC.h"
#include "ipc/Messages.h"
#include "plugin/HostRecord.h"
#include "plugin/PluginModule.h"
#include "plugin/ServerLaunch.h"

#include <cstring>

namespace didora::plugin {

namespace {
// How long the end of a run waits for a server told to exit, so that it is
// reaped before the host goes on; a slower server is reaped by a later call.
constexpr int kExitWaitMilliseconds = 3000;
// A goodbye on the way out waits this long for queue space, not the usual 10 s.
constexpr int kGoodbyePostMilliseconds = 500;
// The document name travels as at most 255 UTF-16 units plus a terminator.
constexpr int32_t kMaxNameBytes = 512;
} // namespace

FilterGlobals::FilterGlobals()
{
    RegisterTracedHandler(5, &FilterGlobals::OnOK);
    RegisterTracedHandler(6, &FilterGlobals::OnCancel);
    RegisterTracedHandler(24, &FilterGlobals::OnRenderFinished);
    RegisterTracedHandler(16, &FilterGlobals::OnReadScaledInputPixels);
    RegisterTracedHandler(18, &FilterGlobals::OnReadScaledMaskPixels);
    RegisterTracedHandler(20, &FilterGlobals::OnWriteOutputPixels);
    RegisterTracedHandler(30, &FilterGlobals::OnColorServices);
    RegisterTracedHandler(31, &FilterGlobals::OnConvertColor);
    RegisterTracedHandler(32, &FilterGlobals::OnConvertByteImageColorSpace);
    RegisterTracedHandler(34, &FilterGlobals::OnColorCorrect);
    RegisterTracedHandler(36, &FilterGlobals::OnProgress);
}

FilterGlobals::~FilterGlobals()
{
    // A run that ended in an error would otherwise leave a live server with
    // its dialog open until the host exits.
    if (IsConnected() && !GoodbyeSent() && !isBroken() && isPeerAlive()) {
        try {
            ProxyTimings quick = timings();
            quick.postMilliseconds = kGoodbyePostMilliseconds;
            setTimings(quick);
            SendExit();
        } catch (...) {
        }
    }
    // A server that stopped answering may not run at all (stopped): the host
    // is not held for it; a later call reaps it once it has ended.
    if (ExitSent() && StartedServer() && !StoppedAnswering())
        AwaitServerExit(static_cast<pid_t>(ServerProcessId()), kExitWaitMilliseconds);
    ReapEndedServers();
}

intptr_t FilterGlobals::HostWindow()
{
    return filterRecord ? HostWindowHandle() : 0;
}

void FilterGlobals::SendSessionInfo()
{
    msgSessionInfo m;
    m.Flag(msgSessionInfo::kStandalone) = 0;
    m.Flag(msgSessionInfo::kNewLayerCapable) = CanOutputToNewLayer() ? 1 : 0;
    m.Flag(msgSessionInfo::kRemovalAllowed) = 0;
    m.Flag(msgSessionInfo::kTransparencyIsMask) = transparencyIsMask ? 1 : 0;
    m.Flag(msgSessionInfo::kMaskCoversAll) = maskCoversAll ? 1 : 0;
    m.Flag(msgSessionInfo::kStoredValues) = descriptorHadValues ? 1 : 0;
    m.Flag(msgSessionInfo::kSmartLayer) = HostFlagProperty(static_cast<uint32_t>(FourCC("liss"))) ? 1 : 0;
    m.Flag(msgSessionInfo::kPlayedBack) =
        (HostFlagProperty(static_cast<uint32_t>(FourCC("plip"))) && !layrixRun) ? 1 : 0;
    uint8_t background[3], foreground[3];
    BackgroundColor8(background);
    ForegroundColor8(foreground);
    for (int i = 0; i < 3; ++i) {
        m.background[i] = background[i];
        m.foreground[i] = foreground[i];
    }
    m.background[3] = m.foreground[3] = 255;
    Post(m);
}

void FilterGlobals::SendImage(const Rect& imageRect, const Rect& documentRect, int32_t selector)
{
    auto fill = [&](auto& m) {
        m.imageId = 1;
        m.bytesPerSample = static_cast<uint8_t>(HostBytesPerSample());
        m.hasMask = shapeMask ? 1 : 0;
        m.hasSelection = HasSelection() ? 1 : 0;
        m.imageRect = imageRect;
        m.documentRect = documentRect;
        m.maskRect = MaskOrFilterRect();
        const PixelFormat format = HostPixelFormat();
        m.colorModel = static_cast<uint8_t>(format.colorModel & 0xff); // duotone's 500 travels as 244
        m.colorChannels = static_cast<uint8_t>(format.colorChannels);
        m.hasTransparency = format.hasAlpha ? 1 : 0;
        // The document's name, when the host gives one short enough.
        const PropertyProcs* p = filterRecord->propertyProcs;
        if (p && p->getPropertyProc && filterRecord->handleProcs) {
            HostHandle name = nullptr;
            if (p->getPropertyProc(static_cast<uint32_t>(FourCC("8BIM")), static_cast<uint32_t>(FourCC("unnm")), 0,
                                   nullptr, &name) == 0 &&
                name) {
                const int32_t size = HostHandleSize(name);
                const HandleProcs* h = filterRecord->handleProcs;
                if (size > 0 && size < kMaxNameBytes && h->lockProc && h->unlockProc) {
                    const char* bytes = h->lockProc(name, 0);
                    if (bytes)
                        for (int32_t i = 0; i + 1 < size; i += 2)
                            m.documentName.push_back(
                                char16_t(uint8_t(bytes[i]) | (uint16_t(uint8_t(bytes[i + 1])) << 8)));
                    h->unlockProc(name);
                }
                if (handleSuite && handleSuite->Dispose)
                    handleSuite->Dispose(name);
                else
                    DisposeHostHandle(name);
            }
        }
        // A name cut at its first zero unit is what the server reads anyway.
        const size_t zero = m.documentName.find(u'\0');
        if (zero != std::u16string::npos)
            m.documentName.resize(zero);
        Post(m);
    };
    if (selector == msgAddImageWithPixels::kSelector) {
        msgAddImageWithPixels m;
        fill(m);
    } else {
        msgAddImage m;
        fill(m);
    }
}

void FilterGlobals::SendApplyFlag()
{
    msgApplyFlag m;
    m.flag = applyFlag ? 1 : 0;
    Post(m);
}

void FilterGlobals::SendShowUI()
{
    Post(msgShowUI());
}

void FilterGlobals::SendRender()
{
    Post(msgRender());
}

} // namespace didora::plugin
