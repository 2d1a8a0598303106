#pragma once
// A host adapter over images held in memory, for tests: no files, no plug-in.
// Tests add images, make one current, set the host's answers through the
// public fields and inspect what the program wrote back.
//
// Reads copy from the current image (scaled reads by nearest neighbour),
// converting between 1-byte (0..255) and 2-byte (0..32768) samples; output
// chunks land in `output`, a buffer shaped like the current image. Colour
// conversion follows the standalone host: equal models copy, RGB to Gray
// averages, other pairs leave the output untouched; a host set to convert
// CMYK (an editor with a CMYK document) also converts between RGB and CMYK.
//
// UI thread only, like every host adapter.

#include "effects/framework/IHostAdapter.h"

#include <map>
#include <optional>
#include <vector>

namespace didora {

class FakeHostAdapter : public IHostAdapter {
    Q_OBJECT
public:
    struct FakeImage {
        boost::shared_ptr<KWImageBuffer> pixels; ///< null for a file added by path only
        PixelFormat format;
        QString path;
        ParameterMap parameters;
        int state = 0;
    };

    FakeHostAdapter();
    ~FakeHostAdapter() override;

    /// An owning buffer at the origin, every sample set to `value`.
    static boost::shared_ptr<KWImageBuffer> MakeBuffer(int32_t width, int32_t height, int32_t bytesPerSample,
                                                       int32_t channels, uint16_t value);

    /// Adds an image held in memory (its bounds should start at the origin)
    /// and returns its id; emits FilesAdded like AddFiles.
    int AddImage(const boost::shared_ptr<KWImageBuffer>& pixels, const PixelFormat& format,
                 const QString& path = QString());

    // --- host answers the tests set ---
    std::optional<Rect> filterBounds;          ///< unset: the image bounds
    std::optional<Rect> selectionBounds;       ///< unset: the image bounds
    std::optional<PixelFormat> formatOverride; ///< unset: the current image's format
    bool hasSelection = false;
    bool usesLayerTransparency = false;
    bool hostFlag31 = true;
    bool canOutputOnNewLayer = false;
    bool standalone = true;
    /// RGB <-> CMYK in the host's convention (255 is no ink): RGB is C K / 255
    /// per channel (integer division); CMYK of RGB has K = max(R, G, B) and
    /// C = R 255 / K (255 for black), and so on for M and Y.
    bool convertsCmyk = false;
    /// The host's colours: model and four components.
    int32_t foregroundModel = ColorModelRGB;
    int16_t foreground[4] = {170, 170, 170, 0};
    int32_t backgroundModel = ColorModelRGB;
    int16_t background[4] = {85, 85, 85, 0};
    boost::shared_ptr<KWImageBuffer> mask; ///< the selection mask, null without one
    KWResult writeResult = KWResult::Done; ///< what WriteOutputPixels answers
    /// HeldInputPixels hands out the current image's own pixels (at its own
    /// size and layout, bounds at the origin), as a host that holds the
    /// layer whole does.
    bool holdsInput = false;

    // --- what the program did ---
    boost::shared_ptr<KWImageBuffer> output; ///< made on the first written chunk
    int writeCount = 0;
    int conversionCount = 0;
    int cancelCount = 0;
    QList<QPair<int, int>> finishedRenders; ///< (image id, result)

    int ImageDepth() override;
    Rect ImageBounds() override;
    QString ImageName() override;
    Rect FilterBounds() override;
    Rect SelectionBounds() override;
    bool HasSelectionMask() override;
    KWResult ReadMaskPixels(const Rect& area, KWImageBuffer& maskOut) override;
    KWResult ReadInputPixels(KWImageBuffer& destination) override;
    KWResult ReadPyramidPixels(Image<unsigned char>& destination, const IntPoint& size, bool allowPyramid) override;
    KWResult ReadInputPixelsAtSize(KWImageBuffer& destination, const IntPoint& size) override;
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
    bool HasMultipleImages() override;
    int ImageCount() override;
    int CurrentImageId() override;
    bool SetCurrentImage(int id, bool interactive) override;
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

public slots:
    void onOK() override;
    void onCancel() override;
    void onFinishedRendering(int ImageID, int result) override;

private:
    const FakeImage* Current() const;

    std::map<int, FakeImage> m_images;
    int m_nextId = 1;
    int m_current = -1;
};

} // namespace didora
