// didora_gallery_shapes: the gallery's renders through a shape.
//
//   didora_gallery_shapes <sample photo> <output folder> [internal name...]
//
// The program renders the sample photo without a selection, so effects that
// work from the edges of a shape (smoke, fire, drips, arcs) show there only
// what the picture's own border gives them. For every effect of the
// catalogue that prefers or requires a shape (or only the named ones), this
// renders each factory preset on the photo at 8 and 16 bit through a fixed
// selection of three soft shapes, in the real tile drivers, and writes
// <output folder>/<internal name>/<preset>-<8|16>.png. It prints the name of
// each effect it rendered. For people to look at; never part of the tests.

#include "effects/catalog/DidoraEffects.h"
#include "effects/framework/DidoraFilter.h"
#include "effects/framework/Filter.h"
#include "effects/framework/PresetFile.h"
#include "effects/testing/RenderTestSupport.h"
#include "image/core/KWImageBuffer.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

using namespace didora;

void Store(KWImageBuffer& b, int32_t x, int32_t y, int32_t c, uint32_t v)
{
    uint8_t* p = b.SampleAddress(x, y, c);
    if (b.bytesPerSample == 1) {
        *p = static_cast<uint8_t>(v);
    } else {
        const uint16_t w = static_cast<uint16_t>(v);
        std::memcpy(p, &w, 2);
    }
}

uint32_t Load(const KWImageBuffer& b, int32_t x, int32_t y, int32_t c)
{
    const uint8_t* p = b.SampleAddress(x, y, c);
    if (b.bytesPerSample == 1)
        return *p;
    uint16_t w;
    std::memcpy(&w, p, 2);
    return w;
}

/// The photo as RGB at 1 or 2 bytes per sample (16 bit: 0..32768).
boost::shared_ptr<KWImageBuffer> Photo(const QImage& image, int32_t bytes)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    boost::shared_ptr<KWImageBuffer> b(new KWImageBuffer(Rect(0, 0, rgb.width(), rgb.height()), bytes, 3));
    for (int32_t y = 0; y < rgb.height(); ++y) {
        const uchar* row = rgb.constScanLine(y);
        for (int32_t x = 0; x < rgb.width(); ++x)
            for (int32_t c = 0; c < 3; ++c) {
                const uint32_t v = row[x * 3 + c];
                Store(*b, x, y, c, bytes == 1 ? v : (v * 32768 + 127) / 255);
            }
    }
    return b;
}

/// The selection: an ellipse in the lower middle, an upright block at the
/// lower left and a flat bar at the upper right, each with a 2-pixel soft
/// edge, placed by the picture's size.
boost::shared_ptr<KWImageBuffer> Shapes(const Rect& bounds, int32_t bytes)
{
    const double w = bounds.Width(), h = bounds.Height();
    const double maximum = bytes == 1 ? 255.0 : 32768.0;
    boost::shared_ptr<KWImageBuffer> mask(new KWImageBuffer(bounds, bytes, 1));
    const auto box = [](double x, double y, double l, double t, double r, double b) {
        return std::min({x - l, r - x, y - t, b - y});
    };
    for (int32_t y = bounds.top; y < bounds.bottom; ++y)
        for (int32_t x = bounds.left; x < bounds.right; ++x) {
            const double ex = (x - 0.52 * w) / (0.23 * w), ey = (y - 0.68 * h) / (0.17 * h);
            const double ellipse = (1.0 - std::sqrt(ex * ex + ey * ey)) * 0.17 * h;
            const double block = box(x, y, 0.08 * w, 0.6 * h, 0.24 * w, 0.94 * h);
            const double bar = box(x, y, 0.7 * w, 0.3 * h, 0.93 * w, 0.42 * h);
            const double inside = std::max({ellipse, block, bar}) / 2.0;
            Store(*mask, x, y, 0, static_cast<uint32_t>(std::lround(std::clamp(inside, 0.0, 1.0) * maximum)));
        }
    return mask;
}

/// The part of `mask` over the bounds of its selected samples, as a host
/// hands a selection: its rectangle bounds the selection (effects that work
/// from the selection rectangle, such as Glow and Corona, see it so).
boost::shared_ptr<KWImageBuffer> Tight(const KWImageBuffer& mask)
{
    Rect r(mask.bounds.right, mask.bounds.bottom, mask.bounds.left, mask.bounds.top);
    for (int32_t y = mask.bounds.top; y < mask.bounds.bottom; ++y)
        for (int32_t x = mask.bounds.left; x < mask.bounds.right; ++x)
            if (Load(mask, x, y, 0) != 0)
                r = Rect(std::min(r.left, x), std::min(r.top, y), std::max(r.right, x + 1), std::max(r.bottom, y + 1));
    if (r.IsEmpty())
        return boost::shared_ptr<KWImageBuffer>(new KWImageBuffer(mask.bounds, mask.bytesPerSample, 1));
    boost::shared_ptr<KWImageBuffer> tight(new KWImageBuffer(r, mask.bytesPerSample, 1));
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x)
            Store(*tight, x, y, 0, Load(mask, x, y, 0));
    return tight;
}

bool Save(const KWImageBuffer& b, const QString& path)
{
    QImage image(b.Width(), b.Height(), QImage::Format_RGB888);
    for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width(); ++x)
            for (int32_t c = 0; c < 3; ++c) {
                const uint32_t v = Load(b, x, y, c);
                image.scanLine(y)[x * 3 + c] =
                    static_cast<uchar>(b.bytesPerSample == 1 ? v : std::min<uint32_t>(255, (v * 255 + 16384) / 32768));
            }
    return image.save(path, "PNG");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <sample photo> <output folder> [internal name...]\n", argv[0]);
        return 2;
    }
    EnsureRenderTestApplication();
    InstallCopyingColorConversion();
    InstallDidoraEffects();
    MakeDidoraFilter(0)->DeclareParameters(); // every parameter typed as the preset reader needs

    const QImage photo(QString::fromLocal8Bit(argv[1]));
    if (photo.isNull()) {
        std::fprintf(stderr, "cannot read the photo %s\n", argv[1]);
        return 1;
    }
    QStringList only;
    for (int i = 3; i < argc; ++i)
        only << QString::fromLocal8Bit(argv[i]);
    const QDir out(QString::fromLocal8Bit(argv[2]));
    const PixelFormat format(ColorModelRGB, 3, false);
    int failures = 0;
    for (const EffectCatalogEntry& entry : InstalledEffectCatalog()) {
        const boost::shared_ptr<Filter> effect = entry.make();
        const QString name = effect->InternalName();
        if (only.isEmpty() ? !(effect->PrefersShape() || effect->RequiresShape()) : !only.contains(name))
            continue;
        const QDir presets(QStringLiteral(DIDORA_PRESET_SOURCE_DIR) + QStringLiteral("/Didora/") + name);
        const QFileInfoList files =
            presets.entryInfoList(QStringList{QStringLiteral("*.f1s")}, QDir::Files, QDir::Name);
        if (files.isEmpty())
            continue;
        out.mkpath(name);
        for (const QFileInfo& file : files) {
            ParameterMap map = NewParameterMap();
            if (!ReadPresetFile(file.filePath(), map)) {
                std::fprintf(stderr, "%s: cannot read the preset\n", qPrintable(file.filePath()));
                ++failures;
                continue;
            }
            for (int32_t bytes = 1; bytes <= 2; ++bytes) {
                const boost::shared_ptr<KWImageBuffer> source = Photo(photo, bytes);
                RenderTestOptions o;
                o.threads = 4;
                o.mask = Tight(*Shapes(source->bounds, bytes));
                o.selection = o.mask->bounds;
                const boost::shared_ptr<Filter> renderer = entry.make();
                const RenderTestResult r = RenderForTest(renderer, source, format, map, o);
                // The drivers write only the area the effect renders; the
                // rest of the picture is the photo, as in a host.
                const Rect area = Rect::Intersection(renderer->ExpandRenderRect(o.selection, source->bounds, 1.0, map),
                                                     source->bounds);
                for (int32_t y = 0; y < source->Height(); ++y)
                    for (int32_t x = 0; x < source->Width(); ++x)
                        if (!area.ContainsPoint(x, y))
                            for (int32_t c = 0; c < 3; ++c)
                                Store(*r.output, x, y, c, Load(*source, x, y, c));
                const QString path = out.filePath(name + QLatin1Char('/') + file.completeBaseName() +
                                                  QStringLiteral("-%1.png").arg(bytes * 8));
                if (r.result.Code() != 0 || !Save(*r.output, path)) {
                    std::fprintf(stderr, "%s at %d bit: the render ended with %d\n", qPrintable(file.filePath()),
                                 bytes * 8, r.result.Code());
                    ++failures;
                }
            }
        }
        std::printf("%s\n", qPrintable(name));
    }
    return failures > 0 ? 1 : 0;
}
