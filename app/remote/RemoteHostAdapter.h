#pragma once
// The host adapter of the render server: the document lives in the host
// application, on the plug-in's side of the link. The adapter answers the
// effect dialog, the preview and the render drivers from what the plug-in
// has told it (the session, the announced images, each image's setting) and
// from pixels it fetches from the plug-in once, in 500-pixel tiles, into
// caches of its own; rendered tiles go back one at a time, each acknowledged
// before "OutData" is reused. It is at the same time the server's end of the
// link (ClientProxy) and the final render's progress and cancel target.
//
// Where the application shell asks for it (SetBackgroundLoading: a screen
// the dialog can be shown on), the dialog's image is read in the background:
// msgShowUI starts the read
// of the layer's tiles (and its 8-bit copy and preview levels) on a thread of
// the adapter's own and shows the dialog at once, as the standalone program
// shows its window while its file is read. While that read runs, the image's
// bounds read as empty (the window shows no picture yet), and whatever needs
// the pixels waits for it; imageLoaded follows once they are there. A layer
// with a selection mask is read before the dialog is shown.
//
// A timer on the UI thread polls the plug-in's
// requests, one per tick (10 ms, then 100 ms once the dialog is shown or a
// render asked for). The plug-in waits for every answer and the server's
// OK, Cancel and render-finished start exchanges of its own, so for a while
// after a request or such a message (kQuickPollWindow) a second timer polls
// every millisecond as well: an exchange of several requests (the setting
// after OK, the goodbye) does not wait for a slow tick per request. The server ends on msgExit (exitApplication), after a
// release with no further request by its deadline (the process ends with
// status 0), and when the plug-in's host process has gone after 3 s without
// a request (an error box, then the event loop ends with status 1).
//
// Safety: everything the plug-in sends is outside input. Image geometry is
// checked when it is announced (sizes, depths, channel counts); buffer names
// in parameter requests must be "SetParams" / "GetParams" followed by the
// plug-in's process id, a counter and a name token; every name the server
// makes ends in a random token (ipc/ChannelName.h); a request that expects an
// answer is always answered, with a non-zero result when it fails. Deadlines
// run on the monotonic clock.
//
// Threads: UI thread, except ConvertColor, which worker threads may call
// (serialised by colorMutex and the link's send lock), and the background
// read, whose requests take the link's send lock one tile at a time and which
// touches no member but the link until the UI thread takes its result.

#include "app/remote/RemoteRecords.h"
#include "effects/framework/IHostAdapter.h"
#include "effects/framework/ProgressAbortDelegate.h"
#include "image/qt/ImagePyramid.h"
#include "ipc/ClientProxy.h"
#include "ipc/IPCMemoryBuffer.h"

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QMap>
#include <QMutex>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>

namespace didora {

class RemoteHostAdapter : public IHostAdapter, public ClientProxy, public ProgressAbortDelegate {
    Q_OBJECT
public:
    /// Opens the plug-in's channel `channelName` (its host process
    /// `clientPid`), creates the server's own, the three transfer buffers,
    /// registers the handlers and starts polling. The library's exceptions
    /// leave the constructor.
    RemoteHostAdapter(const QString& channelName, int clientPid);
    ~RemoteHostAdapter() override;

    // --- IHostAdapter: the current image and the host ---
    int ImageDepth() override;
    Rect ImageBounds() override;
    QString ImageName() override;
    Rect FilterBounds() override;
    Rect SelectionBounds() override;
    bool HasSelectionMask() override;
    KWResult ReadMaskPixels(const Rect& area, KWImageBuffer& mask) override;
    KWResult ReadInputPixels(KWImageBuffer& destination) override;
    KWResult ReadPyramidPixels(Image<unsigned char>& destination, const IntPoint& size, bool allowPyramid) override;
    bool PyramidReadIsFinal(const IntPoint& size) override;
    KWResult ReadInputPixelsAtSize(KWImageBuffer& destination, const IntPoint& size) override;
    /// The layer's pixels as read from the plug-in, at its own size and depth.
    boost::shared_ptr<const KWImageBuffer> HeldInputPixels(const IntPoint& size, int32_t bytesPerSample,
                                                           int32_t channels) override;
    KWResult ReadThumbnailPixels(SingleChannelImage<unsigned char>& destination, const IntPoint& size) override;
    boost::shared_ptr<KWImageBuffer> MaskBuffer() override;
    KWResult WriteOutputPixels(const KWImageBuffer& pixels) override;
    PixelFormat PixelFormatOf(const boost::shared_ptr<KWImageBuffer>& buffer) override;
    void ConvertColor(int32_t sourceModel, const int16_t* source, int32_t targetModel, int16_t* target) override;
    KWResult ConvertImageColorSpace(boost::shared_ptr<Image<unsigned char>>& image, const PixelFormat& target) override;
    void ForegroundColor(int32_t& model, int16_t* components) override;
    void BackgroundColor(int32_t& model, int16_t* components) override;
    bool CanOutputOnNewLayer() override;
    bool UsesLayerTransparency() override;
    bool HostFlag31() override;
    void ColorCorrectForDisplay(Image<unsigned char>& image, const IntPoint& position, uint32_t* destination) override;

    // --- IHostAdapter: the list of images ---
    bool HasMultipleImages() override;
    int ImageCount() override;
    int CurrentImageId() override;
    /// Makes `id` current (false for an id without a setting); with `load`
    /// reads its input from the plug-in when not cached and builds the pyramid.
    bool SetCurrentImage(int id, bool load) override;
    /// Whether msgShowUI reads the image in the background (see above).
    void SetBackgroundLoading(bool on) override { backgroundLoading = on; }
    void SetImageParameters(int id, const ParameterMap& parameters) override;
    ParameterMap ImageParameters(int id) override;
    QString ImagePath(int id) override;
    bool IsImageFlagged(int id) override;
    int ImageState(int id) override;
    bool IsStandalone() override;
    QString HostApplicationName() override;
    bool HostFlag44() override;
    bool ImageCameWithSetting(int id) override;
    bool IsInSmartLayer() override;
    bool IsPlayedBackInAction() override;
    void LoadCurrentImage(const IntPoint& size) override;
    bool HasSelection() override;
    boost::shared_ptr<KWImageBuffer> LoadImageFile(int id, PixelFormat& format) override;
    QList<int> ImageIds() override;
    void RemoveImages(const QList<int>& ids) override;
    void AddFiles(const QStringList& paths) override;
    bool ApplyFlag() override;
    bool SessionActive() override;

    // --- ProgressAbortDelegate ---
    /// True once cancelled; otherwise posts an abort poll and answers the flag.
    bool IsAborted() override;
    /// Posts done = fraction * 1000 (truncated) of 1000, unless cancelled.
    void SetProgress(double fraction) override;
    void SetBatchProgress(double fraction) override;

    // --- the request handlers (one per selector) ---
    void onSessionInfo(const MessageSlot& m);
    void onShowUI(const MessageSlot& m);
    void onHideUI(const MessageSlot& m);
    void onActivateWindow(const MessageSlot& m);
    void onExit(const MessageSlot& m);
    void onRelease(const MessageSlot& m);
    void onAddImage(const MessageSlot& m);
    void onAddImageWithPixels(const MessageSlot& m);
    void onRender(const MessageSlot& m);
    void onApplyFlag(const MessageSlot& m);
    void onSetParameters(const MessageSlot& m);
    void onGetParameters(const MessageSlot& m);
    void onGetParametersSize(const MessageSlot& m);
    void onGetNewLayerParameters(const MessageSlot& m);
    void onOutputWritten(const MessageSlot& m);
    void onAbortRequested(const MessageSlot& m);

    /// "%1,%2,%3,%4"; the cache's component text.
    static QString FormatComponentList(const int16_t* components);
    /// Reads four decimal components from "a,b,c,d"; fewer than four parts
    /// leave `components` unchanged; a part that is no number gives 0.
    static void ParseComponentList(const QString& text, int16_t* components);
    /// Empties the process-wide colour cache; its size (for tests).
    static void ClearColorCache();
    static int ColorCacheSize();

    // --- for tests and the application shell ---
    const std::map<int, ImageRecord>& Images() const { return images; }
    const SessionRecord* Session() const { return session.get(); }
    bool CancelRequested() const { return cancelRequested; }
    bool InputReadFailed() const { return inputReadFailed; }
    bool OutputBusy() const { return outputBusy; }
    int PollInterval() const { return pollTimer.interval(); }
    bool ReleasePending() const { return releaseDeadline >= 0; }
    boost::shared_ptr<KWImageBuffer> InputCache() const { return inputCache; }
    boost::shared_ptr<KWImageBuffer> Input8Cache() const { return input8Cache; }
    const ImagePyramid& Pyramid() const { return pyramid; }
    const IPCMemoryBuffer& OutDataBuffer() const { return outDataBuffer; }
    /// What ends the process when the release deadline has passed (default:
    /// leave every shared object, then end at once with that status).
    void SetProcessEnd(std::function<void(int)> end) { processEnd = std::move(end); }
    /// Milliseconds of silence before the plug-in's host is looked at (3000).
    void SetSilenceWindow(int milliseconds) { silenceWindow = milliseconds; }
    /// The slow tick once the dialog is shown or a render asked for (100 ms)
    /// and how long the quick polls go on after an exchange (tests).
    void SetPollTimes(int sessionInterval, int quickWindow)
    {
        sessionPollInterval = sessionInterval;
        quickPollWindow = quickWindow;
    }
    /// Whether the current image's pixels are being read in the background.
    bool InputLoading() const { return static_cast<bool>(inputLoad); }
    /// Whether the quick polls after an exchange are running.
    bool QuickPolling() const { return quickPollTimer.isActive(); }

public slots:
    void onOK() override;
    void onCancel() override;
    void onFinishedRendering(int ImageID, int result) override;
    virtual void BuildImagePyramid();
    virtual void DestroyImagePyramid();
    void PyramidCompleted();
    /// One poll step: at most one request, the release deadline and the
    /// plug-in host's liveness.
    void processClientMessage();
    /// Drops the pyramid and tells the plug-in the dialog was cancelled.
    void requestCancel();

private:
    const ImageRecord* CurrentRecord() const;
    /// Registers a handler; handlers that owe an answer answer with a
    /// failure when they throw.
    void Register(int32_t selector, void (RemoteHostAdapter::*handler)(const MessageSlot&));
    void AnswerFailure(int32_t selector);
    template <typename T>
    void Answer(const T& record)
    {
        sendResponse(record);
        ++answersSent;
    }
    /// The parameters blob of the current image as the plug-in gets it.
    std::vector<uint8_t> CurrentParameterBlob();
    /// Opens a parameter buffer the plug-in named; false for a name of the
    /// wrong form.
    bool OpenParameterBuffer(const std::string& name, const char* prefix, IPCMemoryBuffer& buffer);
    bool StoreImage(const MessageSlot& m, int32_t selector, ImageRecord& record);

    // Pixels (RemoteHostAdapterPixels.cpp).
    KWResult FetchMask();
    /// Reads the current image's input when it is not cached; the fetch's
    /// result (0 when cached).
    KWResult LoadInput();
    KWResult ReadScaledInputPixels(KWImageBuffer& destination, int32_t samplingFactor);
    /// The tiles of `destination` from the plug-in, without telling it of a
    /// failure; `abandon` as in ProxyBase::sendAndWait.
    KWResult FetchInputTiles(KWImageBuffer& destination, int32_t samplingFactor,
                             const std::atomic<bool>* abandon = nullptr);
    void MakeInput8Bit();
    /// The 8-bit copy of 16-bit pixels (any thread).
    static boost::shared_ptr<KWImageBuffer> EightBitCopy(const KWImageBuffer& pixels, const PixelFormat& format);
    KWResult RequestInputPixels(const msgReadScaledInputPixels& request, const std::atomic<bool>* abandon);
    /// Starts the background read of the current image (false when it is
    /// read, has a selection mask or cannot be read in the background).
    bool StartInputLoad();
    /// Waits for a running background read and takes its result (the
    /// caches and levels, or the failure, which the plug-in is told of).
    void FinishInputLoad();
    /// The current image's record, whatever a background read hides.
    Rect RecordFilterBounds() const;
    msgReadScaledMaskPixelsResponse RequestMaskPixels(const msgReadScaledMaskPixels& request);
    /// Serves the plug-in's requests until the last output part is
    /// acknowledged; false when it is not within the wait's limit or the
    /// plug-in's host has ended.
    bool AwaitOutputAcknowledgement();
    /// One part of WriteOutputPixels: `tile` (rows that hold its pixels)
    /// through "OutData", once the part before it is acknowledged.
    KWResult WriteOutputPart(const KWImageBuffer& tile);
    void ScheduleCancel();
    /// The plug-in is expected to ask something soon: polls quickly until
    /// the quick window after now has passed.
    void PollQuickly();
    void QuickPollTick();

    std::map<int, ImageRecord> images;
    std::map<int, ParameterMap> imageParameters;
    /// Images whose setting came from the plug-in (msgSetParameters).
    std::set<int> imagesWithSetting;
    std::map<int, int> imageStates;
    int currentImageId = -1;
    std::unique_ptr<SessionRecord> session;
    QTimer pollTimer;
    QTimer quickPollTimer;
    /// QElapsedTimer milliseconds of the exchange that started the quick polls.
    qint64 quickPollFrom = 0;
    int sessionPollInterval = 100;
    int quickPollWindow = 500;
    QElapsedTimer lastMessageTime;
    QString channelName;
    int clientPid = 0;
    IPCMemoryBuffer outDataBuffer;
    IPCMemoryBuffer ccOutBuffer;
    IPCMemoryBuffer ccInBuffer;
    /// What the background read hands the UI thread.
    struct InputLoad {
        int id = -1;
        /// Set when the adapter goes while the read waits: it gives up.
        std::atomic<bool> abandon{false};
        KWResult result = KWResult::Failed;
        boost::shared_ptr<KWImageBuffer> input;
        boost::shared_ptr<KWImageBuffer> input8;
        std::vector<ImagePyramid::ImagePtr> levels;
    };
    /// The background read that runs, if any.
    std::shared_ptr<InputLoad> inputLoad;
    bool backgroundLoading = false;
    QFutureWatcher<void> inputLoadWatcher;
    QThreadPool inputLoadPool;
    boost::shared_ptr<KWImageBuffer> maskCache;
    boost::shared_ptr<KWImageBuffer> inputCache;
    boost::shared_ptr<KWImageBuffer> input8Cache;
    ImagePyramid pyramid;
    QMutex colorMutex;
    QMutex imageColorMutex;
    /// Monotonic milliseconds (QElapsedTimer's clock) after which an idle
    /// server ends; -1 for none.
    qint64 releaseDeadline = -1;
    bool cancelRequested = false;
    bool inputReadFailed = false;
    bool applyFlag = false;
    bool outputBusy = false;
    bool sessionActive = false;

    int silenceWindow = 3000;
    int answersSent = 0;
    std::function<void(int)> processEnd;
};

} // namespace didora
