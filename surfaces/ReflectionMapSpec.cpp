/*
 * Converts the reflection map settings between their fields, the five-part text and the five
 * separate keys of older presets. SetName keeps the name and base name in step, and Of and
 * ReadReflectionMapSpec go through it; FromString assigns the name alone. Unreadable numbers
 * become 0 instead of raising an error.
 */
#include "surfaces/ReflectionMapSpec.h"

#include "effects/framework/parameters/ValueText.h"

#include <QStringList>

namespace didora {

namespace {

// The whole text must be a decimal integer within int's range: "12a" gives 0, not 12.
int32_t IntOrZero(const QString& text)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok ? v : 0;
}

double NumberOrZero(const QString& text)
{
    double d = 0.0;
    return ParseFiniteNumber(text, d) ? d : 0.0;
}

} // namespace

ReflectionMapSpec::ReflectionMapSpec(const QString& text)
{
    if (!text.isEmpty())
        FromString(text);
}

QString ReflectionMapSpec::ToString() const
{
    const QString& sep = ReflectionMapSeparator();
    return QString::number(source) + sep + (factory ? QStringLiteral("1") : QStringLiteral("0")) + sep +
           GeneralNumberText(strength) + sep + GeneralNumberText(blur) + sep + name;
}

void ReflectionMapSpec::FromString(const QString& text)
{
    // Empty parts must be kept, since an empty name is valid: "0*^*0*^*0*^*0*^*" still has five
    // parts. Dropping the last would reset the whole value.
    const QStringList parts = text.split(ReflectionMapSeparator(), Qt::KeepEmptyParts, Qt::CaseSensitive);
    if (parts.size() < 5) {
        *this = ReflectionMapSpec();
        return;
    }
    // Numbers are stored as read, without a range check.
    source = IntOrZero(parts[0]);
    factory = IntOrZero(parts[1]) != 0;
    strength = NumberOrZero(parts[2]);
    blur = NumberOrZero(parts[3]);
    name = parts[4];
}

void ReflectionMapSpec::SetName(const QString& fileName)
{
    name = fileName;
    baseName = BaseNameOf(fileName);
}

QString ReflectionMapSpec::BaseNameOf(const QString& fileName)
{
    // "a.b.jpg" gives "a.b", while ".jpg" stays whole because its dot is at index 0.
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot >= 1 ? fileName.left(dot) : fileName;
}

bool ReflectionMapSpec::SameMap(const ReflectionMapSpec& o) const
{
    // The numbers are compared exactly, so a strength with more digits than the text keeps no
    // longer matches after a round trip through ToString.
    return source == o.source && factory == o.factory && strength == o.strength && blur == o.blur && name == o.name;
}

void ReadReflectionMapSpec(const ParameterMap& map, int32_t enabledKey, int32_t nameKey, int32_t strengthKey,
                           int32_t blurKey, int32_t factoryKey, ReflectionMapSpec& spec)
{
    spec.source = ParameterValueAsInt(map, enabledKey) != 0 ? 1 : 0;
    spec.SetName(ParameterValueAsString(map, nameKey));
    spec.strength = ParameterValueAsDouble(map, strengthKey);
    spec.blur = ParameterValueAsDouble(map, blurKey);
    spec.factory = ParameterValueAsBool(map, factoryKey);
}

ReflectionMapSpec ReflectionMapSpec::Of(int32_t source, bool factory, double strength, double blur, const QString& name)
{
    ReflectionMapSpec spec;
    spec.source = source;
    spec.factory = factory;
    spec.strength = strength;
    spec.blur = blur;
    spec.SetName(name);
    return spec;
}

void SeedLegacyReflectionMapKeys(ParameterMap& map, int32_t enabledKey, int32_t nameKey, int32_t strengthKey,
                                 int32_t blurKey, int32_t factoryKey, bool enabled, bool factory)
{
    SetParameterValue(map, enabledKey, enabled);
    SetParameterValue(map, nameKey, QString());
    SetParameterValue(map, strengthKey, 0);
    SetParameterValue(map, blurKey, 0);
    SetParameterValue(map, factoryKey, factory);
}

} // namespace didora
