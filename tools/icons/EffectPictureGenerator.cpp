// Draws the pictures that come from the render side and writes the resource
// file that lists them (names in EffectIconNames.h):
//   didora_draw_effect_pictures <output folder> <factory presets folder>
//   didora_draw_effect_pictures --check <factory presets folder>
// Each effect's icon is its registered default rendered by the real render
// drivers on one synthetic picture through one soft round selection, then
// reduced to 50 x 50 pixels; a changed default therefore changes its icon at
// the next build. The few effects whose default shows too little at that
// size are rendered as IconSettings() says (a factory preset of theirs read
// from the presets folder, a few values of their own, an object in the
// selection). The bevel curve pictures are drawn from the built-in profiles'
// height formulas. Exit status 0 on success, 1 when a render fails or a file
// cannot be written. --check writes nothing: it renders every icon and fails
// when one changes too little of its picture to show its effect. Reflection
// maps are found through XDG_DATA_DIRS, as by the program.

#include "effects/catalog/DidoraEffects.h"
#include "effects/framework/DidoraFilter.h"
#include "effects/framework/EffectCatalog.h"
#include "effects/framework/Filter.h"
#include "effects/framework/PresetFile.h"
#include "effects/framework/RenderJob.h"
#include "effects/framework/TileRenderDriver.h"
#include "effects/framework/parameters/FrameworkCodes.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/ColorConversion.h"
#include "image/core/FourCC.h"
#include "image/core/KWImageBuffer.h"
#include "surfaces/BevelProfile.h"
#include "tools/icons/EffectIconNames.h"
#include "tools/icons/IconFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

using namespace didora;

/// The icons are rendered at three times their size and reduced, so that
/// edges come out smooth.
constexpr int kRenderEdge = 3 * kEffectIconEdge;

/// Colours travel between equal models only; the defaults are RGB.
void CopySameModel(int32_t sourceModel, const int16_t* source, int32_t targetModel, int16_t* target)
{
    if (sourceModel == targetModel)
        std::copy(source, source + 4, target);
}

/// A calm picture with some detail for the effects that distort or light the
/// image: a diagonal ramp from slate blue to sand, with soft ripples.
boost::shared_ptr<KWImageBuffer> SyntheticPicture()
{
    boost::shared_ptr<KWImageBuffer> picture(new KWImageBuffer(Rect(0, 0, kRenderEdge, kRenderEdge), 1, 3));
    const double from[3] = {74, 104, 150};
    const double to[3] = {214, 178, 122};
    for (int32_t y = 0; y < kRenderEdge; ++y) {
        for (int32_t x = 0; x < kRenderEdge; ++x) {
            const double t = (x + y) / (2.0 * (kRenderEdge - 1));
            const double ripple = 14.0 * std::sin(x * 0.21) * std::sin(y * 0.17);
            for (int32_t c = 0; c < 3; ++c) {
                const double v = from[c] + (to[c] - from[c]) * t + ripple;
                *picture->SampleAddress(x, y, c) = static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
            }
        }
    }
    return picture;
}

/// The selection's disc: a little below the centre.
constexpr double kDiscX = 0.5 * kRenderEdge;
constexpr double kDiscY = 0.54 * kRenderEdge;
constexpr double kDiscRadius = 0.3 * kRenderEdge;

/// The calm picture with the selection's disc painted as an object of its
/// own, a warm ball lit from the upper left: for the effects that move, copy
/// or drip the selection's own pixels, which show nothing where the picture
/// looks alike inside the selection and around it.
boost::shared_ptr<KWImageBuffer> ObjectPicture()
{
    boost::shared_ptr<KWImageBuffer> picture = SyntheticPicture();
    const double lit[3] = {246, 172, 64};
    const double shade[3] = {150, 52, 24};
    const double lightX = kDiscX - 0.35 * kDiscRadius, lightY = kDiscY - 0.35 * kDiscRadius;
    for (int32_t y = 0; y < kRenderEdge; ++y) {
        for (int32_t x = 0; x < kRenderEdge; ++x) {
            const double cover = std::clamp(kDiscRadius - std::hypot(x - kDiscX, y - kDiscY) + 0.5, 0.0, 1.0);
            if (cover <= 0.0)
                continue;
            const double light = std::clamp(1.0 - std::hypot(x - lightX, y - lightY) / (1.5 * kDiscRadius), 0.0, 1.0);
            for (int32_t c = 0; c < 3; ++c) {
                uint8_t* sample = picture->SampleAddress(x, y, c);
                const double ball = shade[c] + (lit[c] - shade[c]) * light;
                *sample = static_cast<uint8_t>(std::lround(*sample * (1.0 - cover) + ball * cover));
            }
        }
    }
    return picture;
}

/// The selection: the disc, with a 1.5 pixel soft edge, over the rectangle
/// that bounds it (as a host hands a selection).
boost::shared_ptr<KWImageBuffer> SyntheticSelection()
{
    const double cx = kDiscX, cy = kDiscY, radius = kDiscRadius;
    const int32_t left = static_cast<int32_t>(std::floor(cx - radius - 1)),
                  top = static_cast<int32_t>(std::floor(cy - radius - 1));
    const int32_t right = static_cast<int32_t>(std::ceil(cx + radius + 1)),
                  bottom = static_cast<int32_t>(std::ceil(cy + radius + 1));
    boost::shared_ptr<KWImageBuffer> mask(new KWImageBuffer(Rect(left, top, right, bottom), 1, 1));
    for (int32_t y = top; y < bottom; ++y) {
        for (int32_t x = left; x < right; ++x) {
            const double inside = radius - std::hypot(x - cx, y - cy);
            const double v = std::clamp(inside / 1.5 + 0.5, 0.0, 1.0);
            *mask->SampleAddress(x, y, 0) = static_cast<uint8_t>(std::lround(v * 255.0));
        }
    }
    return mask;
}

QImage ToImage(const KWImageBuffer& buffer)
{
    QImage image(buffer.Width(), buffer.Height(), QImage::Format_RGB888);
    for (int32_t y = 0; y < buffer.Height(); ++y) {
        uchar* row = image.scanLine(y);
        for (int32_t x = 0; x < buffer.Width(); ++x)
            for (int32_t c = 0; c < 3; ++c)
                row[x * 3 + c] = *buffer.SampleAddress(buffer.bounds.left + x, buffer.bounds.top + y, c);
    }
    return image;
}

/// How an effect's icon is rendered where its registered default shows too
/// little at 50 x 50 pixels.
struct IconSetting {
    const char* effect; ///< EffectIconFileName of the effect
    bool object;        ///< on ObjectPicture rather than the calm picture
    /// "<category>__<name>.f1s" in the effect's own folder of factory
    /// presets, or null: the registered default.
    const char* preset;
    /// Values set over the preset's.
    std::vector<std::pair<int32_t, QVariant>> values;
};

const std::vector<IconSetting>& IconSettings()
{
    static const std::vector<IconSetting> settings = {
        {"Drip", true, "Melting__Wax Sag.f1s", {}},
        {"Extrude", true, "Solids__Thin Red Emboss.f1s", {}},
        {"Icicles", true, "Fantasy__Blue Crystal Fangs.f1s", {}},
        {"MotionTrail", true, "Speed__Long Straight Streak.f1s", {}},
        // Raindrops whose rings spread over the middle, and highlights bright
        // enough to show them.
        {"Ripples",
         false,
         nullptr,
         {{FourCC("RIra"), 6},
          {FourCC("RIli"), QStringLiteral("60.000000 60.000000 100.000000 30.000000 RGB: 255 255 255 ")}}},
        {"TextureNoise", false, "Surfaces__Crinkled Foil.f1s", {}},
        {"WaterDrops", true, nullptr, {}},
    };
    return settings;
}

const IconSetting* IconSettingOf(const QString& iconName)
{
    for (const IconSetting& setting : IconSettings())
        if (iconName == QLatin1String(setting.effect))
            return &setting;
    return nullptr;
}

/// The setting an effect's icon shows: its registered defaults, or what its
/// IconSetting says; false when the preset cannot be read.
bool IconParameters(const boost::shared_ptr<Filter>& composite, const EffectCatalogEntry& effect,
                    const IconSetting* setting, const QDir& presets, ParameterMap& parameters)
{
    parameters = ParameterMap();
    composite->FillDefaults(parameters);
    if (setting && setting->preset) {
        ParameterMap preset;
        const QString file =
            presets.filePath(QLatin1String(setting->effect) + QLatin1Char('/') + QString::fromUtf8(setting->preset));
        if (!ReadPresetFile(file, preset)) {
            std::fprintf(stderr, "didora_draw_effect_pictures: cannot read %s\n", qPrintable(file));
            return false;
        }
        for (auto it = preset.cbegin(); it != preset.cend(); ++it)
            parameters[it.key()] = it.value();
    }
    if (setting)
        for (const auto& [code, value] : setting->values)
            parameters[code] = value;
    parameters[kFilterModeCode] = effect.code;
    return true;
}

/// A picture reduced to an icon's size.
QImage IconSized(const QImage& picture)
{
    return picture.scaled(kEffectIconEdge, kEffectIconEdge, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

/// What --check asks of every icon: a change this large shows the effect at
/// 50 x 50 pixels (icons that showed next to nothing changed 0 to 1.8 % of
/// their pixels; the faintest icons that still show their effect, about 4 %).
constexpr double kLeastChangedShare = 0.02;

/// The share of the icon's pixels that differ from the picture it was
/// rendered on (reduced alike) by more than 32 levels in some channel.
double ChangedShare(const QImage& icon, const QImage& picture)
{
    const QImage base = IconSized(picture).convertToFormat(QImage::Format_RGB888);
    const QImage drawn = icon.convertToFormat(QImage::Format_RGB888);
    int changed = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            const QColor a = drawn.pixelColor(x, y), b = base.pixelColor(x, y);
            const int d =
                std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
            changed += d > 32 ? 1 : 0;
        }
    }
    return static_cast<double>(changed) / (drawn.width() * drawn.height());
}

/// Renders one effect's setting; false when the render does not succeed.
bool RenderIcon(const boost::shared_ptr<Filter>& composite, const ParameterMap& parameters,
                const boost::shared_ptr<KWImageBuffer>& picture, const boost::shared_ptr<KWImageBuffer>& selection,
                QImage& icon)
{
    RenderJob job;
    job.filter = composite;
    job.scale = 1.0;
    job.multithreaded = true;
    job.isStandalone = true;
    job.parameters = parameters;
    job.pixelFormat = PixelFormat(ColorModelRGB, 3, false);
    job.pixelFormat.UpdateSamplesPerPixel();
    job.filterRect = picture->bounds;
    job.imageRect = picture->bounds;
    job.selectionRect = selection->bounds;
    job.source = picture;
    job.destination.reset(new KWImageBuffer(picture->bounds, 1, 3));
    job.keepSourceOutside = true;
    job.fullMask = selection;
    job.scaledMask = selection;
    if (RunRenderJob(job).Code() != 0 || !job.DestinationFullyWritten())
        return false;
    icon = IconSized(ToImage(*job.destination));
    return true;
}

/// A built-in profile as the area under its height curve, interior at the
/// left: light on the dark lists, dimmer when disabled.
QImage DrawBevelCurve(int32_t builtinCurve, bool disabled, int scale)
{
    const int edge = kBevelCurveIconEdge * scale;
    QImage image(edge, edge, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    const QRectF area(2.5, 5.5, kBevelCurveIconEdge - 5.0, kBevelCurveIconEdge - 9.0);
    QPainterPath outline;
    constexpr int kSteps = 96;
    for (int i = 0; i <= kSteps; ++i) {
        const float x = static_cast<float>(i) / kSteps;
        const QPointF point(area.left() + area.width() * x,
                            area.bottom() - area.height() * EvaluateBuiltinCurve(builtinCurve, x));
        if (i == 0)
            outline.moveTo(point);
        else
            outline.lineTo(point);
    }
    QPainterPath filled = outline;
    filled.lineTo(area.bottomRight());
    filled.lineTo(area.bottomLeft());
    filled.closeSubpath();
    const QColor fill = disabled ? QColor(0x4a, 0x4a, 0x4a) : QColor(0x8c, 0x8c, 0x8c);
    const QColor line = disabled ? QColor(0x77, 0x77, 0x77) : QColor(0xf0, 0xf0, 0xf0);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(filled);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(line, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(outline);
    p.setPen(QPen(line, 1.0));
    p.drawLine(QPointF(area.left(), area.bottom() + 0.5), QPointF(area.right(), area.bottom() + 0.5));
    p.end();
    return image;
}

bool Write(const QDir& out, const QString& file, const QImage& image, QByteArray& qrc)
{
    if (!icons::WriteIfChanged(out.filePath(file), icons::PngBytes(image))) {
        std::fprintf(stderr, "didora_draw_effect_pictures: cannot write %s\n", qPrintable(out.filePath(file)));
        return false;
    }
    qrc += "    <file>" + file.toUtf8() + "</file>\n";
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool check = argc == 3 && qstrcmp(argv[1], "--check") == 0;
    if (argc != 3) {
        std::fprintf(stderr, "usage: didora_draw_effect_pictures <output folder> <factory presets folder>\n"
                             "       didora_draw_effect_pictures --check <factory presets folder>\n");
        return 1;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const QDir presets(QString::fromLocal8Bit(argv[2]));
    if (!check && (!QDir().mkpath(out.filePath(QStringLiteral("filter_icons"))) ||
                   !QDir().mkpath(out.filePath(QStringLiteral("bevel_curves"))))) {
        std::fprintf(stderr, "didora_draw_effect_pictures: cannot make %s\n", argv[1]);
        return 1;
    }
    ColorConversionHook.store(&CopySameModel);
    InstallDidoraEffects();
    const boost::shared_ptr<Filter> composite = MakeDidoraFilter(0);
    const boost::shared_ptr<KWImageBuffer> picture = SyntheticPicture();
    const boost::shared_ptr<KWImageBuffer> object = ObjectPicture();
    const boost::shared_ptr<KWImageBuffer> selection = SyntheticSelection();

    QByteArray qrc = "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/icons\">\n";
    bool ok = true;
    for (const EffectCatalogEntry& effect : InstalledEffectCatalog()) {
        QImage icon;
        const QString name = EffectIconFileName(QString::fromLatin1(effect.displayName));
        const IconSetting* setting = IconSettingOf(name);
        const boost::shared_ptr<KWImageBuffer>& base = setting && setting->object ? object : picture;
        ParameterMap parameters;
        if (!IconParameters(composite, effect, setting, presets, parameters) ||
            !RenderIcon(composite, parameters, base, selection, icon)) {
            std::fprintf(stderr, "didora_draw_effect_pictures: the icon setting of %s does not render\n",
                         qPrintable(name));
            ok = false;
            continue;
        }
        if (check) {
            const double changed = ChangedShare(icon, ToImage(*base));
            const bool shows = changed >= kLeastChangedShare;
            std::printf("%-14s %5.1f %% of the icon changed%s\n", qPrintable(name), 100.0 * changed,
                        shows ? "" : ": too little to see the effect");
            ok = shows && ok;
            continue;
        }
        ok = Write(out, QStringLiteral("filter_icons/") + name + QStringLiteral(".png"), icon, qrc) && ok;
    }
    if (check)
        return ok ? 0 : 1;
    qrc += "</qresource>\n<qresource prefix=\"/\">\n";
    for (const BevelCurvePicture& curve : BevelCurvePictures()) {
        for (bool disabled : {false, true}) {
            for (int scale : {1, 2}) {
                const QString file = QStringLiteral("bevel_curves/") + QLatin1String(curve.pictureName) +
                                     (disabled ? QStringLiteral("-disabled") : QString()) +
                                     (scale == 1 ? QString() : QStringLiteral("@2x")) + QStringLiteral(".png");
                ok = Write(out, file, DrawBevelCurve(curve.builtinCurve, disabled, scale), qrc) && ok;
            }
        }
    }
    qrc += "</qresource>\n</RCC>\n";
    if (!icons::WriteIfChanged(out.filePath(QStringLiteral("effect_icons.qrc")), qrc)) {
        std::fprintf(stderr, "didora_draw_effect_pictures: cannot write the resource list\n");
        return 1;
    }
    return ok ? 0 : 1;
}
