// Draws the preview of an image with a preset, as the effect dialog shows it,
// into a PNG: the preview scene in a window of the given viewport size, at a
// zoom, rendered through the standalone host and the real effects.
//
// Usage:
//   preview-shot [options] <image> <preset> <zoom> <width>x<height> <out.png>
//     <preset>  "factory|<category>|<name>" as on the command line, or "none"
//     <zoom>    "fit" or a factor (1 is 100 %)
//   --center X,Y    centre the view on this image point
//   --cutout        show the picture as a layer of a host like the plug-in's,
//                   cut to a soft oval (transparent corners) that the effect
//                   takes as its shape
//   --scale F       open the image enlarged by F (a copy), for large pictures
//   --progress      save the frame that shows the progress bar of a
//                   full-resolution pass that runs longer than a second
//   --low           save the frame of the low-resolution result
//   --split MODE    1 horizontal, 2 vertical, 3 and 4 the swapped halves
//   --threads N     render on at most N threads of the pool (a slow pass
//                   for --progress on any machine)
//
// Exit status 0 when the PNG was written; 1 with a message otherwise (the
// effect failed, the picture never came, the file could not be written).

#include "app/CommandLine.h"
#include "app/DisplayColorTransform.h"
#include "app/ImageIO.h"
#include "app/PresetLookup.h"
#include "app/StandaloneHostAdapter.h"
#include "app/tests/fixtures/ImageFixtures.h"
#include "effects/catalog/DidoraEffects.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/appcore/BaseGraphicsApplication.h"
#include "effects/testing/FakeHostAdapter.h"
#include "image/core/Image.h"
#include "image/qt/ImageResize.h"
#include "image/qt/MessageBoxSeam.h"
#include "ui/preview/testing/PreviewHarness.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPixmap>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace didora;

namespace {

int Fail(const QString& message)
{
    std::fprintf(stderr, "preview-shot: %s\n", qPrintable(message));
    return 1;
}

/// Writes a copy of `path` enlarged by `scale` (bilinear) as a TIFF;
/// the copy's path, or empty text.
QString ScaledCopy(const QString& path, double scale, const QString& folder)
{
    ImageIO reader;
    try {
        reader.Load(path);
    } catch (...) {
        return QString();
    }
    const boost::shared_ptr<KWImageBuffer> image = reader.image;
    if (!image || image->bytesPerSample != 1 || image->channels != 3)
        return QString();
    fixtures::TiffOptions options;
    options.width = std::max(1, static_cast<int>(image->Width() * scale));
    options.height = std::max(1, static_cast<int>(image->Height() * scale));
    options.rowsPerStrip = 64;
    const QString copy = QDir(folder).filePath(QStringLiteral("scaled.tif"));
    const Image<unsigned char> picture(PixelFormat(ColorModelRGB, 3, false), *image);
    const bool written = fixtures::WriteTiff(copy, options, [&](int x, int y, uint16_t* s) {
        Pixel<unsigned char> p(picture.format);
        picture.SampleBilinear(
            DoublePoint(image->bounds.left + (x + 0.5) / scale - 0.5, image->bounds.top + (y + 0.5) / scale - 0.5), p);
        for (int c = 0; c < 3; ++c)
            s[c] = p.data[c];
    });
    return written ? copy : QString();
}

/// A host like the plug-in's: one layer held in memory whose transparency is
/// the effect's shape, scaled reads with the tent filter and display colour
/// as the standalone program corrects it.
class LayerHost : public FakeHostAdapter {
public:
    /// The picture of `path` with a soft oval of full opacity and
    /// transparent corners; false when it cannot be read.
    bool Load(const QString& path)
    {
        ImageIO reader;
        try {
            reader.Load(path);
        } catch (...) {
            return false;
        }
        const boost::shared_ptr<KWImageBuffer> image = reader.image;
        if (!image || image->bytesPerSample != 1 || image->channels != 3)
            return false;
        const int w = image->Width(), h = image->Height();
        boost::shared_ptr<KWImageBuffer> layer = MakeBuffer(w, h, 1, 4, 0);
        const double cx = w / 2.0, cy = h / 2.0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                for (int c = 0; c < 3; ++c)
                    *layer->SampleAddress(x, y, c) =
                        *image->SampleAddress(image->bounds.left + x, image->bounds.top + y, c);
                const double dx = (x - cx) / (cx * 0.9), dy = (y - cy) / (cy * 0.9);
                const double edge = (1.0 - std::sqrt(dx * dx + dy * dy)) * std::min(cx, cy) * 0.9 / 3.0;
                *layer->SampleAddress(x, y, 3) = static_cast<uint8_t>(std::clamp(edge, 0.0, 1.0) * 255.0 + 0.5);
            }
        }
        // The transparency is also the selection the host hands over.
        mask = MakeBuffer(w, h, 1, 1, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                *mask->SampleAddress(x, y) = *layer->SampleAddress(x, y, 3);
        usesLayerTransparency = true;
        hasSelection = true;
        const int id = AddImage(layer, PixelFormat(ColorModelRGB, 3, true), QFileInfo(path).fileName());
        return SetCurrentImage(id, true);
    }

    /// The mask scaled to `size` (bilinear), over the destination's own rectangle.
    KWResult ReadThumbnailPixels(SingleChannelImage<unsigned char>& destination, const IntPoint& size) override
    {
        if (!mask || size.x <= 0 || size.y <= 0)
            return KWResult::Failed;
        const Rect d = destination.Bounds();
        const double sx = double(mask->Width()) / size.x, sy = double(mask->Height()) / size.y;
        for (int y = d.top; y < d.bottom; ++y) {
            const double fy = std::clamp((y + 0.5) * sy - 0.5, 0.0, mask->Height() - 1.0);
            const int y0 = static_cast<int>(fy), y1 = std::min(y0 + 1, mask->Height() - 1);
            for (int x = d.left; x < d.right; ++x) {
                const double fx = std::clamp((x + 0.5) * sx - 0.5, 0.0, mask->Width() - 1.0);
                const int x0 = static_cast<int>(fx), x1 = std::min(x0 + 1, mask->Width() - 1);
                const double top = *mask->SampleAddress(x0, y0) * (x1 - fx + (x1 == x0)) +
                                   *mask->SampleAddress(x1, y0) * (fx - x0) * (x1 != x0);
                const double bottom = *mask->SampleAddress(x0, y1) * (x1 - fx + (x1 == x0)) +
                                      *mask->SampleAddress(x1, y1) * (fx - x0) * (x1 != x0);
                const double v = y1 == y0 ? top : top * (y1 - fy) + bottom * (fy - y0);
                *destination.PixelAddress(x, y) = static_cast<unsigned char>(std::clamp(v + 0.5, 0.0, 255.0));
            }
        }
        return KWResult::Done;
    }

    KWResult ReadPyramidPixels(Image<unsigned char>& destination, const IntPoint& size, bool) override
    {
        const Rect bounds = ImageBounds();
        if (bounds.IsEmpty() || destination.Bounds().IsEmpty())
            return KWResult::Failed;
        KWImageBuffer source;
        PixelFormat format;
        const boost::shared_ptr<KWImageBuffer> pixels = LoadImageFile(CurrentImageId(), format);
        if (!pixels)
            return KWResult::Failed;
        return ResizeImage(destination.buffer, *pixels, 1, format, bounds, Rect(0, 0, size.x, size.y), 1,
                           QThread::idealThreadCount());
    }

    void ColorCorrectForDisplay(Image<unsigned char>& image, const IntPoint&, uint32_t* destination) override
    {
        DisplayColorTransform::Apply(image, destination, QByteArray());
    }
};

} // namespace

int main(int argc, char** argv)
{
    // The factory presets of the build tree unless the caller chose.
    if (qEnvironmentVariableIsEmpty("XDG_DATA_DIRS"))
        qputenv("XDG_DATA_DIRS", QByteArrayLiteral(DIDORA_BUILD_SHARE));
    BaseGraphicsApplication app(argc, argv);
    MessageBoxSeam::SetAnswerer([](const MessageBoxRequest& request) {
        std::fprintf(stderr, "preview-shot: message: %s\n", qPrintable(request.text));
        return MessageBoxSeam::DefaultAnswer(request);
    });

    QStringList args = QCoreApplication::arguments().mid(1);
    QPointF center(-1, -1);
    bool cutout = false, progress = false, low = false;
    double scale = 1.0;
    int split = 0;
    QStringList positional;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--center") && i + 1 < args.size()) {
            const QStringList xy = args[++i].split(QLatin1Char(','));
            if (xy.size() == 2)
                center = QPointF(xy[0].toDouble(), xy[1].toDouble());
        } else if (a == QLatin1String("--cutout")) {
            cutout = true;
        } else if (a == QLatin1String("--progress")) {
            progress = true;
        } else if (a == QLatin1String("--low")) {
            low = true;
        } else if (a == QLatin1String("--scale") && i + 1 < args.size()) {
            scale = std::clamp(args[++i].toDouble(), 0.01, 20.0);
        } else if (a == QLatin1String("--threads") && i + 1 < args.size()) {
            QThreadPool::globalInstance()->setMaxThreadCount(std::clamp(args[++i].toInt(), 1, 256));
        } else if (a == QLatin1String("--split") && i + 1 < args.size()) {
            split = std::clamp(args[++i].toInt(), 0, 4);
        } else {
            positional << a;
        }
    }
    if (positional.size() != 5)
        return Fail(QStringLiteral("usage: preview-shot [options] <image> <preset> <zoom> <width>x<height> <out.png>"));
    const QStringList size = positional[3].split(QLatin1Char('x'));
    const QSize viewport(size.value(0).toInt(), size.value(1).toInt());
    if (viewport.width() < 16 || viewport.height() < 16 || viewport.width() > 8000 || viewport.height() > 8000)
        return Fail(QStringLiteral("the viewport must be between 16 and 8000 pixels a side"));

    QTemporaryDir folder;
    QString image = positional[0];
    if (scale != 1.0) {
        image = ScaledCopy(image, scale, folder.path());
        if (image.isEmpty())
            return Fail(QStringLiteral("cannot make an enlarged copy of %1").arg(positional[0]));
    }

    InstallDidoraEffects();
    StandaloneHostAdapter standalone;
    LayerHost layer;
    IHostAdapter* host = &standalone;
    if (cutout) {
        if (!layer.Load(image))
            return Fail(QStringLiteral("cannot open %1").arg(image));
        host = &layer;
    } else {
        standalone.AddFiles(QStringList{image});
        if (!standalone.SetCurrentImage(0, true))
            return Fail(QStringLiteral("cannot open %1").arg(image));
    }
    IGeneralFilter* bridgeInterface = CreateGeneralFilter(host, 0);
    GeneralFilter* bridge = GeneralFilter::Instance();
    if (!bridgeInterface || !bridge)
        return Fail(QStringLiteral("no filter bridge"));
    if (positional[1] != QLatin1String("none")) {
        QString error;
        if (PresetLookup::Load(*bridge, CommandLine::ParsePresetSpec(positional[1]), error).Code() != KWResult::Done)
            return Fail(error);
    }

    int status = 0;
    {
        PreviewHarness harness(host, viewport);
        harness.View().setWindowTitle(QStringLiteral("Preview"));
        harness.autoRender = false;
        const QString zoom = positional[2];
        harness.SetZoom(zoom == QLatin1String("fit") ? harness.FitZoom() : zoom.toDouble());
        if (center.x() >= 0)
            harness.CenterOn(center);
        harness.Scene().setSplitMode(static_cast<SPLITMODE>(split));
        harness.autoRender = true;
        int errors = 0;
        QObject::connect(&harness.Scene().Renderer(), &TileRenderer::renderingError,
                         [&](const PreviewErrorException&) { ++errors; });
        harness.Render();
        TileRenderer& renderer = harness.Scene().Renderer();
        bool shown = false;
        if (progress) {
            // The bar appears after a second of full-resolution work; the
            // frame is taken once it has filled a part (the grab paints the
            // bar as it stands then).
            shown = harness.WaitUntil([&] { return renderer.ShowProgress() && renderer.Progress() > 0.3; }, 120000);
        } else if (low) {
            shown = harness.WaitUntil([&] { return !renderer.LowRes().ResultInvalid(); }, 60000);
        } else {
            // A pass longer than a second ends with its progress bar drawn
            // full, gone 100 ms later.
            shown = harness.WaitForFullResolution(120000);
            QElapsedTimer settle;
            settle.start();
            harness.WaitUntil([&] { return settle.elapsed() > 250; }, 1000);
        }
        if (errors > 0 || !shown) {
            status = Fail(errors > 0 ? QStringLiteral("the preview reported an error")
                                     : QStringLiteral("the picture did not come"));
        } else {
            const QPixmap frame = harness.View().grab();
            if (!frame.save(positional[4], "PNG"))
                status = Fail(QStringLiteral("cannot write %1").arg(positional[4]));
        }
        renderer.CancelAndWait();
    }
    DestroyGeneralFilter(bridgeInterface);
    return status;
}
