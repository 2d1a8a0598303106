/*
 * Renders a fixed test picture through a filter, stores such renders as PNG files that carry their
 * own description, reads them back and judges how far a new render may stray. ReadReferenceImage
 * fills a ReferenceImageInfo from a file, and RenderReference turns that info into the same source
 * and mask again, so its output can be compared with the stored pixels. Writer and reader share
 * the text keys and the 16-bit scaling, so a change to either has to be made on both sides.
 */
#include "effects/testing/ReferenceImages.h"

#include "effects/framework/Filter.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QRgba64>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace didora {

namespace {

// The reader refuses a file that lacks one of the first three entries, while a missing layer entry
// reads as false. Renaming a key therefore affects the files already written with it.
const char* const kEffectKey = "Didora-Effect";
const char* const kPresetKey = "Didora-Preset";
const char* const kDepthKey = "Didora-Bytes-Per-Sample";
const char* const kLayerKey = "Didora-Layer-Transparency";

void SetError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

uint16_t Wide(const KWImageBuffer& b, int32_t x, int32_t y, int32_t c)
{
    uint16_t v;
    std::memcpy(&v, b.SampleAddress(x, y, c), 2);
    return v;
}

} // namespace

RenderTestResult RenderReference(const boost::shared_ptr<Filter>& filter, const ParameterMap& parameters,
                                 const ReferenceImageInfo& info)
{
    const PixelFormat format(ColorModelRGB, 3, true);
    const boost::shared_ptr<KWImageBuffer> source =
        MakeTestImage(info.width, info.height, info.bytesPerSample, format, 11);
    RenderTestOptions options;
    options.threads = 2;
    // Integer division sets the inset: 84 by 63 gives 10 and 7, so the selection runs from (10, 7)
    // to (74, 56), right and bottom exclusive.
    options.selection = source->bounds.InflatedXY(-info.width / 8, -info.height / 8);
    // The mask has to share the picture's sample size, because its samples are copied into the
    // alpha channel byte for byte below.
    options.mask = MakeEllipseMask(options.selection, info.bytesPerSample, 4.0);
    if (info.layerTransparency) {
        // The shape is the layer's alpha: the ellipse over the whole picture.
        const Rect& b = source->bounds;
        const int32_t alpha = source->channels - 1;
        for (int32_t y = b.top; y < b.bottom; ++y)
            for (int32_t x = b.left; x < b.right; ++x) {
                uint8_t* to = source->SampleAddress(x, y, alpha);
                // The mask covers only the selection, so pixels beyond it have no mask sample to
                // read and get zero alpha.
                if (options.mask->bounds.ContainsPoint(x, y))
                    std::memcpy(to, options.mask->SampleAddress(x, y, 0), static_cast<size_t>(info.bytesPerSample));
                else
                    std::memset(to, 0, static_cast<size_t>(info.bytesPerSample));
            }
        options.layerTransparencyIsMask = true;
    }
    return RenderForTest(filter, source, format, parameters, options);
}

bool WriteReferenceImage(const QString& path, const KWImageBuffer& image, const ReferenceImageInfo& info,
                         QString* error)
{
    if (image.channels != 4 || (image.bytesPerSample != 1 && image.bytesPerSample != 2)) {
        SetError(error, QStringLiteral("only 4-channel images of 1 or 2 bytes per sample are stored"));
        return false;
    }
    const int32_t w = image.Width();
    const int32_t h = image.Height();
    const Rect& b = image.bounds;
    QImage png;
    if (image.bytesPerSample == 1) {
        png = QImage(w, h, QImage::Format_RGBA8888);
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(png.scanLine(y), image.SampleAddress(b.left, b.top + y, 0), static_cast<size_t>(w) * 4);
    } else {
        png = QImage(w, h, QImage::Format_RGBA64);
        for (int32_t y = 0; y < h; ++y) {
            quint16* row = reinterpret_cast<quint16*>(png.scanLine(y));
            // Full scale 32768 becomes 65535, and 16384 becomes 32767.5, rounded to 32768. Samples
            // have to lie in 0..32768 for the result to fit 16 bits.
            for (int32_t x = 0; x < w; ++x)
                for (int32_t c = 0; c < 4; ++c)
                    row[4 * x + c] =
                        static_cast<quint16>(std::lround(Wide(image, b.left + x, b.top + y, c) * 65535.0 / 32768.0));
        }
    }
    png.setText(QString::fromLatin1(kEffectKey), info.effect);
    png.setText(QString::fromLatin1(kPresetKey), info.preset);
    png.setText(QString::fromLatin1(kDepthKey), QString::number(info.bytesPerSample));
    if (info.layerTransparency)
        png.setText(QString::fromLatin1(kLayerKey), QStringLiteral("1"));
    if (!png.save(path, "PNG")) {
        SetError(error, QStringLiteral("cannot write %1").arg(path));
        return false;
    }
    return true;
}

// `info` is overwritten as soon as the PNG loads, before the description is checked, so a null
// result can leave it changed. Width and height come from the picture, not from a text entry.
boost::shared_ptr<KWImageBuffer> ReadReferenceImage(const QString& path, ReferenceImageInfo& info, QString* error)
{
    QImage png;
    if (!png.load(path, "PNG")) {
        SetError(error, QStringLiteral("cannot read %1").arg(path));
        return {};
    }
    info.effect = png.text(QString::fromLatin1(kEffectKey));
    info.preset = png.text(QString::fromLatin1(kPresetKey));
    bool ok = false;
    info.bytesPerSample = png.text(QString::fromLatin1(kDepthKey)).toInt(&ok);
    info.layerTransparency = png.text(QString::fromLatin1(kLayerKey)) == QStringLiteral("1");
    info.width = png.width();
    info.height = png.height();
    if (info.effect.isEmpty() || info.preset.isEmpty() || !ok ||
        (info.bytesPerSample != 1 && info.bytesPerSample != 2)) {
        SetError(error, QStringLiteral("%1 does not say which render it holds").arg(path));
        return {};
    }
    // The buffer starts at (0, 0), as RenderForTest's output does; CompareImages needs equal
    // bounds.
    boost::shared_ptr<KWImageBuffer> image(
        new KWImageBuffer(Rect(0, 0, info.width, info.height), info.bytesPerSample, 4));
    if (info.bytesPerSample == 1) {
        // The loader chooses the format itself, so the picture is converted to the R, G, B, A byte
        // order the writer used.
        const QImage rgba = png.convertToFormat(QImage::Format_RGBA8888);
        for (int32_t y = 0; y < info.height; ++y)
            std::memcpy(image->SampleAddress(0, y, 0), rgba.constScanLine(y), static_cast<size_t>(info.width) * 4);
    } else {
        const QImage rgba = png.convertToFormat(QImage::Format_RGBA64);
        for (int32_t y = 0; y < info.height; ++y) {
            const quint16* row = reinterpret_cast<const quint16*>(rgba.constScanLine(y));
            for (int32_t x = 0; x < info.width; ++x)
                for (int32_t c = 0; c < 4; ++c) {
                    // One step of the 0..32768 scale is almost two steps in the file, so the
                    // writer's rounding disappears: 1 is stored as 2, and 2 x 32768 / 65535 rounds
                    // to 1.
                    const uint16_t v = static_cast<uint16_t>(std::lround(row[4 * x + c] * 32768.0 / 65535.0));
                    std::memcpy(image->SampleAddress(x, y, c), &v, 2);
                }
        }
    }
    return image;
}

QStringList ReferenceImageFiles(const QString& sourceRoot)
{
    QStringList files;
    const QDir effects(sourceRoot + QStringLiteral("/effects"));
    for (const QString& folder : effects.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        // A folder without tests/data yields an empty list and adds nothing. The order is by
        // folder, then by file name.
        const QDir data(effects.filePath(folder) + QStringLiteral("/tests/data"));
        for (const QString& name : data.entryList(QStringList{QStringLiteral("*.png")}, QDir::Files, QDir::Name)) {
            if (!name.endsWith(QStringLiteral(".actual.png")))
                files.append(data.filePath(name));
        }
    }
    return files;
}

QString ReferenceFileName(const ReferenceImageInfo& info)
{
    return info.preset + (info.layerTransparency ? QStringLiteral(".layer") : QString()) +
           (info.bytesPerSample == 2 ? QStringLiteral(".16bit.png") : QStringLiteral(".8bit.png"));
}

// Only the last four characters go, so "a.8bit.png" becomes "a.8bit.actual.png", the ending
// ReferenceImageFiles skips.
QString ActualImagePath(const QString& referencePath)
{
    QString path = referencePath;
    if (path.endsWith(QStringLiteral(".png")))
        path.chop(4);
    return path + QStringLiteral(".actual.png");
}

bool WithinTolerance(const ImageComparison& comparison, int64_t samples, const ReferenceTolerance& tolerance)
{
    if (!comparison.comparable || comparison.maxDifference > tolerance.maxDifference)
        return false;
    // The default 84 by 63 picture has 21168 samples, so a fraction of 0.002 allows 42.3: 42
    // differing samples pass and 43 fail.
    return static_cast<double>(comparison.differingSamples) <=
           tolerance.maxDifferingFraction * static_cast<double>(std::max<int64_t>(samples, 1));
}

} // namespace didora
