#pragma once
// The one way the effect dialog, its preview, the parameter controls, the
// presets, the usage reports and the final render reach the image host: the
// current image and the host (sizes, depth, layout, flags, colours, name),
// pixels (source, selection mask, scaled copies, rendered output, colour
// conversion and display correction) and the list of images with their
// per-image settings. The standalone program implements it over files, the
// render server over the link to the filter plug-in.
//
// Exactly one adapter exists per process. The application object owns it;
// the GeneralFilter keeps a pointer to it, through which everyone else finds
// it (render jobs copy the pointer for the length of a render).
//
// Conventions of the operations: rectangles are right/bottom exclusive;
// sizes are IntPoints (x width, y height); 8-bit samples run 0..255, 16-bit
// samples 0..32768; colour models as in KWColor (0 RGB, 1 HSB, 2 CMYK, 3 Lab,
// 4 Gray) with four 16-bit components; KWResult 0 done, 1 cancelled, -1
// failed, -108 out of memory. Image ids are chosen by the implementation,
// unique within the session and never reused.
//
// Threads: the adapter lives on the UI thread; every operation, signal and
// slot runs there (render tasks never call it). Signals are delivered
// directly: a slot connected to FilesAdded or FilesRemoved runs before the
// emitting operation returns.

#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/Image.h"
#include "image/core/KWImageBuffer.h"
#include "image/core/KWResult.h"
#include "image/core/PixelFormat.h"
#include "image/core/Rect.h"
#include "image/core/SingleChannelImage.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <boost/shared_ptr.hpp>

#include <cstdint>

namespace didora {

class IHostAdapter : public QObject {
    Q_OBJECT
public:
    IHostAdapter() : QObject(nullptr) {}
    IHostAdapter(const IHostAdapter&) = delete;
    IHostAdapter& operator=(const IHostAdapter&) = delete;

    // --- the current image and the host ---

    /// Bytes per colour sample of the current image: 1 or 2 (the remote
    /// adapter answers 0 without a current image). Chooses the pipeline depth.
    virtual int ImageDepth() = 0;
    /// The whole current image, origin (0, 0); all zero without one.
    virtual Rect ImageBounds() = 0;
    /// The name shown for the current image.
    virtual QString ImageName() = 0;
    /// The area the effect renders.
    virtual Rect FilterBounds() = 0;
    /// The bounding rectangle of the selection.
    virtual Rect SelectionBounds() = 0;
    /// A selection mask exists and has to be read.
    virtual bool HasSelectionMask() = 0;
    /// Writes the selection coverage over `area` into `mask` (one channel):
    /// 0 unselected up to the channel maximum fully selected.
    virtual KWResult ReadMaskPixels(const Rect& area, KWImageBuffer& mask) = 0;
    /// Copies the source pixels inside `destination`'s bounds into it,
    /// converting 16-bit samples to 8-bit when it holds 1-byte samples.
    virtual KWResult ReadInputPixels(KWImageBuffer& destination) = 0;
    /// The whole image scaled to `size` into (0, 0, width, height) of
    /// `destination`, from the preview pyramid when allowed and available.
    virtual KWResult ReadPyramidPixels(Image<unsigned char>& destination, const IntPoint& size,
                                       bool allowPyramid) = 0;
    /// Whether ReadPyramidPixels(…, size, true) now reads what it will read
    /// once the pyramid is complete (false while the level it will read is
    /// still being made). Hosts without a pyramid always do.
    virtual bool PyramidReadIsFinal(const IntPoint& size)
    {
        (void)size;
        return true;
    }
    /// The whole image scaled to `size` into (0, 0, width, height) of
    /// `destination`; at the unscaled size the pixels are copied unchanged.
    virtual KWResult ReadInputPixelsAtSize(KWImageBuffer& destination, const IntPoint& size) = 0;
    /// The source pixels the host holds whole, when ReadInputPixelsAtSize at
    /// `size` with `bytesPerSample` and `channels` copies them unchanged over
    /// any area inside their bounds: a reader may use them in place of a
    /// copy. Read only; the pointer keeps them alive. Empty when the host
    /// holds no such pixels (the default), or on a failed read.
    virtual boost::shared_ptr<const KWImageBuffer> HeldInputPixels(const IntPoint& size, int32_t bytesPerSample,
                                                                   int32_t channels)
    {
        (void)size;
        (void)bytesPerSample;
        (void)channels;
        return {};
    }
    /// The selection mask scaled to `size` into `destination`.
    virtual KWResult ReadThumbnailPixels(SingleChannelImage<unsigned char>& destination, const IntPoint& size) = 0;
    /// The whole selection mask as read from the host, or an empty pointer.
    virtual boost::shared_ptr<KWImageBuffer> MaskBuffer() = 0;
    /// Hands a rendered area of the final render to the host; any result but 0
    /// becomes the render's result.
    virtual KWResult WriteOutputPixels(const KWImageBuffer& pixels) = 0;
    /// The pixel layout the host uses for `buffer`; an empty pointer means the
    /// current image.
    virtual PixelFormat PixelFormatOf(const boost::shared_ptr<KWImageBuffer>& buffer) = 0;
    /// Converts one colour between models the way the host does; the output
    /// may stay untouched for a pair the host does not convert. The
    /// process-wide colour conversion hook ends here.
    virtual void ConvertColor(int32_t sourceModel, const int16_t* source, int32_t targetModel, int16_t* target) = 0;
    /// Converts an 8-bit image into the colour model of `target`; afterwards
    /// `image` points to the converted image.
    virtual KWResult ConvertImageColorSpace(boost::shared_ptr<Image<unsigned char>>& image,
                                            const PixelFormat& target) = 0;
    /// The host's foreground colour: model and four components.
    virtual void ForegroundColor(int32_t& model, int16_t* components) = 0;
    /// The host's background colour: model and four components.
    virtual void BackgroundColor(int32_t& model, int16_t* components) = 0;
    /// The host can receive the result on a new layer.
    virtual bool CanOutputOnNewLayer() = 0;
    /// The layer's transparency can give the effect its shape.
    virtual bool UsesLayerTransparency() = 0;
    /// When true, a layer shape whose selection bounds equal the filter
    /// bounds does not count as a shape.
    virtual bool HostFlag31() = 0;
    /// Corrects preview pixels for the screen: into `destination` as blue,
    /// green, red, alpha bytes when it is given, else back into `image`.
    /// `position` is the area's place in the image.
    virtual void ColorCorrectForDisplay(Image<unsigned char>& image, const IntPoint& position,
                                        uint32_t* destination) = 0;

    // --- the list of images ---

    virtual bool HasMultipleImages() = 0;
    virtual int ImageCount() = 0;
    /// -1 until an image is made current.
    virtual int CurrentImageId() = 0;
    /// Makes the image current and loads its pixels; interactive callers get
    /// failures in message boxes and the preview pyramid is built.
    virtual bool SetCurrentImage(int id, bool interactive) = 0;
    /// Asks for interactive SetCurrentImage calls that read the pixels in the
    /// background: the image is current at once without pixels (ImageBounds
    /// empty) and imageLoaded(id) follows once they are there. A host that
    /// cannot (its pixels are there when SetCurrentImage returns) ignores it.
    virtual void SetBackgroundLoading(bool on) { (void)on; }
    virtual void SetImageParameters(int id, const ParameterMap& parameters) = 0;
    virtual ParameterMap ImageParameters(int id) = 0;
    /// The full path of an image (what the final render loads and saves).
    virtual QString ImagePath(int id) = 0;
    /// The image has transparency.
    virtual bool IsImageFlagged(int id) = 0;
    /// A per-image integer carried into the render job of that image.
    virtual int ImageState(int id) = 0;
    /// The host is the standalone application (files on disk).
    virtual bool IsStandalone() = 0;
    /// The launching host's name and version.
    virtual QString HostApplicationName() = 0;
    /// The plug-in was called with stored settings.
    virtual bool HostFlag44() = 0;
    /// The host handed the image over together with a setting of its own
    /// (one that names an effect), such as the parameters it keeps for the
    /// plug-in; edits made since do not count.
    virtual bool ImageCameWithSetting(int id) = 0;
    virtual bool IsInSmartLayer() = 0;
    virtual bool IsPlayedBackInAction() = 0;
    /// Prepares the output buffer of the current image.
    virtual void LoadCurrentImage(const IntPoint& size) = 0;
    /// The filter runs on a selection: the effect has a shape.
    virtual bool HasSelection() = 0;
    /// Reads one image of the list into a new buffer without making it
    /// current; an empty pointer when it cannot.
    virtual boost::shared_ptr<KWImageBuffer> LoadImageFile(int id, PixelFormat& format) = 0;
    /// The ids of the list, ascending (also the order of addition).
    virtual QList<int> ImageIds() = 0;
    /// Removes images; emits FilesRemoved when at least one id was removed.
    virtual void RemoveImages(const QList<int>& ids) = 0;
    /// Adds files; emits FilesAdded with the new ids (also an empty list).
    virtual void AddFiles(const QStringList& paths) = 0;
    /// A flag the plug-in sends after the dialog, carried into the final render.
    virtual bool ApplyFlag() = 0;
    /// The session did something worth reporting.
    virtual bool SessionActive() = 0;

signals:
    /// The host wants the program to end.
    void exitApplication();
    /// The final render of the listed images is wanted.
    void RenderFiles(QList<int> ids);
    /// The host wants the effect dialog shown.
    void showUI();
    /// The host wants the effect dialog hidden.
    void hideUI();
    /// The host wants the effect dialog brought to the front with the keyboard.
    void activateUI();
    /// The preview pyramid of the current image has all its levels.
    void ImagePyramidDone();
    /// Another image was made current by the host.
    void currentImageChanged(int id);
    /// A background read (SetBackgroundLoading) made `id` current with its
    /// pixels: the preview starts over on them.
    void imageLoaded(int id);
    /// Images were added (their new ids, in the order of addition).
    void FilesAdded(QList<int> ids);
    /// Images were removed (the ids that were in the list and are gone).
    void FilesRemoved(QList<int> ids);

public slots:
    /// The user accepted the dialog.
    virtual void onOK() = 0;
    /// The user cancelled the dialog.
    virtual void onCancel() = 0;
    /// A render for the host has ended with this KWResult code.
    virtual void onFinishedRendering(int ImageID, int result) = 0;
};

} // namespace didora
