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
#include "image/core/ColorConversion.h"
#include "image/core/FourCC.h"
#include "image/core/Image.h"
#include "image/core/SampleTraits.h"

#include <QDir>
#include <QFileInfo>
#include <QVariantMap>

#include <boost/shared_ptr.hpp>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace didora {
namespace effecttest {

/// The standalone host's answer for equal models: the components copied.
inline void CopyingColorConversion(int32_t, const int16_t* source, int32_t, int16_t* target)
{
    for (int i = 0; i < 4; ++i)
        target[i] = source[i];
}

/// Installs CopyingColorConversion unless a conversion is installed already.
inline void InstallColorConversion()
{
    if (!ColorConversionHook.load())
        ColorConversionHook.store(&CopyingColorConversion);
}

/// A fresh effect of class `Effect` whose parameters are in the registry.
template <typename Effect>
boost::shared_ptr<Effect> MakeDeclaredEffect()
{
    InstallColorConversion();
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
        InstallColorConversion();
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

} // namespace effecttest
} // namespace didora
