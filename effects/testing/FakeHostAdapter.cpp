/*
 * Plays the part of an image editor for tests: numbered images sit in a map, and reads, writes and
 * queries are answered from it. Reads of image pixels go through Current(), so an image with
 * pixels has to be added and then selected with SetCurrentImage before they succeed. The reads
 * clip to what source and destination share, then copy through CopyPixel, which also converts
 * sample depth. Written chunks gather in `output`, which SetCurrentImage drops and
 * LoadCurrentImage can size in advance. Adding or removing images is announced by a signal after
 * the map has been updated.
 */
#include "effects/testing/FakeHostAdapter.h"

#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace didora {

namespace {

uint32_t ReadSample(const uint8_t* p, int32_t bytesPerSample)
{
    if (bytesPerSample == 2) {
        uint16_t v;
        // memcpy reads the two bytes without needing `p` to be aligned for uint16_t.
        std::memcpy(&v, p, 2);
        return v;
    }
    return *p;
}

void WriteSample(uint8_t* p, int32_t bytesPerSample, uint32_t value)
{
    if (bytesPerSample == 2) {
        const uint16_t v = static_cast<uint16_t>(value);
        std::memcpy(p, &v, 2);
    } else {
        *p = static_cast<uint8_t>(value);
    }
}

/// A sample moved between 1-byte (0..255) and 2-byte (0..32768) ranges.
uint32_t ConvertSample(uint32_t v, int32_t from, int32_t to)
{
    if (from == to)
        return v;
    // Adding half the divisor rounds to nearest: 16384 gives (4177920 + 16384) / 32768 = 128.
    if (from == 2)
        return (v * 255 + 16384) / 32768;
    // Both ends map exactly, 0 to 0 and 255 to 32768. In between, 128 becomes 16448, which
    // converts back to 128.
    return (v * 32768 + 127) / 255;
}

/// Pixel (sx, sy) of `source` into pixel (dx, dy) of `destination`, over the
/// channels both hold.
void CopyPixel(const KWImageBuffer& source, int32_t sx, int32_t sy, KWImageBuffer& destination, int32_t dx, int32_t dy)
{
    // Channels that only the destination has keep their old values. Coordinates are not checked
    // here, so callers clip to both buffers first.
    const int32_t channels = std::min(source.channels, destination.channels);
    for (int32_t c = 0; c < channels; ++c) {
        const uint32_t v = ReadSample(source.SampleAddress(sx, sy, c), source.bytesPerSample);
        WriteSample(destination.SampleAddress(dx, dy, c), destination.bytesPerSample,
                    ConvertSample(v, source.bytesPerSample, destination.bytesPerSample));
    }
}

// Checked before samples are touched, because ReadSample and WriteSample treat every size other
// than 2 as one byte.
bool SupportedSamples(const KWImageBuffer& b)
{
    return b.data && (b.bytesPerSample == 1 || b.bytesPerSample == 2) && b.channels > 0;
}

} // namespace

FakeHostAdapter::FakeHostAdapter() = default;
FakeHostAdapter::~FakeHostAdapter() = default;

boost::shared_ptr<KWImageBuffer> FakeHostAdapter::MakeBuffer(int32_t width, int32_t height, int32_t bytesPerSample,
                                                             int32_t channels, uint16_t value)
{
    boost::shared_ptr<KWImageBuffer> b(new KWImageBuffer(Rect(0, 0, width, height), bytesPerSample, channels));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int32_t c = 0; c < channels; ++c)
                WriteSample(b->SampleAddress(x, y, c), bytesPerSample, value);
    return b;
}

int FakeHostAdapter::AddImage(const boost::shared_ptr<KWImageBuffer>& pixels, const PixelFormat& format,
                              const QString& path)
{
    // Ids start at 1 and are not reused after a removal, so the -1 in m_current can't match an
    // image.
    const int id = m_nextId++;
    FakeImage image;
    image.pixels = pixels;
    image.format = format;
    image.path = path.isEmpty() ? QStringLiteral("image%1.tif").arg(id) : path;
    // A value that differs from the id, so a test can tell the two apart: image 3 has state 21.
    // ImageState answers 0 for an unknown id, which no added image has.
    image.state = id * 7;
    m_images[id] = image;
    // Sent after the map holds the image, so a directly connected slot can already look it up. The
    // new image does not become current by itself.
    emit FilesAdded(QList<int>{id});
    return id;
}

// Null when nothing is selected, when the selected id is gone or when the entry has no pixels.
// Callers may therefore use `pixels` without a check of its own once the result is not null. The
// pointer refers into the map and lasts until that image is removed.
const FakeHostAdapter::FakeImage* FakeHostAdapter::Current() const
{
    const auto it = m_images.find(m_current);
    return it == m_images.end() || !it->second.pixels ? nullptr : &it->second;
}

int FakeHostAdapter::ImageDepth()
{
    const FakeImage* image = Current();
    return image ? image->pixels->bytesPerSample : 0;
}

Rect FakeHostAdapter::ImageBounds()
{
    const FakeImage* image = Current();
    return image ? image->pixels->bounds : Rect();
}

QString FakeHostAdapter::ImageName()
{
    const FakeImage* image = Current();
    return image ? QFileInfo(image->path).fileName() : QString();
}

Rect FakeHostAdapter::FilterBounds()
{
    return filterBounds ? *filterBounds : ImageBounds();
}

Rect FakeHostAdapter::SelectionBounds()
{
    return selectionBounds ? *selectionBounds : ImageBounds();
}

bool FakeHostAdapter::HasSelectionMask()
{
    return static_cast<bool>(mask);
}

// With no mask at all, everything counts as selected and the area is filled with the full value.
// With a mask, positions outside its bounds read as 0, as does a mask whose sample layout is not
// supported. Pixels of maskOut outside `area` are left alone.
KWResult FakeHostAdapter::ReadMaskPixels(const Rect& area, KWImageBuffer& maskOut)
{
    if (!SupportedSamples(maskOut))
        return KWResult::Failed;
    const Rect r = Rect::Intersection(area, maskOut.bounds);
    const uint32_t full = maskOut.bytesPerSample == 2 ? 32768 : 255;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        for (int32_t x = r.left; x < r.right; ++x) {
            if (mask && SupportedSamples(*mask) && mask->bounds.ContainsPoint(x, y)) {
                CopyPixel(*mask, x, y, maskOut, x, y);
            } else {
                for (int32_t c = 0; c < maskOut.channels; ++c)
                    WriteSample(maskOut.SampleAddress(x, y, c), maskOut.bytesPerSample, mask ? 0 : full);
            }
        }
    }
    return KWResult::Done;
}

// Destination pixels beyond the image keep what they held, and the result is still Done even if
// the two rectangles don't meet. A caller that needs a defined border has to fill it beforehand.
KWResult FakeHostAdapter::ReadInputPixels(KWImageBuffer& destination)
{
    const FakeImage* image = Current();
    if (!image || !SupportedSamples(destination) || !SupportedSamples(*image->pixels))
        return KWResult::Failed;
    const Rect r = Rect::Intersection(destination.bounds, image->pixels->bounds);
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x)
            CopyPixel(*image->pixels, x, y, destination, x, y);
    return KWResult::Done;
}

KWResult FakeHostAdapter::ReadPyramidPixels(Image<unsigned char>& destination, const IntPoint& size, bool allowPyramid)
{
    (void)allowPyramid;
    return ReadInputPixelsAtSize(destination.buffer, size);
}

// `size` is the size of the whole scaled image, while the destination's bounds pick the part of it
// to fill. A caller can thus read one tile of a scaled view at a time.
KWResult FakeHostAdapter::ReadInputPixelsAtSize(KWImageBuffer& destination, const IntPoint& size)
{
    const FakeImage* image = Current();
    if (!image || !SupportedSamples(destination) || !SupportedSamples(*image->pixels) || size.x <= 0 || size.y <= 0)
        return KWResult::Failed;
    const KWImageBuffer& source = *image->pixels;
    const Rect r = Rect::Intersection(Rect(0, 0, size.x, size.y), destination.bounds);
    for (int32_t y = r.top; y < r.bottom; ++y) {
        // With a source 100 rows high and size.y 25, row 24 reads source row 96. Since y stays
        // below size.y, the result stays below the height. The 64-bit product keeps large images
        // from overflowing.
        const int32_t sy = source.bounds.top + static_cast<int32_t>(static_cast<int64_t>(y) * source.Height() / size.y);
        for (int32_t x = r.left; x < r.right; ++x) {
            const int32_t sx =
                source.bounds.left + static_cast<int32_t>(static_cast<int64_t>(x) * source.Width() / size.x);
            CopyPixel(source, sx, sy, destination, x, y);
        }
    }
    return KWResult::Done;
}

boost::shared_ptr<const KWImageBuffer> FakeHostAdapter::HeldInputPixels(const IntPoint& size, int32_t bytesPerSample,
                                                                        int32_t channels)
{
    const FakeImage* image = Current();
    if (!holdsInput || !image || !image->pixels)
        return {};
    const KWImageBuffer& pixels = *image->pixels;
    // The pixels are shared, not copied, so there is no chance to scale or convert them. Any
    // difference in bounds, sample size or channel count returns null.
    if (pixels.bounds != Rect(0, 0, size.x, size.y) || pixels.bytesPerSample != bytesPerSample ||
        pixels.channels != channels)
        return {};
    return image->pixels;
}

KWResult FakeHostAdapter::ReadThumbnailPixels(SingleChannelImage<unsigned char>& destination, const IntPoint& size)
{
    (void)destination;
    (void)size;
    return KWResult::Done;
}

boost::shared_ptr<KWImageBuffer> FakeHostAdapter::MaskBuffer()
{
    return mask;
}

KWResult FakeHostAdapter::WriteOutputPixels(const KWImageBuffer& pixels)
{
    // A result set by the test is returned before anything changes, so refused chunks neither
    // create `output` nor raise writeCount.
    if (writeResult.Code() != KWResult::Done)
        return writeResult;
    const FakeImage* image = Current();
    if (!image)
        return KWResult::Failed;
    // A buffer already prepared by LoadCurrentImage is kept, even if its size differs from the
    // image's. Otherwise the first chunk makes a zero-filled one.
    if (!output)
        output = MakeBuffer(image->pixels->Width(), image->pixels->Height(), image->pixels->bytesPerSample,
                            image->pixels->channels, 0);
    output->CopyRectFrom(pixels.bounds, pixels);
    ++writeCount;
    return KWResult::Done;
}

PixelFormat FakeHostAdapter::PixelFormatOf(const boost::shared_ptr<KWImageBuffer>& buffer)
{
    (void)buffer;
    if (formatOverride)
        return *formatOverride;
    const FakeImage* image = Current();
    return image ? image->format : PixelFormat();
}

void FakeHostAdapter::ConvertColor(int32_t sourceModel, const int16_t* source, int32_t targetModel, int16_t* target)
{
    // Counts calls, including those for pairs of models that leave the target untouched.
    ++conversionCount;
    if (sourceModel == targetModel) {
        std::copy(source, source + 4, target);
    } else if (sourceModel == ColorModelRGB && targetModel == ColorModelGray) {
        // The added 1 rounds to nearest: 10, 10, 12 gives 33 / 3 = 11. All four target components
        // receive the grey value.
        const int16_t gray = static_cast<int16_t>((source[0] + source[1] + source[2] + 1) / 3);
        std::fill(target, target + 4, gray);
    } else if (convertsCmyk && sourceModel == ColorModelCMYK && targetModel == ColorModelRGB) {
        // source[3] is K: a component of 128 with K 128 gives 16384 / 255 = 64. The product is
        // computed as int, so it does not overflow int16_t.
        for (int i = 0; i < 3; ++i)
            target[i] = static_cast<int16_t>(source[i] * source[3] / 255);
        target[3] = 255;
    } else if (convertsCmyk && sourceModel == ColorModelRGB && targetModel == ColorModelCMYK) {
        // 170, 85, 0 gives K 170 and components 255, 127, 0. Converting back yields 84 for the
        // middle one, so a round trip can lose 1 to truncation. The test for k > 0 avoids dividing
        // by zero on black.
        const int16_t k = std::max({source[0], source[1], source[2]});
        for (int i = 0; i < 3; ++i)
            target[i] = static_cast<int16_t>(k > 0 ? source[i] * 255 / k : 255);
        target[3] = k;
    }
}

KWResult FakeHostAdapter::ConvertImageColorSpace(boost::shared_ptr<Image<unsigned char>>& image,
                                                 const PixelFormat& target)
{
    (void)image;
    (void)target;
    return KWResult::Done;
}

void FakeHostAdapter::ForegroundColor(int32_t& model, int16_t* components)
{
    model = foregroundModel;
    std::copy(foreground, foreground + 4, components);
}

void FakeHostAdapter::BackgroundColor(int32_t& model, int16_t* components)
{
    model = backgroundModel;
    std::copy(background, background + 4, components);
}

bool FakeHostAdapter::CanOutputOnNewLayer()
{
    return canOutputOnNewLayer;
}

bool FakeHostAdapter::UsesLayerTransparency()
{
    return usesLayerTransparency;
}

bool FakeHostAdapter::HostFlag31()
{
    return hostFlag31;
}

void FakeHostAdapter::ColorCorrectForDisplay(Image<unsigned char>& image, const IntPoint& position,
                                             uint32_t* destination)
{
    (void)position;
    // Samples are read as single bytes and the first three channels are required; a missing fourth
    // counts as opaque, 255.
    if (!destination || !image.buffer.data || image.buffer.channels < 3)
        return;
    // No profile: the pixels go out unchanged as blue, green, red, alpha.
    const Rect& b = image.buffer.bounds;
    // Output is packed without row padding, so `destination` needs room for width times height
    // values. A pixel 10, 20, 30 without alpha becomes 0xFF0A141E.
    uint32_t* out = destination;
    for (int32_t y = b.top; y < b.bottom; ++y) {
        for (int32_t x = b.left; x < b.right; ++x) {
            const uint8_t* p = image.buffer.SampleAddress(x, y);
            const uint32_t alpha = image.buffer.channels > 3 ? p[3] : 255;
            *out++ = (alpha << 24) | (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[2];
        }
    }
}

bool FakeHostAdapter::HasMultipleImages()
{
    return m_images.size() > 1;
}

int FakeHostAdapter::ImageCount()
{
    return static_cast<int>(m_images.size());
}

int FakeHostAdapter::CurrentImageId()
{
    return m_current;
}

bool FakeHostAdapter::SetCurrentImage(int id, bool interactive)
{
    (void)interactive;
    const auto it = m_images.find(id);
    // Files added by path alone have no pixels and can't become current. A refused call keeps the
    // previous image and its output.
    if (it == m_images.end() || !it->second.pixels)
        return false;
    m_current = id;
    // The next write then makes a buffer shaped for the newly selected image. Selecting the same
    // image again also discards what was written.
    output.reset();
    return true;
}

void FakeHostAdapter::SetImageParameters(int id, const ParameterMap& parameters)
{
    const auto it = m_images.find(id);
    if (it != m_images.end())
        it->second.parameters = parameters;
}

ParameterMap FakeHostAdapter::ImageParameters(int id)
{
    const auto it = m_images.find(id);
    return it == m_images.end() ? ParameterMap() : it->second.parameters;
}

QString FakeHostAdapter::ImagePath(int id)
{
    const auto it = m_images.find(id);
    return it == m_images.end() ? QString() : it->second.path;
}

bool FakeHostAdapter::IsImageFlagged(int id)
{
    const auto it = m_images.find(id);
    // The flag simply mirrors the alpha setting of the image's format.
    return it != m_images.end() && it->second.format.hasAlpha;
}

int FakeHostAdapter::ImageState(int id)
{
    const auto it = m_images.find(id);
    return it == m_images.end() ? 0 : it->second.state;
}

bool FakeHostAdapter::IsStandalone()
{
    return standalone;
}

QString FakeHostAdapter::HostApplicationName()
{
    return QStringLiteral("Test Host 1.0");
}

bool FakeHostAdapter::HostFlag44()
{
    return false;
}

bool FakeHostAdapter::ImageCameWithSetting(int)
{
    return false;
}

bool FakeHostAdapter::IsInSmartLayer()
{
    return false;
}

bool FakeHostAdapter::IsPlayedBackInAction()
{
    return false;
}

// Replaces `output` with a zero-filled buffer of the given size, in the current image's sample
// layout. Call it after SetCurrentImage, which would discard the buffer.
void FakeHostAdapter::LoadCurrentImage(const IntPoint& size)
{
    const FakeImage* image = Current();
    if (image && size.x > 0 && size.y > 0)
        output = MakeBuffer(size.x, size.y, image->pixels->bytesPerSample, image->pixels->channels, 0);
}

bool FakeHostAdapter::HasSelection()
{
    return hasSelection;
}

// Returns a separate copy, so changes to it don't reach the stored image. `format` is assigned
// only on success.
boost::shared_ptr<KWImageBuffer> FakeHostAdapter::LoadImageFile(int id, PixelFormat& format)
{
    const auto it = m_images.find(id);
    if (it == m_images.end() || !it->second.pixels)
        return boost::shared_ptr<KWImageBuffer>();
    const KWImageBuffer& source = *it->second.pixels;
    boost::shared_ptr<KWImageBuffer> copy(new KWImageBuffer(source.bounds, source.bytesPerSample, source.channels));
    copy->CopyRectFrom(source.bounds, source);
    format = it->second.format;
    return copy;
}

QList<int> FakeHostAdapter::ImageIds()
{
    QList<int> ids;
    // The map iterates by ascending id, which is also the order in which the images were added.
    for (const auto& entry : m_images)
        ids.append(entry.first);
    return ids;
}

void FakeHostAdapter::RemoveImages(const QList<int>& ids)
{
    QList<int> removed;
    for (int id : ids) {
        // erase returns 0 for unknown ids and for repeats, so they are not reported: removing 2,
        // 2, 9 when only 2 exists emits just 2.
        if (m_images.erase(id) > 0) {
            removed.append(id);
            if (id == m_current)
                m_current = -1;
        }
    }
    if (!removed.isEmpty())
        emit FilesRemoved(removed);
}

void FakeHostAdapter::AddFiles(const QStringList& paths)
{
    QList<int> added;
    for (const QString& path : paths) {
        const int id = m_nextId++;
        FakeImage image;
        image.path = path;
        image.state = id * 7;
        m_images[id] = image;
        added.append(id);
    }
    // One signal covers the whole batch, and it is sent even for an empty list, unlike in
    // RemoveImages.
    emit FilesAdded(added);
}

bool FakeHostAdapter::ApplyFlag()
{
    return false;
}

bool FakeHostAdapter::SessionActive()
{
    return true;
}

void FakeHostAdapter::onOK()
{
    // Requests every image in the map, including those without pixels.
    emit RenderFiles(ImageIds());
}

void FakeHostAdapter::onCancel()
{
    ++cancelCount;
}

void FakeHostAdapter::onFinishedRendering(int ImageID, int result)
{
    finishedRenders.append(qMakePair(ImageID, result));
}

} // namespace didora
