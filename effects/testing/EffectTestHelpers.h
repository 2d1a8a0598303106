#pragma once
// GoogleTest helpers that the tests of the single effects share: a declared
// effect and its defaults, sample access to rendered buffers, a hand-made
// render context for calling a task directly, the values a stored preset may
// hold at the extremes, and the checks every effect that replaces the image
// makes (the outside of a soft selection stays untouched; the factory presets
// are correct preset files).
//
// Header only; include it from test programs (it uses GoogleTest macros).
// Renders go through RenderTestSupport.h and need EnsureRenderTestApplication.

#include "effects/framework/AbortTester.h"
#include "effects/framework/EffectValueHelpers.h"
#include "effects/framework/Filter.h"
#include "effects/framework/MultiModeValue.h"
#include "effects/framework/ParameterRegistry.h"
#include "effects/framework/PresetFile.h"
#include "effects/framework/PresetNames.h"
#include "effects/framework/RenderContext.h"
#include "effects/testing/RenderTestSupport.h"
#include "image/core/FourCC.h"
#include "image/core/Image.h"
#include "image/core/SampleTraits.h"

#include <QDir>
#include <QFileInfo>
#include <QVariantMap>

#include <boost/shared_ptr.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace didora {
namespace effecttest {

/// A fresh effect of class `Effect` whose parameters are in the registry.
template <typename Effect>
boost::shared_ptr<Effect> MakeDeclaredEffect()
{
    InstallCopyingColorConversion();
    boost::shared_ptr<Effect> effect(new Effect());
    effect->DeclareParameters();
    return effect;
}

/// The registered defaults (the three language maps besides).
template <typename Effect>
ParameterMap EffectDefaults()
{
    ParameterMap map = NewParameterMap();
    MakeDeclaredEffect<Effect>()->FillDefaults(map);
    return map;
}

/// Sample c of pixel (x, y) of a buffer of 1- or 2-byte samples.
inline int64_t BufferSample(const KWImageBuffer& b, int32_t x, int32_t y, int32_t c)
{
    const uint8_t* p = b.SampleAddress(x, y, c);
    if (b.bytesPerSample == 2) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    return *p;
}

/// The size-value text of (mode, value), without the constructor's bounds.
inline QString SizeValueText(int32_t mode, double value)
{
    MultiModeValue v;
    v.mode = mode;
    v.value = value;
    return v.ToString();
}

/// Values a stored preset may hold for any parameter: zero, negative and
/// huge numbers of every type, NaN, unreadable and out-of-range size texts,
/// a bad colour, an empty text and a map.
inline std::vector<QVariant> ExtremeParameterValues()
{
    return {
        0,
        -1,
        std::numeric_limits<int32_t>::min(),
        std::numeric_limits<int32_t>::max(),
        1e300,
        -1e300,
        std::numeric_limits<double>::quiet_NaN(),
        QStringLiteral("nan"),
        QStringLiteral("nan 1179869540"),
        QStringLiteral("-5 1179870840"),
        QStringLiteral("1e308 1179870840"),
        QStringLiteral("1e308 1179869540"),
        QStringLiteral("0 1179870840"),
        QStringLiteral("CMYK: 99999 -4"),
        QString(),
        QVariantMap(),
    };
}

/// A render context of one render over images held by the fixture: the area
/// is also the reference, the selection and (at scale 1) the output bounds;
/// the source is mid-grey, the output black, both over the area.
template <typename T, typename Task>
struct ContextFixture {
    ContextFixture(const ParameterMap& map, const Rect& area,
                   const PixelFormat& format = PixelFormat(ColorModelRGB, 3, true))
        : parameters(map)
    {
        InstallCopyingColorConversion();
        context.selectionRect = area;
        context.filterRect = area;
        context.imageRect = area;
        context.referenceRect = area;
        context.scaledSelectionRect = area;
        context.scaledFilterRect = area;
        context.outputRect = area.AtOrigin();
        context.inverseScale = 1.0;
        context.parameters = &parameters;
        context.abortTester = &abort;
        source.reset(new Image<T>(format, area));
        source->Fill(static_cast<T>(SampleTraits<T>::kMax / 2));
        context.source = source;
        output.reset(new Image<T>(format, area));
        output->Fill(0);
        context.output = output;
    }

    /// Replaces source and output by images over `bounds` (which may reach
    /// beyond the area) filled with the given values.
    void SetImages(const Rect& bounds, T sourceValue, T outputValue)
    {
        source.reset(new Image<T>(source->format, bounds));
        source->Fill(sourceValue);
        output.reset(new Image<T>(output->format, bounds));
        output->Fill(outputValue);
        context.source = source;
        context.output = output;
    }

    /// A task over `cell` of the output image (no stage).
    std::unique_ptr<Task> MakeTask(const Rect& cell)
    {
        boost::shared_ptr<Image<T>> view(new Image<T>(*output, cell));
        return std::unique_ptr<Task>(new Task(nullptr, &context, view));
    }

    ParameterMap parameters;
    DummyAbortTester abort;
    RenderContext<T> context;
    boost::shared_ptr<Image<T>> source;
    boost::shared_ptr<Image<T>> output;
};

/// One row an effect's declaration table is expected to hold: code, value
/// type, default and English display name.
struct DeclarationCase {
    int32_t code;
    int32_t type;
    QVariant value;
    const char* name;
};

/// Expects `table` to hold exactly `cases` in their order (the order of
/// registration), each registered with its type, its default (of the same
/// variant type) and its display name, owned by `owner` and saved; and
/// `owner` to own exactly those parameters. The effect's parameters must be
/// declared first.
inline void ExpectDeclarationTable(const std::vector<EffectParameterDeclaration>& table, int32_t owner,
                                   const std::vector<DeclarationCase>& cases)
{
    ASSERT_EQ(table.size(), cases.size());
    const QList<int32_t> owned = ParameterKeysOf(owner);
    EXPECT_EQ(static_cast<size_t>(owned.size()), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const DeclarationCase& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(table[i].code, c.code);
        EXPECT_EQ(ParameterType(c.code), c.type);
        EXPECT_EQ(ParameterDefault(c.code), c.value);
        EXPECT_EQ(ParameterDefault(c.code).userType(), c.value.userType());
        EXPECT_EQ(ParameterDisplayName(c.code), QString::fromLatin1(c.name));
        EXPECT_TRUE(owned.contains(c.code));
        EXPECT_TRUE(IsSavedParameter(c.code, owner));
    }
}

/// A named setting: parameter values laid over an effect's defaults.
struct Setting {
    const char* name;
    std::vector<std::pair<int32_t, QVariant>> values;
};

/// `map` with the setting's values laid over it.
inline ParameterMap WithValues(ParameterMap map, const Setting& setting)
{
    for (const auto& v : setting.values)
        map.insert(v.first, v.second);
    return map;
}

/// `map` with `values` laid over it.
inline ParameterMap WithValues(ParameterMap map, const std::vector<std::pair<int32_t, QVariant>>& values)
{
    for (const auto& v : values)
        map.insert(v.first, v.second);
    return map;
}

/// The registered defaults of `Effect` with the setting's values laid over
/// them.
template <typename Effect>
ParameterMap WithSetting(const Setting& setting)
{
    return WithValues(EffectDefaults<Effect>(), setting);
}

/// A parameter map with a name for the trace.
struct NamedSetting {
    std::string name;
    ParameterMap map;
};

/// For every row of `table`, in order: `defaults` with the row set to each of
/// `values` in turn ("<display name> #<index>"), then `defaults` without the
/// row ("<display name> absent").
inline std::vector<NamedSetting> ExtremeValueSettings(const std::vector<EffectParameterDeclaration>& table,
                                                      const ParameterMap& defaults,
                                                      const std::vector<QVariant>& values)
{
    std::vector<NamedSetting> settings;
    for (const EffectParameterDeclaration& row : table) {
        for (size_t i = 0; i < values.size(); ++i) {
            ParameterMap map = defaults;
            map.insert(row.code, values[i]);
            settings.push_back({std::string(row.displayName) + " #" + std::to_string(i), map});
        }
        ParameterMap absent = defaults;
        absent.remove(row.code);
        settings.push_back({std::string(row.displayName) + " absent", absent});
    }
    return settings;
}

/// Every setting renders to the end (KWResult::Done) at both depths, each
/// render with a new filter from `makeFilter` on a `width` x `height` RGBA
/// test picture with two cells, through an ellipse mask (3-pixel feather)
/// over `selection`.
inline void ExpectSettingsRenderDone(const std::function<boost::shared_ptr<Filter>()>& makeFilter,
                                     const std::vector<NamedSetting>& settings, int32_t width, int32_t height,
                                     const Rect& selection)
{
    const PixelFormat format(ColorModelRGB, 3, true);
    for (const NamedSetting& c : settings) {
        for (int32_t depth = 1; depth <= 2; ++depth) {
            SCOPED_TRACE(c.name + (depth == 1 ? ", 8-bit" : ", 16-bit"));
            RenderTestOptions options;
            options.threads = 2;
            options.selection = selection;
            options.mask = MakeEllipseMask(options.selection, depth, 3.0);
            const RenderTestResult r =
                RenderForTest(makeFilter(), MakeTestImage(width, height, depth, format), format, c.map, options);
            EXPECT_EQ(r.result.Code(), KWResult::Done);
        }
    }
}

/// For every row of `table`, every value of ExtremeParameterValues and every
/// variant (laid over `defaults` before the row is set): a render of a
/// 40 x 30 RGBA test picture through an ellipse mask finishes (result code 0)
/// at both depths; so does a render with a map that holds none of the
/// effect's parameters.
inline void ExpectExtremeValuesFinish(const boost::shared_ptr<Filter>& filter, const ParameterMap& defaults,
                                      const std::vector<EffectParameterDeclaration>& table,
                                      const std::vector<Setting>& variants)
{
    const PixelFormat format(ColorModelRGB, 3, true);
    for (const EffectParameterDeclaration& row : table) {
        for (const QVariant& value : ExtremeParameterValues()) {
            for (const Setting& variant : variants) {
                ParameterMap map = WithValues(defaults, variant);
                map[row.code] = value;
                for (int32_t bytes = 1; bytes <= 2; ++bytes) {
                    SCOPED_TRACE(std::string(row.displayName) + " = " + value.toString().toStdString() + ", " +
                                 variant.name + ", " + std::to_string(bytes * 8) + "-bit");
                    const auto source = MakeTestImage(40, 30, bytes, format, 3);
                    RenderTestOptions o;
                    o.mask = MakeEllipseMask(source->bounds, bytes);
                    EXPECT_EQ(RenderForTest(filter, source, format, map, o).result.Code(), 0);
                }
            }
        }
    }
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        const auto source = MakeTestImage(40, 30, bytes, format, 3);
        EXPECT_EQ(RenderForTest(filter, source, format, ParameterMap()).result.Code(), 0);
    }
}

/// For every setting (over the defaults of `Effect`): CheckRenderInvariance
/// with a selection mask over `selection` gives identical output for every
/// thread count and chunking at both depths.
template <typename Effect>
void ExpectSettingsRenderInvariant(const std::vector<Setting>& settings, const Rect& selection)
{
    for (const Setting& s : settings) {
        SCOPED_TRACE(s.name);
        RenderInvarianceOptions options;
        options.withMask = true;
        options.selection = selection;
        const RenderInvarianceReport report =
            CheckRenderInvariance(MakeDeclaredEffect<Effect>(), WithSetting<Effect>(s), options);
        EXPECT_TRUE(report.Identical()) << report.Describe();
    }
}

/// The base of a test suite that renders through the real drivers: makes the
/// render test application once for the suite.
class RenderTestSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureRenderTestApplication(); }
};

/// An abort tester of a cancelled render.
class AlwaysAborted : public AbortTester {
public:
    bool IsAborted() override { return true; }
};

/// Renders `map` on a 120 x 90 RGBA test picture at 1 or 2 bytes per sample
/// through a soft ellipse selection (10-pixel feather) with three cells, and
/// expects: the render succeeds; every sample where the mask is 0 equals the
/// source; where the mask is full the alpha is the maximum (the effect's
/// pixels are opaque) and many samples changed.
inline void ExpectSoftShapeRender(const boost::shared_ptr<Filter>& filter, const ParameterMap& map, int32_t bytes)
{
    const PixelFormat format(ColorModelRGB, 3, true);
    const int64_t maximum = bytes == 1 ? 255 : 32768;
    const auto source = MakeTestImage(120, 90, bytes, format, 5);
    RenderTestOptions o;
    o.threads = 3;
    o.mask = MakeEllipseMask(source->bounds, bytes, 10.0);
    const RenderTestResult r = RenderForTest(filter, source, format, map, o);
    ASSERT_EQ(r.result.Code(), 0);
    int64_t outside = 0;
    int64_t changedInside = 0;
    for (int32_t y = 0; y < 90; ++y) {
        for (int32_t x = 0; x < 120; ++x) {
            const int64_t m = BufferSample(*o.mask, x, y, 0);
            for (int32_t c = 0; c < 4; ++c) {
                const int64_t in = BufferSample(*source, x, y, c);
                const int64_t out = BufferSample(*r.output, x, y, c);
                if (m == 0) {
                    ++outside;
                    EXPECT_EQ(out, in) << "at " << x << ", " << y;
                } else if (m == maximum && out != in) {
                    ++changedInside;
                }
            }
            if (m == maximum) {
                EXPECT_EQ(BufferSample(*r.output, x, y, 3), maximum) << "at " << x << ", " << y;
            }
        }
    }
    EXPECT_GT(outside, 0);
    EXPECT_GT(changedInside, 1000);
}

/// Renders `map` on an 80 x 60 RGBA test picture at 8 and at 16 bits, each
/// with a new filter from `makeFilter`, and expects both renders to succeed with colour samples that differ by at
/// most `tolerance` once the 16-bit ones are scaled to 0..255 (alpha is not
/// compared).
inline void ExpectDepthsAgree(const std::function<boost::shared_ptr<Filter>()>& makeFilter, const ParameterMap& map,
                              int64_t tolerance)
{
    const PixelFormat format(ColorModelRGB, 3, true);
    const auto a = RenderForTest(makeFilter(), MakeTestImage(80, 60, 1, format, 4), format, map);
    const auto b = RenderForTest(makeFilter(), MakeTestImage(80, 60, 2, format, 4), format, map);
    ASSERT_EQ(a.result.Code(), 0);
    ASSERT_EQ(b.result.Code(), 0);
    int64_t worst = 0;
    for (int32_t y = 0; y < 60; ++y)
        for (int32_t x = 0; x < 80; ++x)
            for (int32_t c = 0; c < 3; ++c) {
                const double eight = BufferSample(*b.output, x, y, c) * 255.0 / 32768.0;
                worst = std::max<int64_t>(worst, std::llround(std::fabs(eight - BufferSample(*a.output, x, y, c))));
            }
    EXPECT_LE(worst, tolerance);
}

/// Renders `map` at a render `scale` (a preview's, so the pixel scale is not
/// 1) on a 150 x 110 RGBA picture with an ellipse selection at both depths:
/// one cell in one chunk, then four cells in chunks of `chunkEdge`; expects
/// both renders to succeed with identical output.
inline void ExpectScaledRenderInvariance(const boost::shared_ptr<Filter>& filter, const ParameterMap& map,
                                         double scale, int chunkEdge)
{
    const PixelFormat format(ColorModelRGB, 3, true);
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        SCOPED_TRACE(bytes * 8);
        const auto source = MakeTestImage(150, 110, bytes, format, 7);
        RenderTestOptions o;
        o.scale = scale;
        o.mask = MakeEllipseMask(source->bounds, bytes);
        const Rect scaled = source->bounds.Scaled(scale);
        o.scaledMask = MakeEllipseMask(scaled, bytes);
        o.threads = 1;
        const RenderTestResult whole = RenderForTest(filter, source, format, map, o);
        o.threads = 4;
        o.chunkEdge = chunkEdge;
        const RenderTestResult cut = RenderForTest(filter, source, format, map, o);
        ASSERT_EQ(whole.result.Code(), 0);
        ASSERT_EQ(cut.result.Code(), 0);
        const ImageComparison c = CompareImages(*whole.output, *cut.output);
        EXPECT_TRUE(c.Identical()) << c.Describe();
    }
}

/// Renders `map` on a `size` x `size` test picture in `format` at 8 and 16
/// bits, once on one thread in one chunk and once on four threads in square
/// chunks of `chunkEdge`, through an ellipse mask (4-pixel feather) over
/// `selection` unless it is empty; expects both renders to succeed with
/// identical output that differs from the source in more than
/// `minimumChanged` samples.
inline void ExpectLargeChunkInvariance(const std::function<boost::shared_ptr<Filter>()>& makeFilter,
                                       const ParameterMap& map, int32_t size, int chunkEdge, const PixelFormat& format,
                                       const Rect& selection, int64_t minimumChanged)
{
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        SCOPED_TRACE(bytes * 8);
        const auto source = MakeTestImage(size, size, bytes, format, 11);
        RenderTestOptions o;
        o.selection = selection;
        if (!selection.IsEmpty())
            o.mask = MakeEllipseMask(selection, bytes, 4.0);
        o.threads = 1;
        const RenderTestResult whole = RenderForTest(makeFilter(), source, format, map, o);
        o.threads = 4;
        o.chunkEdge = chunkEdge;
        const RenderTestResult cut = RenderForTest(makeFilter(), source, format, map, o);
        ASSERT_EQ(whole.result.Code(), 0);
        ASSERT_EQ(cut.result.Code(), 0);
        const ImageComparison c = CompareImages(*whole.output, *cut.output);
        EXPECT_TRUE(c.Identical()) << c.Describe();
        EXPECT_GT(CompareImages(*source, *whole.output).differingSamples, minimumChanged);
    }
}

/// Checks the factory presets of an effect where they are authored:
/// `presetRoot`/Didora/<internal name>/*.f1s. At least `minimum` files; each
/// reads back, belongs to the effect, is named after its category and name,
/// holds every parameter of `table` with the registered value type and no key
/// but those, 'FiMO', 'FSmo' and the setting's identity; the one named
/// "Factory Default" has no category and every registered default; and each
/// renders at both depths.
inline void ExpectFactoryPresets(const boost::shared_ptr<Filter>& filter, int32_t effectCode,
                                 const std::vector<EffectParameterDeclaration>& table, const QString& presetRoot,
                                 int minimum)
{
    EnsureRenderTestApplication();
    DeclareEffectCommonParameters(effectCode);
    const QDir folder(presetRoot + QStringLiteral("/Didora/") + filter->InternalName());
    const QFileInfoList files = folder.entryInfoList(QStringList{QStringLiteral("*.f1s")}, QDir::Files, QDir::Name);
    ASSERT_GE(files.size(), minimum) << folder.path().toStdString();

    std::set<int32_t> allowed{FourCC("FiMO"), FourCC("FSmo"), FourCC("SEna"), FourCC("SEca"),
                              FourCC("SEde"), FourCC("SEls"), FourCC("SElc"), FourCC("SEld")};
    for (const EffectParameterDeclaration& row : table)
        allowed.insert(row.code);

    bool sawDefault = false;
    for (const QFileInfo& file : files) {
        SCOPED_TRACE(file.fileName().toStdString());
        ParameterMap map = NewParameterMap();
        ASSERT_TRUE(ReadPresetFile(file.filePath(), map));
        EXPECT_EQ(ParameterValueAsInt(map, FourCC("FiMO")), effectCode);
        EXPECT_EQ(PresetFileName(ParameterValueAsString(map, FourCC("SEca")),
                                 ParameterValueAsString(map, FourCC("SEna"))),
                  file.fileName());
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            EXPECT_TRUE(allowed.count(it.key())) << "unexpected key " << it.key();
        for (const EffectParameterDeclaration& row : table) {
            ASSERT_TRUE(map.contains(row.code)) << row.displayName;
            EXPECT_EQ(map.value(row.code).userType(), row.defaultValue.userType()) << row.displayName;
        }
        if (ParameterValueAsString(map, FourCC("SEna")) == QStringLiteral("Factory Default")) {
            sawDefault = true;
            EXPECT_TRUE(ParameterValueAsString(map, FourCC("SEca")).isEmpty());
            for (const EffectParameterDeclaration& row : table)
                EXPECT_EQ(map.value(row.code), row.defaultValue) << row.displayName;
        }
        const PixelFormat format(ColorModelRGB, 3, true);
        for (int32_t bytes = 1; bytes <= 2; ++bytes)
            EXPECT_EQ(RenderForTest(filter, MakeTestImage(48, 36, bytes, format, 1), format, map).result.Code(), 0);
    }
    EXPECT_TRUE(sawDefault);
}

/// A setting of the previous major version as its XML text: one `param`
/// element per key, in the given order, for Filter::ReadSettingsXml.
inline QString LegacySettingXml(const std::vector<std::pair<int32_t, QString>>& params)
{
    QString xml = QStringLiteral("<setting kwxml_version=\"1\"><parameters>");
    for (const auto& p : params)
        xml += QStringLiteral("<param keyid=\"%1\">%2</param>").arg(static_cast<uint32_t>(p.first)).arg(p.second);
    xml += QStringLiteral("</parameters></setting>");
    return xml;
}

/// A one-channel selection mask over `bounds` at 1 or 2 bytes per sample: 0
/// except inside the given rectangles, each filled with its fraction of the
/// channel maximum (a later rectangle wins where they overlap).
inline boost::shared_ptr<KWImageBuffer> RectangleMask(const Rect& bounds, int32_t bytesPerSample,
                                                      const std::vector<std::pair<Rect, double>>& parts)
{
    const double maximum = bytesPerSample == 1 ? 255.0 : 32768.0;
    boost::shared_ptr<KWImageBuffer> mask(new KWImageBuffer(bounds, bytesPerSample, 1));
    for (int32_t y = bounds.top; y < bounds.bottom; ++y) {
        for (int32_t x = bounds.left; x < bounds.right; ++x) {
            uint32_t v = 0;
            for (const auto& p : parts)
                if (p.first.ContainsPoint(x, y))
                    v = static_cast<uint32_t>(p.second * maximum + 0.5);
            uint8_t* s = mask->SampleAddress(x, y, 0);
            if (bytesPerSample == 1) {
                *s = static_cast<uint8_t>(v);
            } else {
                const uint16_t w = static_cast<uint16_t>(v);
                std::memcpy(s, &w, 2);
            }
        }
    }
    return mask;
}

/// The number of pixels inside `within` where any sample of `a` and `b`
/// differs (both buffers hold `within`).
inline int64_t CountChangedPixels(const KWImageBuffer& a, const KWImageBuffer& b, const Rect& within)
{
    int64_t n = 0;
    for (int32_t y = within.top; y < within.bottom; ++y)
        for (int32_t x = within.left; x < within.right; ++x)
            for (int32_t c = 0; c < a.channels; ++c)
                if (BufferSample(a, x, y, c) != BufferSample(b, x, y, c)) {
                    ++n;
                    break;
                }
    return n;
}

/// FNV-1a over every sample of a buffer of 1- or 2-byte samples, row by row
/// and pixel by pixel (row padding left out): the fingerprint of a reference
/// picture.
inline uint64_t SampleChecksum(const KWImageBuffer& b)
{
    uint64_t h = 1469598103934665603ull;
    for (int32_t y = b.bounds.top; y < b.bounds.bottom; ++y)
        for (int32_t x = b.bounds.left; x < b.bounds.right; ++x)
            for (int32_t c = 0; c < b.channels; ++c) {
                h ^= static_cast<uint64_t>(BufferSample(b, x, y, c));
                h *= 1099511628211ull;
            }
    return h;
}

/// A factory preset and the checksums (SampleChecksum) of its reference
/// renders at 8 and 16 bits.
struct PresetChecksum {
    const char* file; ///< in the effect's preset folder
    uint64_t checksum8;
    uint64_t checksum16;
};

/// Reads each preset of `cases` where it is authored
/// (`presetRoot`/Didora/<internal name>/), after the effect's and the common
/// parameters are declared, renders it on a `width` x `height` RGBA test
/// picture (seed 6) at both depths with three cells and the selection and
/// masks `shape(bytesPerSample)` gives, and expects the output's checksum.
inline void ExpectPresetChecksums(const boost::shared_ptr<Filter>& filter, int32_t effectCode,
                                  const QString& presetRoot, int32_t width, int32_t height,
                                  const std::function<RenderTestOptions(int32_t)>& shape,
                                  const std::vector<PresetChecksum>& cases)
{
    EnsureRenderTestApplication();
    filter->DeclareParameters();
    DeclareEffectCommonParameters(effectCode);
    const PixelFormat format(ColorModelRGB, 3, true);
    for (const PresetChecksum& c : cases) {
        SCOPED_TRACE(c.file);
        ParameterMap map = NewParameterMap();
        ASSERT_TRUE(ReadPresetFile(
            presetRoot + QStringLiteral("/Didora/") + filter->InternalName() + QLatin1Char('/') + QString::fromLatin1(c.file),
            map));
        for (int32_t bytes = 1; bytes <= 2; ++bytes) {
            RenderTestOptions o = shape(bytes);
            o.threads = 3;
            const RenderTestResult r = RenderForTest(filter, MakeTestImage(width, height, bytes, format, 6), format, map, o);
            ASSERT_EQ(r.result.Code(), 0);
            EXPECT_EQ(SampleChecksum(*r.output), bytes == 1 ? c.checksum8 : c.checksum16) << (bytes * 8) << "-bit";
        }
    }
}

} // namespace effecttest
} // namespace didora
