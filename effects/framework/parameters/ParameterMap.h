#pragma once
// A setting of an effect: parameter codes (four-character codes taken as
// signed 32-bit integers) to values, ascending by code. Maps are values with
// shared copy-on-write storage; a map handed to another thread is a copy.
//
// Parameter maps come from preset files, the settings store and the plug-in:
// they are outside input. The readers below never fail; an absent code or a
// value that does not convert gives the kind's empty value.

#include <QMap>
#include <QString>
#include <QVariant>

#include <cstdint>

namespace didora {

using ParameterMap = QMap<int, QVariant>;

/// A map holding exactly 'SEls', 'SElc' and 'SEld', each an empty language map
/// (language tag to text). Every map that stands for a setting starts here.
ParameterMap NewParameterMap();

/// Copy of the value under `code`; an invalid variant when absent.
QVariant ParameterValue(const ParameterMap& map, int32_t code);

/// Stores `value` under `code`, adding or replacing the entry.
void SetParameterValue(ParameterMap& map, int32_t code, const QVariant& value);

/// The step of a translation of the previous version's keys: `to` takes the
/// value under `from`, both reached with map-index semantics, `to` first (an
/// absent key is added with an empty value, which is then copied). Nothing
/// is removed or converted.
void CopyLegacyValue(ParameterMap& map, int32_t from, int32_t to);

/// Stored integer unchanged, else the variant's conversion to integer, else 0.
/// Reals are rounded as the variant conversion rounds them; NaN gives 0 and
/// reals beyond the 32-bit range are clamped to it.
int32_t ParameterValueAsInt(const ParameterMap& map, int32_t code);

/// True only for a stored true, a text "true" (any case, spaces ignored), or a number or C-locale number text not 0.
bool ParameterValueAsBool(const ParameterMap& map, int32_t code);

/// Stored text unchanged, else the variant's conversion to text, else empty.
/// Numbers convert without regard to the user's locale.
QString ParameterValueAsString(const ParameterMap& map, int32_t code);

/// Stored double unchanged, else the variant's conversion to double, else 0.
/// NaN (stored or converted) gives 0 so that no caller sees it.
double ParameterValueAsDouble(const ParameterMap& map, int32_t code);

/// The text of a variant by the same conversion as ParameterValueAsString.
QString VariantToString(const QVariant& value);

/// The variant's value as a 32-bit integer by the rules of ParameterValueAsInt.
int32_t VariantToInt(const QVariant& value);

} // namespace didora
