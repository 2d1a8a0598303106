#include "effects/framework/parameters/ParameterMap.h"

#include "effects/framework/parameters/FrameworkCodes.h"
#include "effects/framework/parameters/ValueText.h"
#include "image/core/FourCC.h"

#include <QLocale>

#include <cmath>

namespace didora {

ParameterMap NewParameterMap()
{
    ParameterMap map;
    map.insert(kSettingNamesCode, QVariantMap());
    map.insert(kSettingCategoriesCode, QVariantMap());
    map.insert(kSettingDescriptionsCode, QVariantMap());
    return map;
}

QVariant ParameterValue(const ParameterMap& map, int32_t code)
{
    return map.value(code);
}

void SetParameterValue(ParameterMap& map, int32_t code, const QVariant& value)
{
    map.insert(code, value);
}

void CopyLegacyValue(ParameterMap& map, int32_t from, int32_t to)
{
    map[to];
    const QVariant value = map[from];
    map[to] = value;
}

int32_t VariantToInt(const QVariant& value)
{
    const int type = value.userType();
    if (type == QMetaType::Int)
        return value.toInt();
    if (type == QMetaType::Double || type == QMetaType::Float) {
        // The variant rounds reals half away from zero, but it casts without
        // a range check; keep its rounding and make NaN and huge values defined.
        return ClampToInt32(std::round(value.toDouble()));
    }
    bool ok = false;
    const int v = value.toInt(&ok);
    return ok ? v : 0;
}

int32_t ParameterValueAsInt(const ParameterMap& map, int32_t code)
{
    return VariantToInt(map.value(code));
}

// The rule for values that are not stored as booleans: a text converts only
// when it reads (spaces around it ignored) as "true" or "false" in any case,
// or as a number in the C locale (not 0 is true); every other text ("maybe",
// "yes", "on", empty, "nan") does not convert and gives false, as an absent
// value does. Numbers are true when not 0 (NaN is false); other values
// convert the variant's way, else false.
bool ParameterValueAsBool(const ParameterMap& map, int32_t code)
{
    const QVariant v = map.value(code);
    if (v.userType() == QMetaType::Bool)
        return v.toBool();
    if (v.userType() == QMetaType::QString) {
        const QString text = v.toString().trimmed();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        bool ok = false;
        const double number = QLocale::c().toDouble(text, &ok);
        return ok && !std::isnan(number) && number != 0.0;
    }
    if (v.userType() == QMetaType::Double || v.userType() == QMetaType::Float) {
        const double number = v.toDouble();
        return !std::isnan(number) && number != 0.0;
    }
    if (!v.canConvert<bool>())
        return false;
    return v.toBool();
}

QString VariantToString(const QVariant& value)
{
    if (value.userType() == QMetaType::QString)
        return value.toString();
    if (!value.canConvert<QString>())
        return QString();
    return value.toString();
}

QString ParameterValueAsString(const ParameterMap& map, int32_t code)
{
    return VariantToString(map.value(code));
}

double ParameterValueAsDouble(const ParameterMap& map, int32_t code)
{
    const QVariant v = map.value(code);
    bool ok = true;
    const double d = v.userType() == QMetaType::Double ? v.toDouble() : v.toDouble(&ok);
    if (!ok || std::isnan(d))
        return 0.0;
    return d;
}

} // namespace didora
