/*
 * Gives effect tests their parameter maps, hostile values and render checks. Builders turn a
 * declaration table and a map of defaults into settings, keyed by parameter code, and the checks
 * pass such maps to a filter through RenderForTest or CheckRenderInvariance on generated images,
 * largely at both 8 and 16 bits. Invariance checks take one render as the reference and require
 * identical samples when threads, chunk edge or filter history change. Failures go to the running
 * GoogleTest case; a failed ASSERT leaves just the helper, so the calling test carries on. The
 * guard at the end works on stored preferences instead of a map.
 */
#include "effects/testing/EffectTestHelpers.h"

#include "effects/framework/PresetFile.h"
#include "effects/framework/PresetNames.h"
#include "effects/framework/parameters/FrameworkCodes.h"
#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "effects/framework/parameters/ProductIdentity.h"
#include "effects/framework/parameters/SettingsKeys.h"
#include "image/core/FourCC.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>

namespace didora {
namespace effecttest {

namespace {

/// `v` in the row's value type: an int for int rows, a double otherwise.
QVariant Number(const EffectParameterDeclaration& row, double v)
{
    // The clamp comes before the cast because converting an out-of-range double to an integer is
    // undefined. For a range ending at 2147483647, "above" asks for 2147483648 and gets 2147483647
    // again.
    if (row.typeId == kTypeInt)
        return static_cast<int32_t>(std::max(-2147483648.0, std::min(2147483647.0, v)));
    return v;
}

// Takes the number first, the reverse of SizeValueText; both orders compile for plain numbers, so
// a mix-up would go unnoticed by the compiler.
QString SizeText(double value, int32_t mode)
{
    return SizeValueText(mode, value);
}

/// The numbers just outside `range` (when its ends are finite) and its ends.
void AddAround(std::vector<NamedValue>& values, const EffectParameterDeclaration& row, const ValueRange& range,
               const std::string& what, int32_t sizeMode)
{
    const auto add = [&](const std::string& name, double v) {
        // An open end is infinite, and infinity plus or minus 1 stays infinite, so both the end
        // and its neighbour drop out here.
        if (!std::isfinite(v))
            return;
        if (row.IsSize())
            values.push_back({what + " " + name, SizeText(v, sizeMode)});
        else
            values.push_back({what + " " + name, Number(row, v)});
    };
    // A range of 0 to 100 yields 0, -1, 100 and 101. For a size row they become texts in the given
    // mode, such as "-1 1179869540".
    add("low", range.low);
    add("below", range.low - 1.0);
    add("high", range.high);
    add("above", range.high + 1.0);
}

/// The value of `row` at the panel's top (`high`) or bottom end: numbers at
/// their slider's end, sizes in pixels, flags set or clear, the last or
/// first choice; other rows keep their default.
QVariant PanelEnd(const EffectParameterDeclaration& row, bool high)
{
    // Sizes are tested first because their value must be a text with a mode code. The panel's
    // pixel range is preferred, with the hard pixel limits standing in when the row has none; an
    // infinite end leaves the default.
    if (row.IsSize()) {
        const ValueRange& r = row.panelPixels.present ? row.panelPixels.range : row.hardPixels;
        const double v = high ? r.high : r.low;
        return std::isfinite(v) ? QVariant(SizeText(v, kScalingModeFixed)) : row.defaultValue;
    }
    if (row.typeId == kTypeBool)
        return high;
    // Comes before the numeric branch, since a row with choices can also be of a numeric type and
    // must get one of its listed values, not the end of a range.
    if (!row.choices.empty())
        return high ? row.choices.back() : row.choices.front();
    if (row.typeId == kTypeInt || row.typeId == kTypeDouble) {
        const ValueRange& r = row.panel.present ? row.panel.range : row.hard;
        const double v = high ? r.high : r.low;
        return std::isfinite(v) ? Number(row, v) : row.defaultValue;
    }
    return row.defaultValue;
}

} // namespace

ParameterMap DefaultsOf(const Filter& filter)
{
    ParameterMap map = NewParameterMap();
    filter.FillDefaults(map);
    return map;
}

QString SizeValueText(int32_t mode, double value)
{
    // The members are assigned one by one to get round the bounding in the constructor, which
    // would turn a fixed 6000 into 5000. Out-of-range sizes must reach the filter's own reading
    // code unaltered.
    MultiModeValue v;
    v.mode = mode;
    v.value = value;
    return v.ToString();
}

// The map is taken by value, so the caller's defaults stay as they were and can be reused for the
// next setting. Pairs go in by order, and a code listed twice ends with its last value.
ParameterMap WithValues(ParameterMap map, const Setting& setting)
{
    for (const auto& v : setting.values)
        map.insert(v.first, v.second);
    return map;
}

void ExpectSettingsRenderInvariant(const std::function<boost::shared_ptr<Filter>()>& makeFilter,
                                   const std::function<ParameterMap(const Setting&)>& map,
                                   const std::vector<Setting>& settings, const Rect& selection)
{
    for (const Setting& s : settings) {
        SCOPED_TRACE(s.name);
        RenderInvarianceOptions options;
        options.withMask = true;
        options.selection = selection;
        // A new filter is made for each setting, so nothing kept from one setting can influence
        // the next. The callback must return the complete map, as no defaults are added here.
        const RenderInvarianceReport report = CheckRenderInvariance(makeFilter(), map(s), options);
        // An EXPECT, so one differing setting does not stop the rest from being checked.
        EXPECT_TRUE(report.Identical()) << report.Describe();
    }
}

std::vector<NamedValue> ExtremeValuesFor(const EffectParameterDeclaration& row)
{
    // These go to rows of every type on purpose: a string row gets the integer 0 and a flag gets a
    // map, which tests how values of the wrong type are read.
    std::vector<NamedValue> values = {
        {"0", 0},
        {"-1", -1},
        {"int min", std::numeric_limits<int32_t>::min()},
        {"int max", std::numeric_limits<int32_t>::max()},
        {"1e300", 1e300},
        {"-1e300", -1e300},
        {"NaN", std::numeric_limits<double>::quiet_NaN()},
        {"NaN text", QStringLiteral("nan")},
        {"empty text", QString()},
        {"wrong type", QVariantMap()},
        {"unreadable text", QStringLiteral("#%?")},
    };
    if (row.IsSize()) {
        // The unit changes the limits, so each mode takes its own panel and hard ranges.
        for (int32_t mode : {kScalingModeAdaptive, kScalingModeFixed}) {
            const std::string m = mode == kScalingModeFixed ? "px" : "%";
            // Written out by hand so that the reader meets exactly this spelling, whatever
            // ToString would make of a NaN.
            values.push_back({"size NaN " + m, QStringLiteral("nan %1").arg(mode)});
            values.push_back({"size -5 " + m, SizeText(-5.0, mode)});
            values.push_back({"size 0 " + m, SizeText(0.0, mode)});
            values.push_back({"size 1e308 " + m, QStringLiteral("1e308 %1").arg(mode)});
            AddAround(values, row, row.PanelFor(mode).range, "panel " + m, mode);
            AddAround(values, row, row.HardFor(mode), "hard " + m, mode);
        }
        // The mode 99 is no known code. Parsing keeps the number and makes the mode adaptive, so
        // this reads as adaptive 12.
        values.push_back({"size of an unknown mode", QStringLiteral("12 99")});
    } else if (row.typeId == kTypeInt || row.typeId == kTypeDouble) {
        // The trailing 0 in these calls is the size mode, which is not used for rows that hold
        // plain numbers.
        if (row.panel.present)
            AddAround(values, row, row.panel.range, "panel", 0);
        AddAround(values, row, row.hard, "hard", 0);
        if (!row.choices.empty())
            values.push_back({"unknown choice", FourCC("zzZZ")});
    } else if (row.typeId == kTypeString) {
        // String rows may hold colours, curves, offsets or lists, so each text here resembles one
        // such format with numbers far out of range, an oversized count or no content between
        // separators.
        values.push_back({"bad colour", QStringLiteral("CMYK: 99999 -4")});
        values.push_back({"colour of huge numbers", QStringLiteral("RGB: 1e300 -5 nan ")});
        values.push_back({"huge composite", QStringLiteral("1e300 -1e300 nan inf RGB: 99999 -5 nan ")});
        values.push_back({"huge count", QStringLiteral("CustomCurve: 2147483647 0 0 0")});
        values.push_back({"huge offset", QStringLiteral("1e300|1e308 1179870840")});
        values.push_back({"separators only", QStringLiteral("|||*^*|")});
    }
    return values;
}

// Changes one row at a time against the defaults, so a failure's name points to a single value. A
// flag row, for instance, gives 12 settings: the 11 general values and one with its key missing.
// Three settings that move the whole table together follow at the end.
std::vector<NamedSetting> ExtremeSettings(const ParameterTable& table, const ParameterMap& defaults)
{
    std::vector<NamedSetting> settings;
    for (const EffectParameterDeclaration& row : table) {
        for (const NamedValue& v : ExtremeValuesFor(row)) {
            // Copied afresh for each value; a shared map would let one bad value leak into the
            // settings after it.
            ParameterMap map = defaults;
            map.insert(row.code, v.value);
            settings.push_back({std::string(row.displayName) + " = " + v.name, map});
        }
        ParameterMap absent = defaults;
        absent.remove(row.code);
        settings.push_back({std::string(row.displayName) + " absent", absent});
    }
    // These three collect changes over the whole loop and so reach combinations that altering a
    // single row cannot, such as several large sizes together.
    ParameterMap highest = defaults;
    ParameterMap lowest = defaults;
    ParameterMap zero = defaults;
    for (const EffectParameterDeclaration& row : table) {
        highest.insert(row.code, PanelEnd(row, true));
        lowest.insert(row.code, PanelEnd(row, false));
        // Sizes need a text, here "0 1179870840"; the other rows get the integer 0 whatever their
        // type, strings included.
        zero.insert(row.code, row.IsSize() ? QVariant(SizeText(0.0, kScalingModeFixed)) : QVariant(0));
    }
    settings.push_back({"every row at its panel's top end", highest});
    settings.push_back({"every row at its panel's bottom end", lowest});
    settings.push_back({"every row 0", zero});
    return settings;
}

// Renders through an elliptical mask with a soft edge and checks three zones: where the mask is 0
// the output must equal the source, where it is full the pixel must be opaque and enough samples
// must have changed, and in the partly covered rim nothing is checked.
void ExpectSoftShapeRender(const boost::shared_ptr<Filter>& filter, const ParameterMap& map, int32_t bytes)
{
    const PixelFormat format(ColorModelRGB, 3, true);
    // Full coverage and full opacity are 255 at 8 bits and 32768, not 65535, at 16 bits. A wrong
    // maximum would leave the inner zone empty.
    const int64_t maximum = bytes == 1 ? 255 : 32768;
    const auto source = MakeTestImage(120, 90, bytes, format, 5);
    RenderTestOptions o;
    o.threads = 3;
    o.mask = MakeEllipseMask(source->bounds, bytes, 10.0);
    const RenderTestResult r = RenderForTest(filter, source, format, map, o);
    // Stops here on a failed render, because the loops below dereference the output.
    ASSERT_EQ(r.result.Code(), 0);
    int64_t outside = 0;
    int64_t changedInside = 0;
    for (int32_t y = 0; y < 90; ++y) {
        for (int32_t x = 0; x < 120; ++x) {
            const int64_t m = BufferSample(*o.mask, x, y, 0);
            // Four channels are compared, the three colours and then transparency at index 3, so
            // both counters count samples and not pixels.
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
            // Tested once per pixel: full coverage must end fully opaque even where the generated
            // source was partly transparent.
            if (m == maximum) {
                EXPECT_EQ(BufferSample(*r.output, x, y, 3), maximum) << "at " << x << ", " << y;
            }
        }
    }
    // Guards against an empty pass: a mask without an outside would skip the equality check, and a
    // filter that did nothing would satisfy it. More than 1000 changed samples means at least 251
    // pixels.
    EXPECT_GT(outside, 0);
    EXPECT_GT(changedInside, 1000);
}

// Renders the same generated picture at both depths and bounds the largest difference, in 8-bit
// steps. Transparency is left out of the comparison.
void ExpectDepthsAgree(const std::function<boost::shared_ptr<Filter>()>& makeFilter, const ParameterMap& map,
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
                // Brings the 16-bit sample to the 8-bit scale without rounding it: 16384 becomes
                // 127.5. Against an 8-bit 127 that is 0.5, which llround takes up to 1, so a
                // tolerance of 0 still admits differences below one half.
                const double eight = BufferSample(*b.output, x, y, c) * 255.0 / 32768.0;
                worst = std::max<int64_t>(worst, std::llround(std::fabs(eight - BufferSample(*a.output, x, y, c))));
            }
    EXPECT_LE(worst, tolerance);
}

// Returns the smaller count of changed samples from the two depths, so the caller can require that
// the filter did something. Without that, a filter that leaves the image alone would pass as
// invariant. A failed reference render returns 0.
int64_t ExpectMaskedRenderInvariance(const std::function<boost::shared_ptr<Filter>()>& makeFilter,
                                     const ParameterMap& map, const Rect& selection, const MaskMaker& makeMask,
                                     const PixelFormat& format, bool layerTransparency)
{
    int64_t fewestChanged = std::numeric_limits<int64_t>::max();
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        SCOPED_TRACE(bytes * 8);
        const auto source = MakeTestImage(150, 110, bytes, format, 3);
        RenderTestOptions o;
        o.selection = selection;
        // The mask is built anew for each depth, since its samples must have the same width as the
        // image's.
        o.mask = makeMask(bytes);
        o.layerTransparencyIsMask = layerTransparency;
        const RenderTestResult first = RenderForTest(makeFilter(), source, format, map, o);
        // ASSERT_EQ works only in functions returning void, so the check is an EXPECT followed by
        // a return by hand. Going on would dereference the output of a failed render.
        EXPECT_EQ(first.result.Code(), 0);
        if (first.result.Code() != 0)
            return 0;
        // With 900 changed samples at 8 bits and 850 at 16, the result is 850.
        fewestChanged = std::min(fewestChanged, CompareImages(*source, *first.output).differingSamples);
        // Pairs of thread count and chunk edge, which vary threads, cutting and both together.
        // Neither 37 nor 29 divides the image's sides, so cuts leave uneven remainders: 150 is 4
        // times 37 plus 2.
        const std::pair<int, int> variants[] = {{6, 0}, {1, 37}, {5, 29}};
        for (const auto& v : variants) {
            SCOPED_TRACE("threads " + std::to_string(v.first) + ", chunk " + std::to_string(v.second));
            o.threads = v.first;
            o.chunkEdge = v.second;
            const RenderTestResult r = RenderForTest(makeFilter(), source, format, map, o);
            EXPECT_EQ(r.result.Code(), 0);
            if (r.result.Code() != 0)
                continue;
            const ImageComparison c = CompareImages(*first.output, *r.output);
            EXPECT_TRUE(c.Identical()) << c.Describe();
        }
    }
    return fewestChanged;
}

// Finds state that a filter carries from one render to the next. The same object renders twice
// with different settings, and its second output must match that of a new object given the second
// setting alone.
void ExpectRenderAfterRenderAsFresh(const std::function<boost::shared_ptr<Filter>()>& makeFilter,
                                    const boost::shared_ptr<KWImageBuffer>& source, const PixelFormat& format,
                                    const ParameterMap& before, const RenderTestOptions& beforeOptions,
                                    const ParameterMap& after, const RenderTestOptions& afterOptions)
{
    const boost::shared_ptr<Filter> filter = makeFilter();
    // Must run before the second render on the same filter; its only purpose is to leave behind
    // whatever the filter keeps.
    const RenderTestResult first = RenderForTest(filter, source, format, before, beforeOptions);
    const RenderTestResult second = RenderForTest(filter, source, format, after, afterOptions);
    const RenderTestResult fresh = RenderForTest(makeFilter(), source, format, after, afterOptions);
    ASSERT_EQ(first.result.Code(), KWResult::Done);
    ASSERT_EQ(second.result.Code(), KWResult::Done);
    ASSERT_EQ(fresh.result.Code(), KWResult::Done);
    const ImageComparison d = CompareImages(*fresh.output, *second.output);
    EXPECT_TRUE(d.Identical()) << d.Describe();
    // The two settings must give different pictures. If they matched, a filter that simply
    // repeated its earlier result would pass the check above.
    EXPECT_FALSE(CompareImages(*first.output, *second.output).Identical()) << "the setting moved";
}

// One filter object serves all four renders, so unlike the checks that take a factory this one
// also lets state pass between them.
void ExpectScaledRenderInvariance(const boost::shared_ptr<Filter>& filter, const ParameterMap& map, double scale,
                                  int chunkEdge)
{
    const PixelFormat format(ColorModelRGB, 3, true);
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        SCOPED_TRACE(bytes * 8);
        const auto source = MakeTestImage(150, 110, bytes, format, 7);
        RenderTestOptions o;
        o.scale = scale;
        o.mask = MakeEllipseMask(source->bounds, bytes);
        // Two masks of the same shape are needed, one over the full-size bounds and one over the
        // scaled bounds, because a sample position in one does not match the other.
        const Rect scaled = source->bounds.Scaled(scale);
        o.scaledMask = MakeEllipseMask(scaled, bytes);
        // The reference uses one thread and leaves the chunk edge at its default; the second
        // render changes both on the same options object, so this order matters.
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

// Uses the layer's transparency as the shape, with no mask set. The generated image is handed back
// through `source`, replacing what the pointer held, so the caller can compare it with the
// returned uncut render.
RenderTestResult ExpectLayerShapeRenderInvariance(const std::function<boost::shared_ptr<Filter>()>& makeFilter,
                                                  const ParameterMap& map, int32_t bytes, int32_t width, int32_t height,
                                                  int chunkEdge, boost::shared_ptr<KWImageBuffer>& source)
{
    const PixelFormat format(ColorModelRGB, 3, true);
    source = MakeTestImage(width, height, bytes, format, 5);
    RenderTestOptions o;
    o.layerTransparencyIsMask = true;
    const RenderTestResult whole = RenderForTest(makeFilter(), source, format, map, o);
    o.threads = 4;
    o.chunkEdge = chunkEdge;
    const RenderTestResult cut = RenderForTest(makeFilter(), source, format, map, o);
    EXPECT_EQ(whole.result.Code(), 0);
    EXPECT_EQ(cut.result.Code(), 0);
    // The EXPECTs above do not stop a failed render, so both outputs are tested before they are
    // dereferenced. The caller gets the first result even then and has to check it.
    if (whole.output && cut.output) {
        const ImageComparison c = CompareImages(*whole.output, *cut.output);
        EXPECT_TRUE(c.Identical()) << c.Describe();
    }
    return whole;
}

ParameterMap WithValues(ParameterMap map, const std::vector<std::pair<int32_t, QVariant>>& values)
{
    for (const auto& v : values)
        map.insert(v.first, v.second);
    return map;
}

// Compares the expected cases with the table, with the registry's answers by code, and with the
// codes the owner holds. Cases must be listed in the table's order, as they are matched by index.
void ExpectDeclarationTable(const ParameterTable& table, int32_t owner, const std::vector<DeclarationCase>& cases)
{
    // An ASSERT, because the loop below indexes the table by the number of cases.
    ASSERT_EQ(table.size(), cases.size());
    const QList<int32_t> owned = ParameterKeysOf(owner);
    // Equal counts together with the contains() check below show that the owner has no codes
    // beyond the expected ones, provided the cases do not repeat a code.
    EXPECT_EQ(static_cast<size_t>(owned.size()), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const DeclarationCase& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(table[i].code, c.code);
        EXPECT_EQ(ParameterType(c.code), c.type);
        EXPECT_EQ(ParameterDefault(c.code), c.value);
        // QVariant's equality converts between numeric types, so an int 0 equals a double 0.0.
        // Comparing the type as well catches a default declared in the wrong one.
        EXPECT_EQ(ParameterDefault(c.code).userType(), c.value.userType());
        EXPECT_EQ(ParameterDisplayName(c.code), QString::fromLatin1(c.name));
        EXPECT_TRUE(owned.contains(c.code));
        EXPECT_TRUE(IsSavedParameter(c.code, owner));
    }
}

// A fixed list that ignores the row's type and limits, unlike ExtremeValuesFor.
// ExtremeValueSettings names values by position, with "#6" the NaN, so an entry added in the
// middle renumbers those after it.
std::vector<QVariant> ExtremeParameterValues()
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

// Again changes one row at a time and adds a setting without its key, but takes the values from
// the caller. Three rows and 16 values give 3 * 17 = 51 settings.
std::vector<NamedSetting> ExtremeValueSettings(const ParameterTable& table, const ParameterMap& defaults,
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

// Requires only that the render ends with Done; the pixels are not looked at, since hostile values
// have no expected picture.
void ExpectSettingsRenderDone(const std::function<boost::shared_ptr<Filter>()>& makeFilter,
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
            // The ellipse lies in the selection and not in the whole image, so the two limits
            // agree on the area to render.
            options.mask = MakeEllipseMask(options.selection, depth, 3.0);
            const RenderTestResult r =
                RenderForTest(makeFilter(), MakeTestImage(width, height, depth, format), format, c.map, options);
            EXPECT_EQ(r.result.Code(), KWResult::Done);
        }
    }
}

// One filter object renders the whole series, so a bad value that upset its state could also show
// in later renders. The number of renders is rows times 16 values times variants times 2 depths,
// 640 for ten rows and two variants, which is why the image is small.
void ExpectExtremeValuesFinish(const boost::shared_ptr<Filter>& filter, const ParameterMap& defaults,
                               const ParameterTable& table, const std::vector<Setting>& variants)
{
    const PixelFormat format(ColorModelRGB, 3, true);
    for (const EffectParameterDeclaration& row : table) {
        for (const QVariant& value : ExtremeParameterValues()) {
            for (const Setting& variant : variants) {
                ParameterMap map = WithValues(defaults, variant);
                // Set after the variant's own values, so the extreme one wins when both name the
                // same code.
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
    // An empty map lacks every key at once, which the loops above do not try; the filter must
    // still finish.
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        const auto source = MakeTestImage(40, 30, bytes, format, 3);
        EXPECT_EQ(RenderForTest(filter, source, format, ParameterMap()).result.Code(), 0);
    }
}

// Checks each preset file in the effect's folder for its identity, its name, its keys and their
// types, and then renders it at both depths. The table must list the effect's full set of rows, as
// other keys count as unexpected unless they are among the common ones below.
void ExpectFactoryPresets(const boost::shared_ptr<Filter>& filter, int32_t effectCode, const ParameterTable& table,
                          const QString& presetRoot, int minimum)
{
    EnsureRenderTestApplication();
    DeclareEffectCommonParameters(effectCode);
    const QDir folder(presetRoot + QStringLiteral("/Didora/") + filter->InternalName());
    const QFileInfoList files = folder.entryInfoList(QStringList{QStringLiteral("*.f1s")}, QDir::Files, QDir::Name);
    // A missing folder gives an empty list, which would skip the loop; a minimum of at least 1
    // reports it here.
    ASSERT_GE(files.size(), minimum) << folder.path().toStdString();

    std::set<int32_t> allowed{kFilterModeCode,        kScalingModeCode,        kSettingNameCode,
                              kSettingCategoryCode,   kSettingDescriptionCode, kSettingNamesCode,
                              kSettingCategoriesCode, kSettingDescriptionsCode};
    for (const EffectParameterDeclaration& row : table)
        allowed.insert(row.code);

    bool sawDefault = false;
    for (const QFileInfo& file : files) {
        SCOPED_TRACE(file.fileName().toStdString());
        ParameterMap map = NewParameterMap();
        ASSERT_TRUE(ReadPresetFile(file.filePath(), map));
        EXPECT_EQ(ParameterValueAsInt(map, kFilterModeCode), effectCode);
        // The file name must follow from the category and name stored inside, so renaming a preset
        // means changing both together.
        EXPECT_EQ(PresetFileName(ParameterValueAsString(map, kSettingCategoryCode),
                                 ParameterValueAsString(map, kSettingNameCode)),
                  file.fileName());
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            EXPECT_TRUE(allowed.count(it.key())) << "unexpected key " << it.key();
        for (const EffectParameterDeclaration& row : table) {
            // Needed before the reads below: value() gives an invalid QVariant for a missing key,
            // which would look like a type mismatch.
            ASSERT_TRUE(map.contains(row.code)) << row.displayName;
            EXPECT_EQ(map.value(row.code).userType(), row.defaultValue.userType()) << row.displayName;
        }
        if (ParameterValueAsString(map, kSettingNameCode) == QStringLiteral("Factory Default")) {
            sawDefault = true;
            // The default preset belongs to no category and must repeat the table's defaults
            // exactly, so a changed default requires a change to this file too.
            EXPECT_TRUE(ParameterValueAsString(map, kSettingCategoryCode).isEmpty());
            for (const EffectParameterDeclaration& row : table)
                EXPECT_EQ(map.value(row.code), row.defaultValue) << row.displayName;
        }
        const PixelFormat format(ColorModelRGB, 3, true);
        for (int32_t bytes = 1; bytes <= 2; ++bytes)
            EXPECT_EQ(RenderForTest(filter, MakeTestImage(48, 36, bytes, format, 1), format, map).result.Code(), 0);
    }
    EXPECT_TRUE(sawDefault);
}

// Like the masked check, but with a size chosen by the caller, so that an image can span many
// chunks, and with the reference on one thread.
void ExpectLargeChunkInvariance(const std::function<boost::shared_ptr<Filter>()>& makeFilter, const ParameterMap& map,
                                int32_t size, int chunkEdge, const PixelFormat& format, const Rect& selection,
                                int64_t minimumChanged)
{
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        SCOPED_TRACE(bytes * 8);
        const auto source = MakeTestImage(size, size, bytes, format, 11);
        RenderTestOptions o;
        o.selection = selection;
        // An empty selection stands for no mask, as an ellipse needs an area to lie in.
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
        // Strictly more than the minimum, so even 0 demands one changed sample and rules out a
        // filter that did nothing.
        EXPECT_GT(CompareImages(*source, *whole.output).differingSamples, minimumChanged);
    }
}

QString LegacySettingXml(const std::vector<std::pair<int32_t, QString>>& params)
{
    QString xml = QStringLiteral("<setting kwxml_version=\"1\"><parameters>");
    // Codes are written unsigned, so a negative one such as -1 appears as 4294967295. The value
    // goes in as it stands, so a caller must escape markup characters; a percent sign in it is
    // harmless because it is substituted last.
    for (const auto& p : params)
        xml += QStringLiteral("<param keyid=\"%1\">%2</param>").arg(static_cast<uint32_t>(p.first)).arg(p.second);
    xml += QStringLiteral("</parameters></setting>");
    return xml;
}

// Builds a one-channel mask from rectangles with a coverage from 0 to 1 each. Points outside the
// rectangles are 0, and where rectangles overlap the later one wins instead of adding up.
boost::shared_ptr<KWImageBuffer> RectangleMask(const Rect& bounds, int32_t bytesPerSample,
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
                // Copies the two bytes in the machine's own order, without assuming that the byte
                // address may be used as a uint16_t pointer.
                std::memcpy(s, &w, 2);
            }
        }
    }
    return mask;
}

// `within` must lie inside both buffers, and b needs at least as many channels as a, because
// positions and channels are taken from `within` and a alone.
int64_t CountChangedPixels(const KWImageBuffer& a, const KWImageBuffer& b, const Rect& within)
{
    int64_t n = 0;
    for (int32_t y = within.top; y < within.bottom; ++y)
        for (int32_t x = within.left; x < within.right; ++x)
            for (int32_t c = 0; c < a.channels; ++c)
                if (BufferSample(a, x, y, c) != BufferSample(b, x, y, c)) {
                    ++n;
                    // Leaves the channel loop at the first difference, so a pixel counts once even
                    // if all its channels changed.
                    break;
                }
    return n;
}

// Measures how visible the joins would be if the image were laid side by side with itself. The
// step from the last column to the first, and likewise for rows, can be set against the steps
// between neighbours inside; a seamless tile has joins no larger than those.
TileJoins MeasureTileJoins(const KWImageBuffer& b, int32_t colourChannels)
{
    const Rect& r = b.bounds;
    TileJoins joins;
    // An image less than 2 wide or high has no inner neighbours in that direction, so the result
    // keeps its initial values.
    if (r.Width() < 2 || r.Height() < 2 || colourChannels < 1)
        return joins;
    const int32_t channels = std::min(colourChannels, b.channels);
    // Mean |difference| between column i and j (or, transposed, row i and j).
    auto pairMean = [&](bool transposed, int32_t i, int32_t j) {
        const int32_t length = transposed ? r.Width() : r.Height();
        const int32_t start = transposed ? r.left : r.top;
        double sum = 0.0;
        for (int32_t k = start; k < start + length; ++k)
            for (int32_t c = 0; c < channels; ++c)
                sum += transposed ? std::llabs(BufferSample(b, k, i, c) - BufferSample(b, k, j, c))
                                  : std::llabs(BufferSample(b, i, k, c) - BufferSample(b, j, k, c));
        // Dividing by the samples compared makes rows and columns of different lengths comparable:
        // a sum of 24 over 4 pixels of 3 channels is 2.
        return sum / (static_cast<double>(length) * channels);
    };
    auto columns = [&](int32_t i, int32_t j) { return pairMean(false, i, j); };
    auto rows = [&](int32_t i, int32_t j) { return pairMean(true, i, j); };
    joins.columnJoin = columns(r.right - 1, r.left);
    joins.rowJoin = rows(r.bottom - 1, r.top);
    double total = 0.0;
    int64_t pairs = 0;
    // `pairs` runs on through both loops and ends at (width - 1) + (height - 1), so a 4 by 3 image
    // has 3 + 2 = 5 and the division below cannot be by zero.
    for (int32_t x = r.left; x + 1 < r.right; ++x, ++pairs) {
        const double d = columns(x, x + 1);
        joins.largestInside = std::max(joins.largestInside, d);
        total += d;
    }
    for (int32_t y = r.top; y + 1 < r.bottom; ++y, ++pairs) {
        const double d = rows(y, y + 1);
        joins.largestInside = std::max(joins.largestInside, d);
        total += d;
    }
    // Each neighbouring pair weighs the same here, whether it is a column or a longer or shorter
    // row.
    joins.meanInside = total / static_cast<double>(pairs);
    return joins;
}

// Folds the samples in row order, channels innermost, by an exclusive or and a multiplication that
// wraps modulo 2^64. The order and both constants are part of the stored checksums, so changing
// one of them invalidates those. Sample values are used instead of raw bytes, and the image's size
// and position do not enter.
uint64_t SampleChecksum(const KWImageBuffer& b)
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

// Compares preset renders with recorded checksums, so a change of a single sample is enough to
// fail. The image size, the generator's seed 6 and the options from `shape` all belong to the
// recorded values and cannot change without recording them again.
void ExpectPresetChecksums(const boost::shared_ptr<Filter>& filter, int32_t effectCode, const QString& presetRoot,
                           int32_t width, int32_t height, const std::function<RenderTestOptions(int32_t)>& shape,
                           const std::vector<PresetChecksum>& cases)
{
    EnsureRenderTestApplication();
    filter->DeclareParameters();
    DeclareEffectCommonParameters(effectCode);
    const PixelFormat format(ColorModelRGB, 3, true);
    for (const PresetChecksum& c : cases) {
        SCOPED_TRACE(c.file);
        ParameterMap map = NewParameterMap();
        ASSERT_TRUE(ReadPresetFile(presetRoot + QStringLiteral("/Didora/") + filter->InternalName() + QLatin1Char('/') +
                                       QString::fromLatin1(c.file),
                                   map));
        for (int32_t bytes = 1; bytes <= 2; ++bytes) {
            // Called per depth so that a mask can match the sample width; the thread count it
            // chose is replaced by 3.
            RenderTestOptions o = shape(bytes);
            o.threads = 3;
            const RenderTestResult r =
                RenderForTest(filter, MakeTestImage(width, height, bytes, format, 6), format, map, o);
            ASSERT_EQ(r.result.Code(), 0);
            EXPECT_EQ(SampleChecksum(*r.output), bytes == 1 ? c.checksum8 : c.checksum16) << (bytes * 8) << "-bit";
        }
    }
}

namespace {

QString OutputOnNewLayerKey()
{
    return QString(PreferenceKeys::FilterDialogGroup) + QLatin1Char('/') + QString(PreferenceKeys::OutputOnNewLayer);
}

QSettings PreferenceStore()
{
    // QSettings cannot be copied, so this return relies on the C++17 rule that builds the object
    // directly in the caller.
    return QSettings(ProductIdentity::MakerName(), ProductIdentity::ProductFolderName());
}

} // namespace

ScopedOutputOnNewLayer::ScopedOutputOnNewLayer(int32_t value)
{
    // The temporary store lives until the end of the statement, and its destructor writes the
    // change out, so a store opened later sees the value.
    PreferenceStore().setValue(OutputOnNewLayerKey(), value);
}

ScopedOutputOnNewLayer::~ScopedOutputOnNewLayer()
{
    // The key is absent afterwards, as no earlier value is kept. Guards should therefore not be
    // nested: the inner one's end would also clear the outer one's value.
    PreferenceStore().remove(OutputOnNewLayerKey());
}

} // namespace effecttest
} // namespace didora
