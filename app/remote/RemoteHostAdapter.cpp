// RemoteHostAdapter: construction, the poll and the ends of the server, the
// request handlers, the host queries, OK/Cancel and progress.

#include "app/remote/RemoteHostAdapter.h"

#include "app/DecodedImage.h"
#include "app/HostApplicationInfo.h"
#include "app/PresetLookup.h"
#include "effects/framework/Filter.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/appcore/BaseGraphicsApplication.h"
#include "effects/framework/core/RenderStatus.h"
#include "effects/framework/parameters/FrameworkCodes.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "effects/framework/parameters/SettingsKeys.h"
#include "image/core/DebugSupport.h"
#include "image/core/FourCC.h"
#include "image/qt/MessageBoxSeam.h"
#include "ipc/ChannelName.h"
#include "ipc/ParameterBlob.h"
#include "platform/sharedmemory/SharedObject.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace didora {

namespace {

// Bytes given to the shared buffers in the constructor: 2 MiB for OutData, 3 MiB each for
// CCOutBuffer and CCInBuffer.
constexpr int32_t kOutDataBytes = 2097152;
constexpr int32_t kColorCorrectBytes = 3145728;
// Milliseconds between polls until onShowUI or onRender restarts the timer with
// sessionPollInterval.
constexpr int kFirstPollInterval = 10;
// The quick polls' interval while an exchange with the plug-in goes on.
constexpr int kQuickPollInterval = 1;

// A timer started just now gives its clock's current reading. The number has no meaning as a date:
// it serves for comparing with other readings, as releaseDeadline and quickPollFrom do.
qint64 MonotonicMilliseconds()
{
    QElapsedTimer t;
    t.start();
    return t.msecsSinceReference();
}

// Ends the process without returning to the event loop. _exit runs no static destructors or exit
// handlers and flushes no stdio, so the shared objects are released and the streams flushed by
// hand first.
void EndProcessNow(int status)
{
    // The shared objects of the link go with the process, as kernel handles would.
    platform::ReleaseAllSharedObjects();
    std::fflush(nullptr);
    ::_exit(status);
}

// Accepts empty rectangles but not inverted ones, and holds both sides and the area to the image
// limits.
bool ValidRect(const Rect& r)
{
    if (r.right < r.left || r.bottom < r.top)
        return false;
    // Widened before subtracting: from -2000000000 to 2000000000 is 4000000000, which does not fit
    // 32 bits. The area is multiplied only after both sides have passed their limit, which keeps
    // the product in range.
    const int64_t w = static_cast<int64_t>(r.right) - r.left;
    const int64_t h = static_cast<int64_t>(r.bottom) - r.top;
    return w <= kMaxImageSide && h <= kMaxImageSide && w * h <= kMaxImagePixels;
}

// A setting that only names a preset (what a host keeps for a recorded
// action that applied one): its effect, category, name and kind.
bool IsPresetReference(const ParameterMap& map)
{
    // Exactly four entries, three of them checked by name. A map with these three codes and
    // further values is a whole setting and is stored as it came. The effect's code is not tested
    // here, since ExpandPresetReference copes without it.
    return map.size() == 4 && map.contains(kSettingCategoryCode) && map.contains(kUserSettingCode) &&
           map.contains(kSettingNameCode);
}

// The whole setting a preset reference names, read as the standalone program
// reads a -s: preset: the effect's defaults completed by the preset file,
// found in the folder of the reference's effect. False (the bridge's setting
// as it was) when there is no such preset.
bool ExpandPresetReference(GeneralFilter& general, const ParameterMap& reference, ParameterMap& setting)
{
    // The caller may pass one map as both reference and setting, as onSetParameters does. So
    // setting is assigned at the very end, after the last read of reference, and stays as it was
    // on failure.
    if (!general.filter)
        return false;
    const QString effectFolder = reference.contains(kFilterModeCode)
                                     ? general.filter->InternalNameOf(ParameterValueAsInt(reference, kFilterModeCode))
                                     : QString();
    PresetSpec spec;
    spec.valid = true;
    spec.factory = !ParameterValueAsBool(reference, kUserSettingCode);
    spec.category = ParameterValueAsString(reference, kSettingCategoryCode);
    // The effect's folder goes in front of the category: folder A and category B give A/B. Without
    // an effect code in the reference, or with an empty folder name, the category is used alone.
    if (!effectFolder.isEmpty())
        spec.category = effectFolder + QLatin1Char('/') + spec.category;
    spec.name = ParameterValueAsString(reference, kSettingNameCode);
    // The preset is loaded on top of general's own current parameters, so these are set aside here
    // and put back when loading fails. On success the loaded preset stays current.
    const ParameterMap before = general.currentParameters;
    general.currentParameters = NewParameterMap();
    general.filter->FillDefaults(general.currentParameters);
    QString error;
    if (PresetLookup::Load(general, spec, error).Code() != KWResult::Done) {
        DebugLogString("Preset reference not applied: " + error.toStdString() + "\n");
        general.currentParameters = before;
        return false;
    }
    setting = general.currentParameters;
    return true;
}

} // namespace

// Ties the link to the plug-in: the three shared buffers carry the channel's name, each request
// selector gets its handler, and the poll timer starts. From then on each tick runs
// processClientMessage, which hands a waiting request to the handler registered here. A selector
// without a Register line has no handler in this class.
RemoteHostAdapter::RemoteHostAdapter(const QString& channel, int pid)
    : IHostAdapter(), ClientProxy(channel.toUtf8().toStdString(), pid), channelName(channel), clientPid(pid),
      outDataBuffer("OutData", channel.toUtf8().toStdString(), kOutDataBytes, true),
      ccOutBuffer("CCOutBuffer", channel.toUtf8().toStdString(), kColorCorrectBytes, true),
      ccInBuffer("CCInBuffer", channel.toUtf8().toStdString(), kColorCorrectBytes, true), processEnd(EndProcessNow)
{
    connect(&pyramid, &ImagePyramid::PyramidCompleted, this, &RemoteHostAdapter::PyramidCompleted);
    pyramid.Clear();

    Register(msgSessionInfo::kSelector, &RemoteHostAdapter::onSessionInfo);
    Register(msgShowUI::kSelector, &RemoteHostAdapter::onShowUI);
    Register(msgHideUI::kSelector, &RemoteHostAdapter::onHideUI);
    Register(msgActivateWindow::kSelector, &RemoteHostAdapter::onActivateWindow);
    Register(msgExit::kSelector, &RemoteHostAdapter::onExit);
    Register(msgRelease::kSelector, &RemoteHostAdapter::onRelease);
    Register(msgAddImage::kSelector, &RemoteHostAdapter::onAddImage);
    Register(msgAddImageWithPixels::kSelector, &RemoteHostAdapter::onAddImageWithPixels);
    Register(msgRender::kSelector, &RemoteHostAdapter::onRender);
    Register(msgApplyFlag::kSelector, &RemoteHostAdapter::onApplyFlag);
    Register(msgSetParameters::kSelector, &RemoteHostAdapter::onSetParameters);
    Register(msgGetParameters::kSelector, &RemoteHostAdapter::onGetParameters);
    Register(msgGetParametersSize::kSelector, &RemoteHostAdapter::onGetParametersSize);
    Register(msgGetNewLayerParameters::kSelector, &RemoteHostAdapter::onGetNewLayerParameters);
    Register(msgOutputWritten::kSelector, &RemoteHostAdapter::onOutputWritten);
    Register(msgProgress::kSelector, &RemoteHostAdapter::onAbortRequested);

    pollTimer.setInterval(kFirstPollInterval);
    connect(&pollTimer, &QTimer::timeout, this, &RemoteHostAdapter::processClientMessage);
    pollTimer.start();
    // One thread, so background reads of the input run one after another and never side by side.
    inputLoadPool.setMaxThreadCount(1);
    connect(&inputLoadWatcher, &QFutureWatcherBase::finished, this, &RemoteHostAdapter::FinishInputLoad);
    // Fires once per start; QuickPollTick decides after each poll whether another one follows.
    quickPollTimer.setSingleShot(true);
    quickPollTimer.setTimerType(Qt::PreciseTimer);
    quickPollTimer.setInterval(kQuickPollInterval);
    connect(&quickPollTimer, &QTimer::timeout, this, &RemoteHostAdapter::QuickPollTick);
    lastMessageTime.start();
    cancelRequested = false;
}

RemoteHostAdapter::~RemoteHostAdapter()
{
    // A read still waiting for the plug-in gives up: it ends before the link.
    if (inputLoad) {
        inputLoad->abandon = true;
        inputLoadWatcher.waitForFinished();
        inputLoad.reset();
    }
    pollTimer.stop();
    quickPollTimer.stop();
    pyramid.Clear();
    session.reset();
}

// Wraps a member handler so that a failure inside it still produces an answer where one is due.
// The exception then travels on to processClientMessage, which settles its timers and passes it
// further.
void RemoteHostAdapter::Register(int32_t selector, void (RemoteHostAdapter::*handler)(const MessageSlot&))
{
    registerHandler(selector, [this, selector, handler](const MessageSlot& m) {
        // Compared after a failure: if the count has moved, the handler had already answered
        // before it threw, and a second answer to the same request must not go out.
        const int before = answersSent;
        try {
            (this->*handler)(m);
        } catch (...) {
            // A request that expects an answer gets one: the plug-in would
            // otherwise wait for it as long as this process lives.
            if (answersSent == before)
                AnswerFailure(selector);
            throw;
        }
    });
}

// Sends the failure form of the answer a request waits for: -1 for setting or getting parameters,
// 0 for their size, and an answer with its default fields for the new layer. Selectors not listed
// get nothing. When adding a handler that answers, add its case here too.
void RemoteHostAdapter::AnswerFailure(int32_t selector)
{
    try {
        switch (selector) {
        case msgSetParameters::kSelector:
            Answer(msgSetParametersResponse(-1));
            break;
        case msgGetParameters::kSelector:
            Answer(msgGetParametersResponse(-1));
            break;
        case msgGetParametersSize::kSelector:
            Answer(msgGetParametersSizeResponse(0));
            break;
        case msgGetNewLayerParameters::kSelector:
            Answer(msgGetNewLayerParametersResponse());
            break;
        default:
            break;
        }
    } catch (const std::exception& e) {
        // Called while another exception is being handled: one escaping from here would replace
        // the original, so a failed send is just logged.
        DebugLogString(std::string(e.what()) + "\n");
    }
}

// --- the poll ---

void RemoteHostAdapter::processClientMessage()
{
    // Taken before the request runs, because onRelease changes releaseDeadline inside
    // processRequest. A deadline that was absent before and is present after was set by this very
    // request and must survive it.
    const bool noDeadlineBefore = releaseDeadline < 0;
    bool handled = false;
    try {
        handled = processRequest(0);
    } catch (...) {
        // The request was consumed: it counts as one.
        lastMessageTime.restart();
        if (!(noDeadlineBefore && releaseDeadline >= 0))
            releaseDeadline = -1;
        throw;
    }
    if (handled) {
        lastMessageTime.restart();
        // Any request but the release that just set the deadline clears it.
        if (!(noDeadlineBefore && releaseDeadline >= 0))
            releaseDeadline = -1;
        // A request often follows the answer to the one before at once.
        if (pollTimer.isActive())
            PollQuickly();
        return;
    }
    // Reached when no request was waiting. Once the time granted by onRelease has run out, the
    // process ends with status 0, as this is an expected end.
    if (releaseDeadline >= 0 && MonotonicMilliseconds() > releaseDeadline) {
        processEnd(0);
        return;
    }
    if (lastMessageTime.elapsed() <= silenceWindow)
        return;
    if (isPeerAlive()) {
        // A live plug-in that is merely quiet is no failure. Restarting the clock also means the
        // process is looked up once per silence window and not at every tick.
        lastMessageTime.restart();
        return;
    }
    // Both timers stop before the box appears: if events run while it is open, another tick would
    // come back here and show a second box. The cancel flag makes a render that asks IsAborted
    // give up.
    pollTimer.stop();
    quickPollTimer.stop();
    cancelRequested = true;
    MessageBoxRequest box;
    box.title = QStringLiteral("Didora");
    box.text = tr("An unexpected error has occurred.  The filter will now exit.");
    box.icon = QMessageBox::Critical;
    box.buttons = QMessageBox::Ok;
    box.parent = QApplication::activeWindow();
    MessageBoxSeam::Show(box);
    // The server did not end as asked: a status that says so.
    QCoreApplication::exit(1);
}

// Opens a short spell of fast polling, or extends the one under way by moving its start to now.
// The slow timer keeps running beside it.
void RemoteHostAdapter::PollQuickly()
{
    quickPollFrom = MonotonicMilliseconds();
    if (!quickPollTimer.isActive())
        quickPollTimer.start();
}

void RemoteHostAdapter::QuickPollTick()
{
    // Polls as the slow tick does (a request handled here restarts the
    // window), then goes on while the window lasts and the poll runs.
    processClientMessage();
    // processClientMessage may already have restarted the quick timer through PollQuickly, or
    // stopped pollTimer because the plug-in is gone. In the first case no second start is needed;
    // in the second the quick polls must end as well.
    if (pollTimer.isActive() && MonotonicMilliseconds() - quickPollFrom < quickPollWindow && !quickPollTimer.isActive())
        quickPollTimer.start();
}

// --- handlers: session, images, dialog ---

void RemoteHostAdapter::onSessionInfo(const MessageSlot& m)
{
    const msgSessionInfo info = msgSessionInfo::Decode(m.data());
    // The record replaces the former one as a whole. Until the first session message arrives
    // session is null, and the queries below then answer false or leave the caller's colours
    // untouched.
    auto record = std::make_unique<SessionRecord>();
    record->standalone = info.flags[0];
    std::memcpy(record->reserved, info.flags + 1, 3);
    record->newLayerCapable = info.Flag(msgSessionInfo::kNewLayerCapable);
    record->reserved9 = info.flags[5];
    record->removalAllowed = info.Flag(msgSessionInfo::kRemovalAllowed);
    record->reserved11 = info.flags[7];
    record->transparencyIsMask = info.Flag(msgSessionInfo::kTransparencyIsMask);
    record->maskCoversAll = info.Flag(msgSessionInfo::kMaskCoversAll);
    record->storedValues = info.Flag(msgSessionInfo::kStoredValues);
    record->smartLayer = info.Flag(msgSessionInfo::kSmartLayer);
    record->playedBack = info.Flag(msgSessionInfo::kPlayedBack);
    for (int i = 0; i < 4; ++i) {
        record->background[i] = info.background[i];
        record->foreground[i] = info.foreground[i];
    }
    session = std::move(record);
}

// Decodes the announced image into record and enters it in the maps if it is plausible. On false
// nothing has been stored, though record is already filled, so callers must not go on with it. The
// parameter map is left to the caller.
bool RemoteHostAdapter::StoreImage(const MessageSlot& m, int32_t selector, ImageRecord& record)
{
    const msgAddImage image = msgAddImage::Decode(m.data());
    record.id = image.imageId;
    record.bytesPerSample = image.bytesPerSample;
    record.hasMask = image.hasMask != 0;
    record.hasSelection = image.hasSelection;
    record.name = QString::fromUtf16(image.documentName.data(), static_cast<int>(image.documentName.size()));
    record.imageRect = image.imageRect;
    record.documentRect = image.documentRect;
    record.maskRect = image.maskRect;
    record.colorModel = image.colorModel;
    record.colorChannels = image.colorChannels;
    record.hasTransparency = image.hasTransparency;
    // The plug-in's word on sizes and layouts decides every allocation and
    // copy that follows: refuse what no host image can be.
    const bool depthOk = record.bytesPerSample == 1 || record.bytesPerSample == 2 || record.bytesPerSample == 4;
    const bool channelsOk = record.colorChannels >= 1 && record.colorChannels <= 4;
    if (!depthOk || !channelsOk || !ValidRect(record.imageRect) || !ValidRect(record.documentRect) ||
        !ValidRect(record.maskRect)) {
        DebugLogString("Refused image " + std::to_string(record.id) + " of request " + std::to_string(selector) +
                       ": impossible depth, channels or bounds\n");
        return false;
    }
    // An id announced again overwrites its earlier record and goes back to the announced state.
    images[record.id] = record;
    imageStates[record.id] = kAnnouncedImageState;
    return true;
}

void RemoteHostAdapter::onAddImage(const MessageSlot& m)
{
    ImageRecord record;
    if (!StoreImage(m, msgAddImage::kSelector, record))
        return;
    // SetCurrentImage refuses an id without a parameter map, so the map has to be there first. An
    // id used before also loses its old setting and its mark in imagesWithSetting.
    imageParameters[record.id] = NewParameterMap();
    imagesWithSetting.erase(record.id);
    // Makes the image current without reading pixels; those follow when the dialog is shown or the
    // image is needed.
    SetCurrentImage(record.id, false);
    emit FilesAdded(QList<int>() << record.id);
}

void RemoteHostAdapter::onAddImageWithPixels(const MessageSlot& m)
{
    // Acts for new-layer modes 1 and 2 alone. Without an effect the mode counts as 0, and the
    // message is ignored.
    GeneralFilter* general = GeneralFilter::Instance();
    const int32_t mode = general ? general->NewLayerMode() : 0;
    if (mode != 1 && mode != 2)
        return;
    // SelectionBounds is empty while a read is under way, so the read is finished before the old
    // mask position is taken. That position must also be noted before currentImageId changes, as
    // it comes from the current record.
    FinishInputLoad();
    const Rect oldMask = SelectionBounds();
    ImageRecord record;
    if (!StoreImage(m, msgAddImageWithPixels::kSelector, record))
        return;
    // Set before the blank buffer is built, because ImageDepth and FilterBounds below describe the
    // current image. The caches and pyramid belong to the previous one and go.
    currentImageId = record.id;
    inputCache.reset();
    input8Cache.reset();
    DestroyImagePyramid();
    emit currentImageChanged(record.id);

    // A blank layer of the server's own: full colour, no coverage.
    const PixelFormat format = PixelFormatOf(boost::shared_ptr<KWImageBuffer>());
    const int32_t depth = ImageDepth();
    boost::shared_ptr<KWImageBuffer> blank(new KWImageBuffer(FilterBounds(), depth, format.samplesPerPixel));
    const int32_t width = blank->Width();
    for (int32_t y = blank->bounds.top; y < blank->bounds.bottom; ++y) {
        uint8_t* row = blank->RowAddress(y);
        // Depths other than 1 and 2 bytes get zero in every sample, colour included.
        if (depth != 1 && depth != 2) {
            std::memset(row, 0, static_cast<size_t>(blank->rowBytes));
            continue;
        }
        for (int32_t x = 0; x < width; ++x) {
            for (int32_t c = 0; c < format.samplesPerPixel; ++c) {
                const bool alpha = format.hasAlpha && c == format.AlphaIndex();
                // Byte offset of one sample: with 8 bytes per pixel and a depth of 2, sample 1 of
                // pixel 3 lies at 3 * 8 + 1 * 2 = 26.
                const size_t at = static_cast<size_t>(x) * blank->pixelBytes + static_cast<size_t>(c) * depth;
                // Colour is set to the full value and alpha to 0. Full is 255 for 8 bits, but
                // 32768 and not 65535 for 16 bits.
                if (depth == 1)
                    row[at] = alpha ? 0 : 255;
                else
                    *reinterpret_cast<uint16_t*>(row + at) = alpha ? 0 : 32768;
            }
        }
    }
    inputCache = blank;

    // The cached mask keeps its pixels and moves with the layer. If the mask's left edge goes from
    // 10 to 25 and its top stays, dx is 15 and dy 0, so bounds of 10 to 110 become 25 to 125. Its
    // size does not change.
    const Rect newMask = SelectionBounds();
    if (maskCache) {
        const int32_t dx = newMask.left - oldMask.left;
        const int32_t dy = newMask.top - oldMask.top;
        maskCache->bounds = Rect(maskCache->bounds.left + dx, maskCache->bounds.top + dy,
                                 maskCache->bounds.right + dx, maskCache->bounds.bottom + dy);
    }
    emit FilesAdded(QList<int>() << record.id);
}

void RemoteHostAdapter::onShowUI(const MessageSlot&)
{
    sessionActive = true;
    pollTimer.start(sessionPollInterval);
    // The window is built while the layer comes; it shows the picture once
    // the read has ended (imageLoaded).
    if (imageParameters.count(currentImageId) != 0 && StartInputLoad()) {
        emit showUI();
        return;
    }
    // No background read was started, so the 8-bit input and the pyramid are made here before the
    // window opens. A failed read leaves the window closed.
    SetCurrentImage(currentImageId, true);
    if (!inputReadFailed)
        emit showUI();
}

void RemoteHostAdapter::onHideUI(const MessageSlot&)
{
    emit hideUI();
}

void RemoteHostAdapter::onActivateWindow(const MessageSlot&)
{
    emit activateUI();
}

void RemoteHostAdapter::onExit(const MessageSlot&)
{
    emit exitApplication();
}

void RemoteHostAdapter::onRelease(const MessageSlot& m)
{
    if (incomingChannel())
        incomingChannel()->setOwnership(true);
    const int32_t seconds = msgRelease::Decode(m.data()).value;
    // Zero or less means no deadline, stored as -1. Otherwise 30 seconds at clock reading 1000000
    // give 1030000. The seconds are widened first, since a large count times 1000 would overflow
    // 32 bits. processClientMessage watches the deadline.
    releaseDeadline = seconds <= 0 ? -1 : MonotonicMilliseconds() + static_cast<qint64>(seconds) * 1000;
}

void RemoteHostAdapter::onRender(const MessageSlot&)
{
    // A kept server renders again: a cancel of an earlier render is over.
    cancelRequested = false;
    pollTimer.start(sessionPollInterval);
    // The render gets every image announced and not removed, not just the current one.
    emit RenderFiles(ImageIds());
    sessionActive = true;
}

void RemoteHostAdapter::onApplyFlag(const MessageSlot& m)
{
    applyFlag = msgApplyFlag::Decode(m.data()).flag != 0;
}

void RemoteHostAdapter::onOutputWritten(const MessageSlot& m)
{
    // A nonzero value asks to stop. It is recorded before outputBusy is cleared, so that whoever
    // finds the output free again can already see the cancel.
    if (msgOutputWritten::Decode(m.data()).value != 0)
        cancelRequested = true;
    outputBusy = false;
}

// Registered for the same message that SetProgress sends out. Coming from the plug-in it means
// stop, and its content is not read.
void RemoteHostAdapter::onAbortRequested(const MessageSlot&)
{
    cancelRequested = true;
}

// --- handlers: parameters ---

bool RemoteHostAdapter::OpenParameterBuffer(const std::string& name, const char* prefix, IPCMemoryBuffer& buffer)
{
    // Only the plug-in's own buffers: the prefix, its process id, a counter
    // and a name token.
    const std::string expected = std::string(prefix) + std::to_string(clientPid);
    // For the prefix SetParams and process 4321 the name must begin with SetParams4321 and have
    // something after it. The process id is the one given at construction, not one taken from the
    // message, so a buffer named for another process is refused.
    if (name.size() <= expected.size() || name.compare(0, expected.size(), expected) != 0 ||
        !IsBufferNameTail(name.substr(expected.size()), true)) {
        DebugLogString("Refused parameter buffer name \"" + name + "\"\n");
        return false;
    }
    buffer.open(name);
    return true;
}

// Builds the setting the plug-in is to record: the current image's parameters, completed by the
// effect and by the new-layer preference, which counts as 1 when never saved. It is built afresh
// for the size request and again for the data request, so the two can differ.
std::vector<uint8_t> RemoteHostAdapter::CurrentParameterBlob()
{
    ParameterMap map = ImageParameters(currentImageId);
    GeneralFilter* general = GeneralFilter::Instance();
    if (general && general->filter)
        general->filter->MergeParameters(map);
    QSettings settings(BaseGraphicsApplication::MakerName(), BaseGraphicsApplication::ProductFolderName());
    settings.beginGroup(PreferenceKeys::FilterDialogGroup);
    const int newLayer = settings.value(PreferenceKeys::OutputOnNewLayer, 1).toInt();
    map.insert(FourCC("NLnl"), QVariant(newLayer));
    return EncodeParameterBlob(map);
}

void RemoteHostAdapter::onSetParameters(const MessageSlot& m)
{
    // 0 stands for success and -1 for any refusal. The single Answer after the try block serves
    // each of these paths; an exception not derived from std::exception goes to Register, which
    // answers instead.
    int32_t result = 0;
    try {
        IPCMemoryBuffer buffer(false);
        if (OpenParameterBuffer(msgSetParameters::Decode(m.data()).bufferName, "SetParams", buffer)) {
            ParameterMap map = DecodeParameterBlob(buffer.data(), static_cast<size_t>(buffer.size()));
            GeneralFilter* general = GeneralFilter::Instance();
            // The render reads the image's setting: a reference to a preset is
            // stored as the preset's whole setting, so that the render (and
            // what the plug-in records back) is that preset's picture.
            if (general && IsPresetReference(map) && !ExpandPresetReference(*general, map, map)) {
                result = -1;
            } else {
                SetImageParameters(currentImageId, map);
                // A setting that names its effect marks the image as having come with one, which
                // ImageCameWithSetting reports.
                if (map.contains(kFilterModeCode))
                    imagesWithSetting.insert(currentImageId);
                // The effect gets what is stored for the image rather than the map just decoded,
                // because SetImageParameters ignores an image it has no record of.
                if (general)
                    general->SetParameters(ImageParameters(currentImageId));
            }
        } else {
            result = -1;
        }
    } catch (const std::exception& e) {
        DebugLogString(std::string("Parameters not received: ") + e.what() + "\n");
        result = -1;
    }
    Answer(msgSetParametersResponse(result));
}

void RemoteHostAdapter::onGetParametersSize(const MessageSlot&)
{
    Answer(msgGetParametersSizeResponse(static_cast<int32_t>(CurrentParameterBlob().size())));
}

void RemoteHostAdapter::onGetParameters(const MessageSlot& m)
{
    int32_t result = 0;
    try {
        // Built before the buffer is opened and held until the copy, so the size compared with the
        // buffer is the size of the bytes copied.
        const std::vector<uint8_t> blob = CurrentParameterBlob();
        IPCMemoryBuffer buffer(false);
        if (!OpenParameterBuffer(msgGetParameters::Decode(m.data()).bufferName, "GetParams", buffer)) {
            result = -1;
        } else if (blob.size() > static_cast<size_t>(buffer.size())) {
            // The setting changed since its size was asked: it does not fit.
            DebugLog("Parameters do not fit the plug-in's buffer\n");
            // Nothing is copied in part: the plug-in gets either the whole setting or -1.
            result = -1;
        } else if (!blob.empty()) {
            // An empty setting succeeds without a copy, as the data pointer of an empty vector may
            // be null and memcpy must not be given that.
            std::memcpy(buffer.data(), blob.data(), blob.size());
        }
    } catch (const std::exception& e) {
        DebugLogString(std::string("Parameters not sent: ") + e.what() + "\n");
        result = -1;
    }
    Answer(msgGetParametersResponse(result));
}

void RemoteHostAdapter::onGetNewLayerParameters(const MessageSlot&)
{
    // Without an effect the answer goes out with its default fields, so the plug-in is not left
    // waiting.
    msgGetNewLayerParametersResponse answer;
    if (GeneralFilter* general = GeneralFilter::Instance()) {
        answer.displayName = general->DisplayName().toUtf8().toStdString();
        answer.identifier = general->IdentifierString().toUtf8().toStdString();
        // Mode 2 gives 0, 0, 0 for the three fields, mode 3 gives 1, 1, 0 and mode 4 gives 1, 0,
        // 1.
        answer.notMode2 = general->NewLayerMode() != 2 ? 1 : 0;
        answer.mode3 = general->NewLayerMode() == 3 ? 1 : 0;
        answer.mode4 = general->NewLayerMode() == 4 ? 1 : 0;
        // At most 64 UTF-16 units of the title are sent. The cast below changes the type alone, as
        // both character types are 16 bits wide.
        const QString title = general->WindowTitle().left(64);
        answer.windowTitle.assign(reinterpret_cast<const char16_t*>(title.utf16()), static_cast<size_t>(title.size()));
    }
    Answer(answer);
}

// --- host queries ---

const ImageRecord* RemoteHostAdapter::CurrentRecord() const
{
    // Null before any image has come and after the current one was removed, since RemoveImages
    // leaves currentImageId alone. The queries turn that into zero, false or something empty. The
    // pointer must not be kept across a removal.
    const auto it = images.find(currentImageId);
    return it == images.end() ? nullptr : &it->second;
}

// Bytes per sample, not bits: 2 for a 16-bit image. Unlike the bounds, it is known while the
// pixels are still being read.
int RemoteHostAdapter::ImageDepth()
{
    const ImageRecord* r = CurrentRecord();
    return r ? r->bytesPerSample : 0;
}

Rect RemoteHostAdapter::ImageBounds()
{
    // An image whose pixels are still read has no picture yet.
    const ImageRecord* r = inputLoad ? nullptr : CurrentRecord();
    return r ? r->documentRect : Rect(0, 0, 0, 0);
}

QString RemoteHostAdapter::ImageName()
{
    const ImageRecord* r = CurrentRecord();
    return r ? r->name : QString();
}

// Empty during a read, as ImageBounds and SelectionBounds are. Code that needs the real bounds
// finishes the read first, as onAddImageWithPixels and BuildImagePyramid do.
Rect RemoteHostAdapter::FilterBounds()
{
    return inputLoad ? Rect(0, 0, 0, 0) : RecordFilterBounds();
}

Rect RemoteHostAdapter::SelectionBounds()
{
    const ImageRecord* r = inputLoad ? nullptr : CurrentRecord();
    return r ? r->maskRect : Rect(0, 0, 0, 0);
}

bool RemoteHostAdapter::HasSelectionMask()
{
    const ImageRecord* r = CurrentRecord();
    return r && r->hasMask;
}

// A separate word from the plug-in, not derived from hasMask, so the two can differ.
// BuildImagePyramid goes by HasSelectionMask.
bool RemoteHostAdapter::HasSelection()
{
    const ImageRecord* r = CurrentRecord();
    return r && r->hasSelection != 0;
}

// Writes four components, so the array needs room for that many. Without a session neither output
// is touched, and the caller's initial values stand.
void RemoteHostAdapter::ForegroundColor(int32_t& model, int16_t* components)
{
    if (!session)
        return;
    model = ColorModelRGB;
    for (int i = 0; i < 4; ++i)
        components[i] = static_cast<int16_t>(session->foreground[i]);
}

void RemoteHostAdapter::BackgroundColor(int32_t& model, int16_t* components)
{
    if (!session)
        return;
    model = ColorModelRGB;
    for (int i = 0; i < 4; ++i)
        components[i] = static_cast<int16_t>(session->background[i]);
}

bool RemoteHostAdapter::CanOutputOnNewLayer()
{
    return session && session->newLayerCapable != 0;
}

bool RemoteHostAdapter::UsesLayerTransparency()
{
    return session && session->transparencyIsMask != 0;
}

bool RemoteHostAdapter::HostFlag31()
{
    return session && session->maskCoversAll != 0;
}

bool RemoteHostAdapter::IsStandalone()
{
    return session && session->standalone != 0;
}

bool RemoteHostAdapter::HostFlag44()
{
    return session && session->storedValues != 0;
}

bool RemoteHostAdapter::ImageCameWithSetting(int id)
{
    return imagesWithSetting.count(id) != 0;
}

bool RemoteHostAdapter::IsInSmartLayer()
{
    return session && session->smartLayer != 0;
}

bool RemoteHostAdapter::IsPlayedBackInAction()
{
    return session && session->playedBack != 0;
}

bool RemoteHostAdapter::HasMultipleImages()
{
    return imageParameters.size() > 1;
}

// Counts parameter maps, not image records, as HasMultipleImages does.
int RemoteHostAdapter::ImageCount()
{
    return static_cast<int>(imageParameters.size());
}

int RemoteHostAdapter::CurrentImageId()
{
    return currentImageId;
}

// Returns false for an id without a parameter map. True means the image is current, not that its
// pixels came: after a call with load set, inputReadFailed tells that.
bool RemoteHostAdapter::SetCurrentImage(int id, bool load)
{
    if (imageParameters.find(id) == imageParameters.end())
        return false;
    // Finished before the switch, as a pending read was started for the image that is current
    // until now.
    FinishInputLoad();
    // Choosing the current image again keeps its cached pixels.
    if (id != currentImageId) {
        currentImageId = id;
        inputCache.reset();
        input8Cache.reset();
        // The levels show the image that was current: they go with it.
        DestroyImagePyramid();
        emit currentImageChanged(id);
    }
    if (load) {
        MakeInput8Bit();
        if (!inputReadFailed)
            BuildImagePyramid();
    }
    return true;
}

void RemoteHostAdapter::SetImageParameters(int id, const ParameterMap& parameters)
{
    // An unknown id is ignored; a map entered for it would be counted as an image by ImageCount
    // and accepted by SetCurrentImage.
    if (images.find(id) != images.end())
        imageParameters[id] = parameters;
}

ParameterMap RemoteHostAdapter::ImageParameters(int id)
{
    const auto it = imageParameters.find(id);
    return it == imageParameters.end() ? NewParameterMap() : it->second;
}

// What comes back is the document name the plug-in sent, so it need not be a path that can be
// opened.
QString RemoteHostAdapter::ImagePath(int id)
{
    const auto it = images.find(id);
    return it == images.end() ? QString() : it->second.name;
}

// Flagged means that the image was announced with transparency; an unknown id is not flagged.
bool RemoteHostAdapter::IsImageFlagged(int id)
{
    const auto it = images.find(id);
    return it != images.end() && it->second.hasTransparency != 0;
}

int RemoteHostAdapter::ImageState(int id)
{
    const auto it = imageStates.find(id);
    return it == imageStates.end() ? 0 : it->second;
}

// Builds a short host name with its version from the plug-in process's executable. An unknown
// process, path or version gives VersionError.
QString RemoteHostAdapter::HostApplicationName()
{
    const QString failed = QStringLiteral("VersionError");
    if (peerProcessId() == -1)
        return failed;
    const QString path = ProcessExecutablePath(peerProcessId());
    if (path.isEmpty())
        return failed;
    uint32_t major = 0, minor = 0;
    if (!ReadExecutableVersion(path, major, minor))
        return failed;
    const QString file = QFileInfo(path).fileName();
    // Cut at the first dot, or kept whole without one: editor.bin with version 2.4 gives "editor
    // 2.4". A name containing photoshop in any case is shortened to PS, and to PSE when it also
    // contains elements.
    QString name = file.left(file.indexOf(QLatin1Char('.')) < 0 ? file.size() : file.indexOf(QLatin1Char('.')));
    const QString lower = name.toLower();
    if (lower.contains(QLatin1String("photoshop"))) {
        name = QStringLiteral("PS");
        if (lower.contains(QLatin1String("elements")))
            name += QLatin1Char('E');
    }
    return QStringLiteral("%1 %2.%3").arg(name).arg(major).arg(minor);
}

void RemoteHostAdapter::LoadCurrentImage(const IntPoint&) {}

// Gives a null buffer and leaves the format as it was: here pixels come from the plug-in, not from
// files.
boost::shared_ptr<KWImageBuffer> RemoteHostAdapter::LoadImageFile(int, PixelFormat&)
{
    return boost::shared_ptr<KWImageBuffer>();
}

QList<int> RemoteHostAdapter::ImageIds()
{
    QList<int> ids;
    for (const auto& entry : images)
        ids << entry.first;
    return ids;
}

void RemoteHostAdapter::RemoveImages(const QList<int>& ids)
{
    // The host has to allow removal in its session message; before that message nothing is
    // removed.
    if (!session || session->removalAllowed == 0)
        return;
    QList<int> removed;
    for (int id : ids) {
        // The maps kept per image are cleared together, or a removed image would still be counted
        // or keep its setting. Listing an id only when it was really erased leaves unknown and
        // repeated ids out of the signal.
        if (images.erase(id)) {
            imageParameters.erase(id);
            imagesWithSetting.erase(id);
            imageStates.erase(id);
            removed << id;
        }
    }
    if (!removed.isEmpty())
        emit FilesRemoved(removed);
}

// Ignored, since images enter through the plug-in's announcements.
void RemoteHostAdapter::AddFiles(const QStringList&) {}

bool RemoteHostAdapter::ApplyFlag()
{
    return applyFlag;
}

bool RemoteHostAdapter::SessionActive()
{
    return sessionActive;
}

// --- OK, Cancel, the render's end, the pyramid ---

void RemoteHostAdapter::onOK()
{
    sendMessage(msgOK());
    // The plug-in asks for the setting and the render next.
    PollQuickly();
}

void RemoteHostAdapter::onCancel()
{
    sendMessage(msgCancel());
    PollQuickly();
}

void RemoteHostAdapter::onFinishedRendering(int ImageID, int result)
{
    msgRenderFinished finished;
    finished.imageId = ImageID;
    finished.result = result;
    sendMessage(finished);
    // The plug-in asks for the setting it records and says goodbye next.
    PollQuickly();
}

void RemoteHostAdapter::BuildImagePyramid()
{
    // The mask below is sized by SelectionBounds, which is empty while a read is under way.
    FinishInputLoad();
    DestroyImagePyramid();
    if (!input8Cache)
        return;
    try {
        const PixelFormat format = PixelFormatOf(boost::shared_ptr<KWImageBuffer>());
        // The view borrows the cache's pixels; its deleter keeps them alive
        // for as long as a level refers to them.
        const boost::shared_ptr<KWImageBuffer> pixels = input8Cache;
        const ImagePyramid::ImagePtr source(new Image<unsigned char>(format, *pixels),
                                            [pixels](Image<unsigned char>* view) { delete view; });
        std::unique_ptr<SingleChannelImage<unsigned char>> mask;
        // The mask is freed when this block ends, so Start may use the pointer during the call
        // only.
        if (HasSelectionMask()) {
            mask.reset(new SingleChannelImage<unsigned char>(SelectionBounds()));
            ThrowOnRenderStatus(ReadMaskPixels(SelectionBounds(), mask->buffer));
        }
        ThrowOnRenderStatus(pyramid.Start(source, mask.get()));
    } catch (...) {
        // A failure leaves the view without levels and is not passed to the caller. Work already
        // running is cancelled before the levels are cleared.
        if (pyramid.watcher.isRunning())
            pyramid.watcher.cancel();
        pyramid.Clear();
    }
}

void RemoteHostAdapter::DestroyImagePyramid()
{
    pyramid.Clear();
}

void RemoteHostAdapter::PyramidCompleted()
{
    emit ImagePyramidDone();
}

// Drops the levels, then tells the plug-in. A failed send is logged and goes no further, so the
// caller can carry on closing even when the link is broken.
void RemoteHostAdapter::requestCancel()
{
    DestroyImagePyramid();
    try {
        onCancel();
    } catch (const std::exception& e) {
        DebugLogString(std::string(e.what()) + "\n");
    }
}

// --- progress and cancellation of the final render ---

bool RemoteHostAdapter::IsAborted()
{
    // Once a cancel is known no further message is sent.
    if (cancelRequested)
        return true;
    msgProgress poll;
    // -1 lies outside the 0 to 1000 of a real report and marks a message that asks without
    // reporting progress. The flag is read again after the post, as it may have been set in the
    // meantime.
    poll.done = -1;
    postProgress(poll);
    return cancelRequested;
}

void RemoteHostAdapter::SetProgress(double fraction)
{
    if (cancelRequested)
        return;
    msgProgress report;
    // Progress travels in whole thousandths, cut and not rounded: 0.5 becomes 500 and 0.0625
    // becomes 62. The range is tested before the cast because converting a double that does not
    // fit is undefined; such a value is sent as 0.
    const double done = fraction * 1000.0;
    // Outside input never reaches here, but a NaN must not become a number.
    report.done = (done >= -2147483648.0 && done <= 2147483647.0) ? static_cast<int32_t>(done) : 0;
    postProgress(report);
}

// Batch progress is not sent on; the plug-in hears of a render through SetProgress and
// onFinishedRendering.
void RemoteHostAdapter::SetBatchProgress(double) {}

} // namespace didora
