#pragma once
// The host adapter of the standalone application: the images are JPEG and
// TIFF files on disk, each with its own effect settings; one of them at a
// time is current and its pixels are loaded.
//
// Image ids count from 0 in the order files are added and are never reused.
// Files are not checked when they are added: a file that cannot be read
// leaves the list when it is loaded (with a warning box for interactive
// loads), and the first remaining image takes its place; once no image is
// left the application is asked to quit.
//
// With background loading on (the window's choice), an interactive
// SetCurrentImage reads the file on a worker thread: the image is current at
// once without pixels (ImageBounds empty, ImageName its file name) and
// imageLoaded follows when its pixels, display image and pyramid are there;
// a later SetCurrentImage drops a read still under way. Failures are handled
// as for a reading on the spot, when the read ends.
//
// The current image is three channels of 1-byte (0..255) or 2-byte
// (0..32768) samples. There is no selection: everything is selected. The
// preview reads an 8-bit display image and its pyramid, built in the
// background on the global thread pool after an interactive load.
//
// Threads: UI thread only. Signals are delivered directly.

#include "app/ImageIO.h"
#include "effects/framework/DetachedPyramidRead.h"
#include "effects/framework/IHostAdapter.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "image/qt/ImagePyramid.h"

#include <QFutureWatcher>
#include <QString>
#include <QThreadPool>

#include <boost/shared_ptr.hpp>

#include <map>
#include <vector>

namespace didora {

class StandaloneHostAdapter : public IHostAdapter, public DetachedPyramidReads {
    Q_OBJECT
public:
    /// One image of the list.
    struct ImageEntry {
        QString filePath;
        ParameterMap parameterMap = NewParameterMap();
        int state = 0;
    };

    /// No images, no current image; detects the launching program.
    StandaloneHostAdapter();
    /// Stops a pyramid level still being built first.
    ~StandaloneHostAdapter() override;

    // --- the current image and the host ---

    /// Bytes per sample of the current image (1 or 2); 0 without one.
    int ImageDepth() override;
    /// Bounds of the current image; all zero without one.
    Rect ImageBounds() override;
    /// File name (no folder) of the current image; empty without one.
    QString ImageName() override;
    Rect FilterBounds() override;
    Rect SelectionBounds() override;
    bool HasSelectionMask() override;
    /// Fills the whole mask (its own bounds, `area` ignored) with the channel
    /// maximum: 255 for 1-byte, 32768 for 2-byte samples; -1 for other sizes.
    KWResult ReadMaskPixels(const Rect& area, KWImageBuffer& mask) override;
    /// Same sample size: the overlap of the two bounds is copied. A 1-byte
    /// destination of a 2-byte image gets (v * 255 + 16384) >> 15. Any other
    /// combination (or no current image, or differing channel counts in the
    /// conversion) gives -1 and writes nothing.
    KWResult ReadInputPixels(KWImageBuffer& destination) override;
    /// From the best finished pyramid level when allowed, else as
    /// ReadInputPixelsAtSize; 0 for an empty destination. The resize's
    /// result is returned.
    KWResult ReadPyramidPixels(Image<unsigned char>& destination, const IntPoint& size,
                               bool allowPyramid) override;
    bool PyramidReadIsFinal(const IntPoint& size) override;
    /// A pyramid read for a worker thread: it holds the level it scales.
    /// Empty while the pyramid has no finished level.
    Read DetachPyramidRead(const IntPoint& size) override;
    /// ReadInputPixelsAtSize for a worker thread: it holds the image's
    /// pixels. Empty without an image and for the image's own size.
    Read DetachInputRead(const IntPoint& size) override;
    /// The image's own size copies (ReadInputPixels); other sizes are
    /// resampled with the tent filter on all ideal threads, a 16-bit image
    /// into a 1-byte destination through an 8-bit copy. Returns the resize's
    /// result; -1 for other combinations.
    KWResult ReadInputPixelsAtSize(KWImageBuffer& destination, const IntPoint& size) override;
    /// 0; writes nothing.
    KWResult ReadThumbnailPixels(SingleChannelImage<unsigned char>& destination, const IntPoint& size) override;
    /// Always an empty pointer.
    boost::shared_ptr<KWImageBuffer> MaskBuffer() override;
    /// Copies the overlap into the current image's output buffer (made with
    /// the image's geometry on first use); -108 on any exception, -1 without
    /// a current image.
    KWResult WriteOutputPixels(const KWImageBuffer& pixels) override;
    /// RGB, 3 colour channels, straight alpha last when the buffer (or the
    /// current image for an empty pointer) has 4 channels.
    PixelFormat PixelFormatOf(const boost::shared_ptr<KWImageBuffer>& buffer) override;
    /// Equal models copy; RGB to Gray averages; Gray, HSB, CMYK and Lab to RGB
    /// convert (Lab through a colour-managed transform from D50); any other
    /// pair leaves the target as it was. Callable from any thread.
    void ConvertColor(int32_t sourceModel, const int16_t* source, int32_t targetModel, int16_t* target) override;
    /// 0; the image stays as it is.
    KWResult ConvertImageColorSpace(boost::shared_ptr<Image<unsigned char>>& image,
                                    const PixelFormat& target) override;
    /// RGB 170, 170, 170.
    void ForegroundColor(int32_t& model, int16_t* components) override;
    /// RGB 85, 85, 85.
    void BackgroundColor(int32_t& model, int16_t* components) override;
    bool CanOutputOnNewLayer() override;
    bool UsesLayerTransparency() override;
    bool HostFlag31() override;
    void ColorCorrectForDisplay(Image<unsigned char>& image, const IntPoint& position,
                                uint32_t* destination) override;
    /// ColorCorrectForDisplay with the current file's profile, for any thread.
    DisplayCorrection DetachDisplayCorrection() override;

    // --- the list of images ---

    bool HasMultipleImages() override;
    int ImageCount() override;
    int CurrentImageId() override;
    /// Reads the file; on failure removes the image (FilesRemoved), reports
    /// (a warning box when interactive) and tries the first remaining image,
    /// or asks the application to quit when none is left. On success the
    /// image is current and, when interactive, the display image and the
    /// pyramid are rebuilt. False for an unknown id (nothing changes).
    bool SetCurrentImage(int id, bool interactive) override;
    /// Makes `id` current with a reader that has read its file already, or
    /// (null) while the file is being read elsewhere for a render; nothing
    /// is read, shown or reported. Nothing for an unknown id.
    void SetCurrentImageRead(int id, const boost::shared_ptr<ImageIO>& reader);
    /// Replaces the image's settings; nothing for an unknown id.
    void SetImageParameters(int id, const ParameterMap& parameters) override;
    /// The image's settings (empty until set); for an unknown id the current
    /// setting of the process's filter bridge (empty without one).
    ParameterMap ImageParameters(int id) override;
    QString ImagePath(int id) override;
    bool IsImageFlagged(int id) override;
    /// The number drawn when the file was added (1..2147483646); 0 for an
    /// unknown id.
    int ImageState(int id) override;
    bool IsStandalone() override;
    QString HostApplicationName() override;
    bool HostFlag44() override;
    bool ImageCameWithSetting(int id) override;
    bool IsInSmartLayer() override;
    bool IsPlayedBackInAction() override;
    /// Output buffer of the current image: kept (or made) for a zero size,
    /// replaced by a fresh one of `size` otherwise. Reads nothing from disk.
    void LoadCurrentImage(const IntPoint& size) override;
    bool HasSelection() override;
    /// Reads the image with a reader of its own without making it current;
    /// on failure removes it, shows a warning box and returns an empty pointer.
    boost::shared_ptr<KWImageBuffer> LoadImageFile(int id, PixelFormat& format) override;
    QList<int> ImageIds() override;
    /// Removes the listed ids that are present and emits FilesRemoved with
    /// them (in the order given) when there was at least one. The current
    /// image stays loaded.
    void RemoveImages(const QList<int>& ids) override;
    /// Appends the paths unchecked under new ids and emits FilesAdded with
    /// them, also for an empty list. The current image does not change.
    void AddFiles(const QStringList& paths) override;
    bool ApplyFlag() override;
    bool SessionActive() override;

    /// Finds the program that launched this one and stores its name and
    /// version in `hostName` (empty when it cannot be told).
    void DetectHostApplication();

    /// Interactive loads read their file on a worker thread (see above).
    /// Off at first: SetCurrentImage reads on the spot.
    void SetBackgroundLoading(bool on) override { backgroundLoading = on; }
    /// The image whose file a background read is reading; -1 when none.
    int LoadingImageId() const { return loadingId; }

    /// The reader of the current image (its output buffer, file name and
    /// colour profile); null without one.
    boost::shared_ptr<ImageIO> CurrentImageIO() const { return currentImageIO; }
    /// The reader of the current image, which the adapter then no longer
    /// holds (nor its pixels): for a caller without a window that renders
    /// the file it has just read. Null without one.
    boost::shared_ptr<ImageIO> TakeCurrentImageIO();
    /// The 8-bit display image of the current image; null until an
    /// interactive load.
    boost::shared_ptr<Image<unsigned char>> DisplayImage() const { return displayImage; }
    /// The preview pyramid (read only for callers).
    const ImagePyramid& Pyramid() const { return pyramid; }
    /// The messages of the files that non-interactive SetCurrentImage calls
    /// could not read ("Unable to load '<path>': <reason>"), in the order they
    /// failed, since the last call; the list is emptied. A caller without a
    /// window reports them itself.
    QStringList TakeLoadFailures();

public slots:
    void onOK() override;
    void onCancel() override;
    void onFinishedRendering(int ImageID, int result) override;
    /// Starts the pyramid of the display image (level 0 is the display image
    /// itself and counts as finished at once).
    virtual void BuildImagePyramid();
    /// Stops a level being built (turning the event loop, user input
    /// excluded) and drops every level.
    virtual void DestroyImagePyramid();
    /// Emits ImagePyramidDone.
    void PyramidCompleted();

protected:
    /// Sets `displayImage`: a view sharing the pixels of an 8-bit image, an
    /// 8-bit copy of a 16-bit one.
    void MakeDisplayImage();
    /// That display picture of `pixels` (any thread); null for another depth.
    static boost::shared_ptr<Image<unsigned char>> DisplayPictureOf(const boost::shared_ptr<KWImageBuffer>& pixels);
    /// What a background read hands back: the failure's message (empty on
    /// success), and the display picture and pyramid levels made on the
    /// worker after the file was read.
    struct LoadOutcome {
        QString failure;
        boost::shared_ptr<Image<unsigned char>> display;
        std::vector<ImagePyramid::ImagePtr> levels;
    };
    /// Shows a warning box titled with the product word.
    static void ShowWarning(const QString& text);
    /// Makes `id` current without pixels and starts reading its file on
    /// the worker thread.
    void StartBackgroundLoad(int id);
    /// The end of the background read number `generation` of image `id`:
    /// nothing when a later SetCurrentImage came first.
    void FinishBackgroundLoad(quint64 generation, int id, const boost::shared_ptr<ImageIO>& reader,
                              const LoadOutcome& outcome);

    ImagePyramid pyramid;
    boost::shared_ptr<KWImageBuffer> currentImage;
    boost::shared_ptr<Image<unsigned char>> displayImage;
    boost::shared_ptr<ImageIO> currentImageIO;
    std::map<int, ImageEntry> images;
    int currentId = -1;
    int nextId = 0;
    boost::shared_ptr<KWImageBuffer> maskBuffer;
    QString hostName;
    QStringList loadFailures;
    bool backgroundLoading = false;
    int loadingId = -1;
    QString loadingName;
    quint64 loadGeneration = 0;
    /// One worker: reads of images the user has left are dropped, not run
    /// beside the current one. Waited for when the adapter goes.
    QThreadPool loadPool;
};

} // namespace didora
