#pragma once
// Number texts and separators shared by the parameter-value texts. Every text
// here is locale-independent: "." as decimal point, no grouping, whatever the
// user's or the C library's locale.

#include <QString>

#include <cstdint>

namespace didora {

/// General format with six significant digits: trailing zeros dropped,
/// exponent form below 1e-4 and from 1e6 with at least two exponent digits
/// (12.5, 50, 0.0001234, 1e-05, 1.23457e+06).
QString GeneralNumberText(double value);

/// The shortest text that reads back to the same double, in general style.
QString ShortestNumberText(double value);

/// Reads a real number in the C locale (leading and trailing white space
/// allowed). Returns false for anything else, including NaN and infinities and
/// numbers beyond the double range, and leaves `out` alone then.
bool ParseFiniteNumber(const QString& text, double& out);

/// A whole-numbered double as a 32-bit integer, clamped to the int32 range;
/// NaN gives 0. Keeps conversions of outside values defined.
int32_t ClampToInt32(double integral);

/// The separator between the fields of a reflection-map value ("*^*"). One
/// program-wide constant for writer and reader.
const QString& ReflectionMapSeparator();

} // namespace didora
