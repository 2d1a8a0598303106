/*
 * Builds the rows of declaration tables and reads parameter maps through them. A maker fills in a
 * row, chained modifiers each return a changed copy, and RegisterParameterTable hands the finished
 * rows to the registry. ParameterReader finds the row of a code, fetches the stored value with the
 * getters of ParameterMap and keeps numbers to the row's hard range. Sizes take a longer path
 * through ClampedSizeValue, because their text must be parsed before the range for its mode can be
 * chosen.
 */
#include "effects/framework/parameters/ParameterDeclaration.h"

#include "effects/framework/parameters/ParameterRegistry.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace didora {

bool ValueRange::IsBounded() const
{
    return std::isfinite(low) || std::isfinite(high);
}

bool ValueRange::Contains(double v) const
{
    return v >= low && v <= high;
}

double ValueRange::Clamp(double v) const
{
    // NaN compares false with both ends and would fall through to the last return, so it is
    // replaced first.
    if (std::isnan(v))
        return std::isfinite(low) ? low : 0.0;
    if (v < low)
        return low;
    if (v > high)
        return high;
    return v;
}

int32_t ValueRange::ClampInt(int32_t v) const
{
    constexpr double kMin = std::numeric_limits<int32_t>::min();
    constexpr double kMax = std::numeric_limits<int32_t>::max();
    // The ends are rounded inward: 0.5..3.7 becomes 1..3, so 5 gives 3 and 0 gives 1. Limiting
    // them to the 32-bit span keeps the casts below defined when an end is infinite. A NaN end
    // counts as no limit.
    const double lowEnd = std::isnan(low) ? kMin : std::min(std::max(std::ceil(low), kMin), kMax);
    const double highEnd = std::isnan(high) ? kMax : std::max(std::min(std::floor(high), kMax), kMin);
    if (v < lowEnd)
        return static_cast<int32_t>(lowEnd);
    if (v > highEnd)
        return static_cast<int32_t>(highEnd);
    return v;
}

const SliderSpec& EffectParameterDeclaration::PanelFor(int32_t scalingMode) const
{
    // Pixels are chosen only for a size in kScalingModeFixed; an unknown mode falls to the percent
    // form. The result refers into this row and lives only as long as it does.
    return IsSize() && scalingMode == kScalingModeFixed ? panelPixels : panel;
}

const ValueRange& EffectParameterDeclaration::HardFor(int32_t scalingMode) const
{
    // This must stay the same test as in PanelFor, or a size would be limited by the range of the
    // other unit.
    return IsSize() && scalingMode == kScalingModeFixed ? hardPixels : hard;
}

namespace {

SliderSpec MakeSlider(double low, double high, double exponent, double initial, double step)
{
    SliderSpec s;
    s.range = ValueRange(low, high);
    s.exponent = exponent;
    s.initial = initial;
    s.step = step;
    s.present = true;
    return s;
}

EffectParameterDeclaration Row(int32_t code, const char* name, int32_t typeId, const QVariant& value,
                               ParameterUnit unit)
{
    EffectParameterDeclaration row;
    row.code = code;
    row.typeId = typeId;
    row.defaultValue = value;
    // Only the pointer is stored, so the name must outlive the row, as a string literal does.
    row.displayName = name;
    row.unit = unit;
    return row;
}

} // namespace

EffectParameterDeclaration EffectParameterDeclaration::Slider(double low, double high, double exponent, double initial,
                                                              double step) const
{
    // Working on a copy lets a chain start from a maker's temporary, with each step keeping what
    // the earlier ones set.
    EffectParameterDeclaration row = *this;
    row.panel = MakeSlider(low, high, exponent, initial, step);
    return row;
}

EffectParameterDeclaration EffectParameterDeclaration::Percent(double low, double high, double exponent, double initial,
                                                               double step) const
{
    // Percent and Slider fill the same panel member, so when a row calls both, the later one wins.
    return Slider(low, high, exponent, initial, step);
}

EffectParameterDeclaration EffectParameterDeclaration::Pixels(double low, double high, double exponent, double initial,
                                                              double step) const
{
    EffectParameterDeclaration row = *this;
    row.panelPixels = MakeSlider(low, high, exponent, initial, step);
    return row;
}

EffectParameterDeclaration EffectParameterDeclaration::Clamped() const
{
    EffectParameterDeclaration row = *this;
    // The panel ranges are copied as they stand at this moment, so the slider modifiers must come
    // earlier in the chain; a slider set afterwards does not move the hard range. Without a slider
    // the copied ranges are unbounded and the readers do not clamp.
    row.hard = panel.range;
    row.hardPixels = panelPixels.range;
    return row;
}

EffectParameterDeclaration EffectParameterDeclaration::Clamped(double low, double high) const
{
    EffectParameterDeclaration row = *this;
    // hardPixels keeps its value; a size row that needs both limits uses ClampedSize or the form
    // without arguments.
    row.hard = ValueRange(low, high);
    return row;
}

EffectParameterDeclaration EffectParameterDeclaration::ClampedSize(ValueRange percent, ValueRange pixels) const
{
    EffectParameterDeclaration row = *this;
    row.hard = percent;
    row.hardPixels = pixels;
    return row;
}

EffectParameterDeclaration EffectParameterDeclaration::InUnit(ParameterUnit newUnit) const
{
    EffectParameterDeclaration row = *this;
    row.unit = newUnit;
    return row;
}

EffectParameterDeclaration EffectParameterDeclaration::MinimumInclination(double degrees) const
{
    EffectParameterDeclaration row = *this;
    row.minimumInclination = degrees;
    return row;
}

EffectParameterDeclaration IntParameter(int32_t code, const char* name, int32_t defaultValue)
{
    return Row(code, name, kTypeInt, defaultValue, ParameterUnit::None);
}

EffectParameterDeclaration DoubleParameter(int32_t code, const char* name, double defaultValue)
{
    return Row(code, name, kTypeDouble, defaultValue, ParameterUnit::None);
}

EffectParameterDeclaration BoolParameter(int32_t code, const char* name, bool defaultValue)
{
    return Row(code, name, kTypeBool, defaultValue, ParameterUnit::None);
}

EffectParameterDeclaration AngleParameter(int32_t code, const char* name, int32_t defaultValue)
{
    return Row(code, name, kTypeInt, defaultValue, ParameterUnit::Degrees);
}

EffectParameterDeclaration ChoiceParameter(int32_t code, const char* name, int32_t defaultValue,
                                           std::initializer_list<int32_t> choices)
{
    EffectParameterDeclaration row = Row(code, name, kTypeInt, defaultValue, ParameterUnit::Choice);
    // The readers do not consult this list: Int passes on a stored code outside it unless the row
    // also has a hard range.
    row.choices.assign(choices.begin(), choices.end());
    return row;
}

EffectParameterDeclaration ColorParameter(int32_t code, const char* name, const KWColor& defaultValue)
{
    return Row(code, name, kTypeString, defaultValue.ToString(), ParameterUnit::None);
}

EffectParameterDeclaration SizeParameter(int32_t code, const char* name, double defaultPercent)
{
    // The constructor bounds the default to 0..100, so a default of 150 would be written as "100
    // 1179869540".
    return Row(code, name, kTypeString, MultiModeValue(kScalingModeAdaptive, defaultPercent).ToString(),
               ParameterUnit::Size);
}

EffectParameterDeclaration TextParameter(int32_t code, const char* name, const QString& defaultValue)
{
    return Row(code, name, kTypeString, defaultValue, ParameterUnit::None);
}

EffectParameterDeclaration SeedParameter(int32_t code, const char* name, int32_t defaultValue)
{
    return Row(code, name, kTypeInt, defaultValue, ParameterUnit::Seed).Slider(1, 9999);
}

const EffectParameterDeclaration* FindDeclaration(const ParameterTable& table, int32_t code)
{
    // The first match wins if a code is repeated. The pointer leads into the table and is lost
    // when the vector reallocates or is destroyed.
    for (const EffectParameterDeclaration& row : table)
        if (row.code == code)
            return &row;
    return nullptr;
}

void RegisterParameterTable(const ParameterTable& table, int32_t effectCode)
{
    for (const EffectParameterDeclaration& row : table)
        RegisterParameter(row.code, row.typeId, row.defaultValue, QString::fromLatin1(row.displayName), effectCode,
                          true);
}

MultiModeValue ClampedSizeValue(const ParameterMap& parameters, const EffectParameterDeclaration& row)
{
    // The mode read from the text decides the range. With hard ranges 3..100 percent and 4..600
    // pixels, "900 1179870840" gives 600 pixels, while "900 1179869540" gives 100 percent. An
    // absent value reads as empty text, which parses as 50 percent before clamping.
    MultiModeValue v = ParseMultiModeValue(ParameterValueAsString(parameters, row.code));
    const ValueRange& range = row.HardFor(v.mode);
    if (range.IsBounded())
        v.value = range.Clamp(v.value);
    return v;
}

ParameterReader::ParameterReader(const ParameterMap& parameters, const ParameterTable& table)
    : m_parameters(parameters), m_table(table)
{
}

const EffectParameterDeclaration& ParameterReader::Row(int32_t code) const
{
    const EffectParameterDeclaration* row = FindDeclaration(m_table, code);
    // Throwing here lets the readers use the returned row without a null check.
    if (!row)
        throw std::out_of_range("parameter not declared: " + std::to_string(code));
    return *row;
}

int32_t ParameterReader::Int(int32_t code) const
{
    const EffectParameterDeclaration& row = Row(code);
    const int32_t v = ParameterValueAsInt(m_parameters, code);
    // The getter has already rounded and limited the value to 32 bits, so with a hard range of
    // 0..100 a stored real 99.6 reads as 100 and 250.0 also as 100.
    return row.hard.IsBounded() ? row.hard.ClampInt(v) : v;
}

double ParameterReader::Double(int32_t code) const
{
    const EffectParameterDeclaration& row = Row(code);
    const double v = ParameterValueAsDouble(m_parameters, code);
    return row.hard.IsBounded() ? row.hard.Clamp(v) : v;
}

bool ParameterReader::Bool(int32_t code) const
{
    // The returned row is not needed; the call is made because it throws for an undeclared code.
    Row(code);
    return ParameterValueAsBool(m_parameters, code);
}

QString ParameterReader::Text(int32_t code) const
{
    Row(code);
    return ParameterValueAsString(m_parameters, code);
}

KWColor ParameterReader::Color(int32_t code) const
{
    KWColor color;
    color.FromString(Text(code));
    return color;
}

MultiModeValue ParameterReader::Size(int32_t code) const
{
    return ClampedSizeValue(m_parameters, Row(code));
}

} // namespace didora
