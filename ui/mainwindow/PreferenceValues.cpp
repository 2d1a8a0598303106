/*
 * Reads preferences and replaces values that cannot be used. Amounts are moved to the nearest end
 * of their range, while choices are rejected outright, since a neighbouring choice would mean
 * something else. The functions that take a QSettings read relative to its open group, so the
 * caller must open the right one first, as PreviewMatteSetting does.
 */
#include "ui/mainwindow/PreferenceValues.h"

#include "effects/framework/parameters/SettingsKeys.h"

#include <algorithm>
#include <cmath>

namespace didora {

int ClampedPreference(const QVariant& value, const PreferenceRange& range)
{
    if (!value.isValid() || value.isNull())
        return range.fallback;
    bool ok = false;
    const double number =
        value.type() == QVariant::String ? value.toString().trimmed().toDouble(&ok) : value.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return range.fallback;
    // Clamping is done on the double, because casting a value such as 1e20 straight to int is
    // undefined. With kSpeedRange, "49.6" gives 50 and "250" gives 100.
    const double clamped = std::min<double>(range.maximum, std::max<double>(range.minimum, std::round(number)));
    return static_cast<int>(clamped);
}

namespace {

/// A stored choice among `count` values 0..count-1; anything else gives
/// `outside` (absent gives `fallback`).
int StoredChoice(QSettings& settings, const QString& key, int count, int fallback, int outside)
{
    const QVariant value = settings.value(key);
    if (!value.isValid())
        return fallback;
    bool ok = false;
    const double number = value.toString().trimmed().toDouble(&ok);
    // With a count of 4, "3" and "3.0" are accepted, while "2.5", "4" and "-1" give the outside
    // value.
    if (!ok || !std::isfinite(number) || number != std::floor(number) || number < 0 || number >= count)
        return outside;
    return static_cast<int>(number);
}

} // namespace

int StoredPreviewMatte(QSettings& settings)
{
    return StoredChoice(settings, PreferenceKeys::PreviewMatte, 4, 0, 0);
}

int StoredOutputOnNewLayer(QSettings& settings)
{
    // An absent value gives 1, but a stored "3" or "abc" gives 0.
    return StoredChoice(settings, PreferenceKeys::OutputOnNewLayer, 3, 1, 0);
}

QString StoredColorText(QSettings& settings, const QString& key, const QString& fallback)
{
    const QString text = settings.value(key, fallback).toString();
    // A colour text begins with its model's tag; parsing anything else would
    // leave a colour the file never named.
    static const char* const tags[] = {"RGB: ", "HSB: ", "CMYK: ", "Lab: ", "Gray: "};
    // Only the tag is compared, with its case and trailing space: "rgb: " gives the fallback, and
    // what follows a valid tag is not checked here.
    for (const char* tag : tags) {
        if (text.startsWith(QLatin1String(tag)))
            return text;
    }
    return fallback;
}

int PreviewMatteSetting()
{
    QSettings settings;
    settings.beginGroup(PreferenceKeys::FilterDialogGroup);
    return StoredPreviewMatte(settings);
}

} // namespace didora
