#pragma once
// One declaration row per effect parameter, and the readers that keep stored
// values to what the row allows.
//
// A row holds everything the program knows about one parameter: its code,
// value type, default and English display name (what the registry records),
// the range its panel's slider offers (for a size value one slider per
// scaling mode, in percent and in pixels) with the slider's exponent, step
// and starting value, the unit, the enumerated values of a choice, and the
// hard range readers clamp stored values to. An effect lists its rows once,
// in registration order (its declaration table); the registry, the defaults,
// the settings readers, the catalogue-wide tests and the panels all read that
// table, so nothing about a parameter is written twice.
//
// Hard and panel ranges are separate on purpose. Values that act as sizes,
// counts, divisors or loop bounds are clamped to a hard range (usually the
// panel's, `Clamped()`); other values are passed on as stored and have no
// hard range. A hard range that differs from the panel's says so in its row.
//
// Rows are written with the makers below and the chained modifiers:
//
//   SizeParameter(kBrickHeight, "Brick Height", 50.0).Percent(3, 100).Pixels(4, 600, 0.8, 100).Clamped(),
//   IntParameter(kMortarDepth, "Mortar Depth", 20).Slider(1, 100).Clamped(0, 100),
//   ChoiceParameter(kPattern, "Brick Pattern", kPatternRunning, {kPatternRunning, kPatternStack}),
//
// Threads: tables are built once (function-local statics) and read-only
// afterwards; the readers are pure and safe on any thread.

#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/KWColor.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <vector>

namespace didora {

/// A closed interval of numbers; unbounded ends are infinite.
struct ValueRange {
    double low = -std::numeric_limits<double>::infinity();
    double high = std::numeric_limits<double>::infinity();

    constexpr ValueRange() = default;
    constexpr ValueRange(double lowEnd, double highEnd) : low(lowEnd), high(highEnd) {}

    /// True when either end is finite.
    bool IsBounded() const;
    /// True for low <= v <= high (never for NaN).
    bool Contains(double v) const;
    /// v kept within the range; NaN gives the low end (0 when that is
    /// infinite). Infinite values go to the nearer end.
    double Clamp(double v) const;
    /// The integer v kept within ceil(low)..floor(high) (each end within the
    /// 32-bit range).
    int32_t ClampInt(int32_t v) const;
};

/// What a panel's slider offers for one parameter, or for one scaling mode
/// of a size value: the range, the exponent of the slider's curve (0 is
/// linear), the slider's own starting value and its step, in the order the
/// panels list them.
struct SliderSpec {
    ValueRange range;
    double exponent = 0.0;
    double initial = 0.0;
    double step = 1.0;
    /// False for a parameter without a slider (colours, texts, check boxes).
    bool present = false;
};

/// The unit of a number, as a panel labels it.
enum class ParameterUnit : int32_t {
    None,    ///< a plain number, a flag, a colour or a text
    Percent, ///< percent of a maximum effect
    Degrees, ///< an angle
    Size,    ///< a size value: pixels ('FSfx') or percent of the image ('FSad')
    Choice,  ///< one of the enumerated codes of `choices`
    Seed,    ///< a random seed
};

/// One row of an effect's declaration table.
struct EffectParameterDeclaration {
    int32_t code = 0;
    int32_t typeId = 0; ///< a ParameterTypeId
    QVariant defaultValue;
    const char* displayName = "";
    ParameterUnit unit = ParameterUnit::None;
    /// The panel's slider; of a size value its percent ('FSad') form.
    SliderSpec panel;
    /// Of a size value: the pixel ('FSfx') form of the slider.
    SliderSpec panelPixels;
    /// What readers keep a stored number to; of a size value its percent form.
    ValueRange hard;
    /// Of a size value: the hard range of its pixel form.
    ValueRange hardPixels;
    /// Of a choice: the codes its list offers, in the panel's order.
    std::vector<int32_t> choices;
    /// Of a lighting text: the lowest inclination in degrees its control
    /// offers (the highest is 90).
    double minimumInclination = 0.0;

    bool IsSize() const { return unit == ParameterUnit::Size; }
    /// The slider of a scaling mode: of a size value `panelPixels` for
    /// 'FSfx' and `panel` otherwise; of any other value `panel`.
    const SliderSpec& PanelFor(int32_t scalingMode) const;
    /// The hard range for a scaling mode, chosen as PanelFor chooses.
    const ValueRange& HardFor(int32_t scalingMode) const;

    // Modifiers for writing rows; each returns the changed copy.
    /// The slider of a plain number: low..high, curve exponent, starting value, step.
    EffectParameterDeclaration Slider(double low, double high, double exponent = 0.0, double initial = 0.0,
                                      double step = 1.0) const;
    /// The percent ('FSad') slider of a size value.
    EffectParameterDeclaration Percent(double low, double high, double exponent = 0.0, double initial = 0.0,
                                       double step = 1.0) const;
    /// The pixel ('FSfx') slider of a size value.
    EffectParameterDeclaration Pixels(double low, double high, double exponent = 0.0, double initial = 0.0,
                                      double step = 1.0) const;
    /// The hard range is the panel's (both forms of a size value).
    EffectParameterDeclaration Clamped() const;
    /// The hard range of a plain number.
    EffectParameterDeclaration Clamped(double low, double high) const;
    /// The hard ranges of a size value, percent and pixels.
    EffectParameterDeclaration ClampedSize(ValueRange percent, ValueRange pixels) const;
    EffectParameterDeclaration InUnit(ParameterUnit newUnit) const;
    /// The lowest inclination the control of a lighting text offers.
    EffectParameterDeclaration MinimumInclination(double degrees) const;
};

/// An effect's rows in registration order.
using ParameterTable = std::vector<EffectParameterDeclaration>;

// Makers of rows, one per kind of value.
/// A 32-bit integer.
EffectParameterDeclaration IntParameter(int32_t code, const char* name, int32_t defaultValue);
/// A double.
EffectParameterDeclaration DoubleParameter(int32_t code, const char* name, double defaultValue);
/// A boolean (a check box).
EffectParameterDeclaration BoolParameter(int32_t code, const char* name, bool defaultValue);
/// An angle in whole degrees (a dial).
EffectParameterDeclaration AngleParameter(int32_t code, const char* name, int32_t defaultValue);
/// One of the enumerated codes `choices` (a list or radio buttons), stored as an int.
EffectParameterDeclaration ChoiceParameter(int32_t code, const char* name, int32_t defaultValue,
                                           std::initializer_list<int32_t> choices);
/// A colour, stored as the KWColor text.
EffectParameterDeclaration ColorParameter(int32_t code, const char* name, const KWColor& defaultValue);
/// A size value stored as its text; the default in percent ('FSad').
EffectParameterDeclaration SizeParameter(int32_t code, const char* name, double defaultPercent);
/// Any other text (lighting, profiles, gradients, offsets).
EffectParameterDeclaration TextParameter(int32_t code, const char* name, const QString& defaultValue);
/// A random seed: an int, 1..9999 on the panel, used as stored (seed
/// arithmetic wraps).
EffectParameterDeclaration SeedParameter(int32_t code, const char* name = "Random Seed", int32_t defaultValue = 1);

/// The row of `code`, or null when the table has none.
const EffectParameterDeclaration* FindDeclaration(const ParameterTable& table, int32_t code);

/// Registers every row in its order through RegisterParameter, owned by
/// `effectCode` and saved. UI thread (see ParameterRegistry.h).
void RegisterParameterTable(const ParameterTable& table, int32_t effectCode);

/// The one size clamp: the size value stored under `row`'s code
/// (ParseMultiModeValue of its text, so the number is finite and the mode
/// 'FSad' or 'FSfx'), its number kept to the row's hard range for that mode.
MultiModeValue ClampedSizeValue(const ParameterMap& parameters, const EffectParameterDeclaration& row);

/// Reads the values of one parameter map through one declaration table:
/// each reader takes the map's value with the typed getter of ParameterMap.h
/// (absent or unconvertible values give 0, false or empty text) and keeps
/// numbers to the row's hard range. Asking for a code the table does not
/// declare throws std::out_of_range (a programming error, which a render
/// turns into -1).
class ParameterReader {
public:
    /// Both are borrowed and must outlive the reader.
    ParameterReader(const ParameterMap& parameters, const ParameterTable& table);

    int32_t Int(int32_t code) const;
    double Double(int32_t code) const;
    bool Bool(int32_t code) const;
    QString Text(int32_t code) const;
    /// KWColor::FromString of the text: an empty or unreadable text keeps
    /// the KWColor default (RGB 192, 192, 192).
    KWColor Color(int32_t code) const;
    /// ClampedSizeValue.
    MultiModeValue Size(int32_t code) const;

    const EffectParameterDeclaration& Row(int32_t code) const;

private:
    const ParameterMap& m_parameters;
    const ParameterTable& m_table;
};

} // namespace didora
