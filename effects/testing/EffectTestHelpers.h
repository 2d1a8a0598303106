#pragma once
// GoogleTest helpers that the effects' tests share: a declared effect and its
// defaults, sample access to rendered buffers, a hand-made render context for
// calling a task directly, settings laid over the defaults, the extreme values
// of a declaration row, and the checks of what every effect draws (the outside
// of a soft selection stays untouched, both depths agree, a preview scale is
// seamless, the factory presets are correct preset files).
//
// Compiled once into the test-support library (didora_effect_test_support);
// only the small templates live here. Renders go through RenderTestSupport.h.

#include "effects/framework/Filter.h"
#include "effects/framework/PresetFile.h"
#include "effects/framework/PresetNames.h"
#include "effects/framework/core/AbortTester.h"
#include "effects/framework/core/RenderException.h"
#include "effects/framework/parameters/EffectValueHelpers.h"
#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/ParameterDeclaration.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "effects/framework/parameters/RenderContext.h"
#include "effects/testing/RenderTestSupport.h"
#include "image/core/FourCC.h"
#include "image/core/Image.h"
#include "image/core/SampleTraits.h"

#include <boost/shared_ptr.hpp>
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QVariant>
#include <QVariantMap>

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

/// The registered defaults of `filter` (declared), the three language maps besides.
ParameterMap DefaultsOf(const Filter& filter);

/// The registered defaults of `Effect` (the three language maps besides).
template <typename Effect>
ParameterMap EffectDefaults()
{
    return DefaultsOf(*MakeDeclaredEffect<Effect>());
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
QString SizeValueText(int32_t mode, double value);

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

/// A named setting: parameter values laid over an effect's defaults.
struct Setting {
    const char* name;
    std::vector<std::pair<int32_t, QVariant>> values;
};

/// `map` with the setting's values laid over it.
ParameterMap WithValues(ParameterMap map, const Setting& setting);
/// `map` with `values` laid over it.
ParameterMap WithValues(ParameterMap map, const std::vector<std::pair<int32_t, QVariant>>& values);

/// The registered defaults of `Effect` with the setting's values laid over them.
template <typename Effect>
ParameterMap WithSetting(const Setting& setting)
{
    return WithValues(EffectDefaults<Effect>(), setting);
}

/// For every setting: CheckRenderInvariance of a new filter from `makeFilter`
/// with `map(setting)` and an ellipse mask over `selection` gives identical
/// output for every thread count and chunking at both depths.
void ExpectSettingsRenderInvariant(const std::function<boost::shared_ptr<Filter>()>& makeFilter,
                                   const std::function<ParameterMap(const Setting&)>& map,
                                   const std::vector<Setting>& settings, const Rect& selection);

/// The same for the registered defaults of `Effect` with each setting laid over them.
template <typename Effect>
void ExpectSettingsRenderInvariant(const std::vector<Setting>& settings, const Rect& selection)
{
    ExpectSettingsRenderInvariant([] { return boost::shared_ptr<Filter>(MakeDeclaredEffect<Effect>()); },
                                  &WithSetting<Effect>, settings, selection);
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

/// What the task of an effect that replaces the image (one that renders its
/// cell from the setting alone and then merges it with the source) promises,
/// called directly on ContextFixtures with `map` at both depths: on a cell
/// that reaches beyond the effect area (source and output larger than the
/// area, no mask) it renders the area opaque and leaves the rest as the
/// merge leaves it; a cell wholly outside the area stays as it was; a
/// cancelled task throws RenderAbortException. `Task` is the effect's task
/// template.
template <template <typename> class Task>
void ExpectTaskKeepsToTheArea(const ParameterMap& map)
{
    {
        ContextFixture<unsigned short, Task<unsigned short>> f(map, Rect(0, 0, 40, 30));
        f.SetImages(Rect(0, 0, 60, 45), 100, 7);
        f.MakeTask(f.output->Bounds())->Run();
        EXPECT_EQ(*f.output->PixelAddress(50, 40), 7);
        EXPECT_EQ(*f.output->PixelAddress(45, 10), 7);
        EXPECT_EQ(f.output->PixelAddress(20, 15)[3], 32768);

        f.output->Fill(7);
        f.MakeTask(Rect(40, 30, 60, 45))->Run();
        EXPECT_EQ(*f.output->PixelAddress(50, 40), 7);
    }
    {
        ContextFixture<unsigned char, Task<unsigned char>> f(map, Rect(0, 0, 20, 20));
        AlwaysAborted aborted;
        f.context.abortTester = &aborted;
        EXPECT_THROW(f.MakeTask(f.output->Bounds())->Run(), RenderAbortException);
    }
}

/// A value for the extreme-value cases, with a name for the trace.
struct NamedValue {
    std::string name;
    QVariant value;
};

/// The values a stored preset, the settings store or a peer may hold for the
/// parameter of `row`: zero, negative and huge numbers of every type, NaN as
/// number and text, an empty text, a wrong type, unreadable texts; and, from
/// the row, the numbers just beyond its panel and hard ranges, size texts
/// beyond them in both modes, unreadable colours and an unknown choice.
std::vector<NamedValue> ExtremeValuesFor(const EffectParameterDeclaration& row);

/// A parameter map with a name for the trace.
struct NamedSetting {
    std::string name;
    ParameterMap map;
};

/// Every row of `table` set to each of its ExtremeValuesFor in turn over
/// `defaults` ("<display name> = <value name>"), each row absent, and three
/// settings that move every row at once: to its panel's highest values (sizes
/// in pixels), to its lowest, and to zero.
std::vector<NamedSetting> ExtremeSettings(const ParameterTable& table, const ParameterMap& defaults);

// What the catalogue-wide test (effect_catalogue_tests) checks for every
// effect; kept for the effects' own tests that still call them.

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
void ExpectDeclarationTable(const ParameterTable& table, int32_t owner, const std::vector<DeclarationCase>& cases);

/// Values a stored preset may hold for any parameter: zero, negative and
/// huge numbers of every type, NaN, unreadable and out-of-range size texts,
/// a bad colour, an empty text and a map (ExtremeValuesFor adds what a row's
/// ranges suggest).
std::vector<QVariant> ExtremeParameterValues();

/// For every row of `table`, in order: `defaults` with the row set to each of
/// `values` in turn ("<display name> #<index>"), then `defaults` without the
/// row ("<display name> absent").
std::vector<NamedSetting> ExtremeValueSettings(const ParameterTable& table, const ParameterMap& defaults,
                                               const std::vector<QVariant>& values);

/// Every setting renders to the end (KWResult::Done) at both depths, each
/// render with a new filter from `makeFilter` on a `width` x `height` RGBA
/// test picture with two cells, through an ellipse mask (3-pixel feather)
/// over `selection`.
void ExpectSettingsRenderDone(const std::function<boost::shared_ptr<Filter>()>& makeFilter,
                              const std::vector<NamedSetting>& settings, int32_t width, int32_t height,
                              const Rect& selection);

/// For every row of `table`, every value of ExtremeParameterValues and every
/// variant (laid over `defaults` before the row is set): a render of a
/// 40 x 30 RGBA test picture through an ellipse mask finishes (result code 0)
/// at both depths; so does a render with a map that holds none of the
/// effect's parameters.
void ExpectExtremeValuesFinish(const boost::shared_ptr<Filter>& filter, const ParameterMap& defaults,
                               const ParameterTable& table, const std::vector<Setting>& variants);

/// Checks the factory presets of an effect where they are authored:
/// `presetRoot`/Didora/<internal name>/*.f1s. At least `minimum` files; each
/// reads back, belongs to the effect, is named after its category and name,
/// holds every parameter of `table` with the registered value type and no key
/// but those, 'FiMO', 'FSmo' and the setting's identity; the one named
/// "Factory Default" has no category and every registered default; and each
/// renders at both depths.
void ExpectFactoryPresets(const boost::shared_ptr<Filter>& filter, int32_t effectCode, const ParameterTable& table,
                          const QString& presetRoot, int minimum);

/// Renders `map` on a 120 x 90 RGBA test picture at 1 or 2 bytes per sample
/// through a soft ellipse selection (10-pixel feather) with three cells, and
/// expects: the render succeeds; every sample where the mask is 0 equals the
/// source; where the mask is full the alpha is the maximum (the effect's
/// pixels are opaque) and many samples changed.
void ExpectSoftShapeRender(const boost::shared_ptr<Filter>& filter, const ParameterMap& map, int32_t bytes);

/// Renders `map` on an 80 x 60 RGBA test picture at 8 and at 16 bits, each
/// with a new filter from `makeFilter`, and expects both renders to succeed
/// with colour samples that differ by at most `tolerance` once the 16-bit ones
/// are scaled to 0..255 (alpha is not compared).
void ExpectDepthsAgree(const std::function<boost::shared_ptr<Filter>()>& makeFilter, const ParameterMap& map,
                       int64_t tolerance);

/// Makes the selection mask of a render at 1 or 2 bytes per sample (null: none).
using MaskMaker = std::function<boost::shared_ptr<KWImageBuffer>(int32_t bytesPerSample)>;

/// Renders `map` with new filters from `makeFilter` on a 150 x 110 test
/// picture in `format` (seed 3) with the masks `makeMask(bytes)` over
/// `selection` (the layer's transparency as the shape when asked), at 8 and
/// 16 bits: once on one thread in one chunk, then with 6 cells, with one cell
/// in chunks of 37 and with 5 cells in chunks of 29; expects every render to
/// succeed and to equal the first. Returns the fewest samples the first
/// render changed at either depth (so that a test can see it drew at all).
int64_t ExpectMaskedRenderInvariance(const std::function<boost::shared_ptr<Filter>()>& makeFilter,
                                     const ParameterMap& map, const Rect& selection, const MaskMaker& makeMask,
                                     const PixelFormat& format = PixelFormat(ColorModelRGB, 3, true),
                                     bool layerTransparency = false);

/// Renders `before` (with `beforeOptions`) and then `after` (with
/// `afterOptions`) on one filter from `makeFilter`, and `after` on a fresh
/// one, all on `source` in `format`: expects the three renders to succeed,
/// the second to equal the fresh one sample for sample (whatever the filter
/// kept from the first render) and to differ from the first (the setting
/// moved).
void ExpectRenderAfterRenderAsFresh(const std::function<boost::shared_ptr<Filter>()>& makeFilter,
                                    const boost::shared_ptr<KWImageBuffer>& source, const PixelFormat& format,
                                    const ParameterMap& before, const RenderTestOptions& beforeOptions,
                                    const ParameterMap& after, const RenderTestOptions& afterOptions);

/// Renders `map` at a render `scale` (a preview's, so the pixel scale is not
/// 1) on a 150 x 110 RGBA picture with an ellipse selection at both depths:
/// one cell in one chunk, then four cells in chunks of `chunkEdge`; expects
/// both renders to succeed with identical output.
void ExpectScaledRenderInvariance(const boost::shared_ptr<Filter>& filter, const ParameterMap& map, double scale,
                                  int chunkEdge);

/// Renders `map` with the layer's transparency as the shape on a `width` x
/// `height` RGBA test picture at 1 or 2 bytes per sample, once on one thread
/// in one chunk and once on four threads in square chunks of `chunkEdge`;
/// expects both renders to succeed with identical output and returns the
/// picture (`source`) and the first render (`output`).
RenderTestResult ExpectLayerShapeRenderInvariance(const std::function<boost::shared_ptr<Filter>()>& makeFilter,
                                                  const ParameterMap& map, int32_t bytes, int32_t width, int32_t height,
                                                  int chunkEdge, boost::shared_ptr<KWImageBuffer>& source);
/// Renders `map` on a `size` x `size` test picture in `format` at 8 and 16
/// bits, once on one thread in one chunk and once on four threads in square
/// chunks of `chunkEdge`, through an ellipse mask (4-pixel feather) over
/// `selection` unless it is empty; expects both renders to succeed with
/// identical output that differs from the source in more than
/// `minimumChanged` samples.
void ExpectLargeChunkInvariance(const std::function<boost::shared_ptr<Filter>()>& makeFilter, const ParameterMap& map,
                                int32_t size, int chunkEdge, const PixelFormat& format, const Rect& selection,
                                int64_t minimumChanged);

/// A setting of the previous major version as its XML text: one `param`
/// element per key, in the given order, for Filter::ReadSettingsXml.
QString LegacySettingXml(const std::vector<std::pair<int32_t, QString>>& params);

/// A one-channel selection mask over `bounds` at 1 or 2 bytes per sample: 0
/// except inside the given rectangles, each filled with its fraction of the
/// channel maximum (a later rectangle wins where they overlap).
boost::shared_ptr<KWImageBuffer> RectangleMask(const Rect& bounds, int32_t bytesPerSample,
                                               const std::vector<std::pair<Rect, double>>& parts);

/// The number of pixels inside `within` with a sample other than 0: in a
/// render's destination (every byte 0 before the render), the pixels the
/// render wrote, unless it wrote all zeros.
inline int64_t CountNonZeroPixels(const KWImageBuffer& b, const Rect& within)
{
    int64_t n = 0;
    for (int32_t y = within.top; y < within.bottom; ++y)
        for (int32_t x = within.left; x < within.right; ++x)
            for (int32_t c = 0; c < b.channels; ++c)
                if (BufferSample(b, x, y, c) != 0) {
                    ++n;
                    break;
                }
    return n;
}

/// The number of pixels inside `within` where any sample of `a` and `b`
/// differs (both buffers hold `within`).
int64_t CountChangedPixels(const KWImageBuffer& a, const KWImageBuffer& b, const Rect& within);

/// How well a render tiles: the mean absolute sample difference (alpha
/// left out) across the joins of a 2 x 2 tiling of the buffer (its last
/// column against its first, its last row against its first), and of the
/// pairs of neighbouring columns and rows inside it: their largest mean and
/// the mean over all of them. A seamless tile's joins look like any pair
/// inside it; a seam stands out above the largest.
struct TileJoins {
    double columnJoin = 0.0;
    double rowJoin = 0.0;
    double largestInside = 0.0;
    double meanInside = 0.0;
};
TileJoins MeasureTileJoins(const KWImageBuffer& b, int32_t colourChannels);

/// FNV-1a over every sample of a buffer of 1- or 2-byte samples, row by row
/// and pixel by pixel (row padding left out): the fingerprint of a render.
uint64_t SampleChecksum(const KWImageBuffer& b);

/// A factory preset and the checksums (SampleChecksum) of its renders at 8
/// and 16 bits.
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
/// (Reference images, ReferenceImages.h, compare with a tolerance instead.)
void ExpectPresetChecksums(const boost::shared_ptr<Filter>& filter, int32_t effectCode, const QString& presetRoot,
                           int32_t width, int32_t height, const std::function<RenderTestOptions(int32_t)>& shape,
                           const std::vector<PresetChecksum>& cases);

/// Sets the "Output On New Layer" preference for a scope (a test program has
/// a settings store of its own).
class ScopedOutputOnNewLayer {
public:
    explicit ScopedOutputOnNewLayer(int32_t value);
    ~ScopedOutputOnNewLayer();
    ScopedOutputOnNewLayer(const ScopedOutputOnNewLayer&) = delete;
    ScopedOutputOnNewLayer& operator=(const ScopedOutputOnNewLayer&) = delete;
};

} // namespace effecttest
} // namespace didora
