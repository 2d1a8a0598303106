#pragma once
// The preferences the effect dialog reads from the settings store, each
// brought into the range its control offers. The stored values are outside
// input (the file may be edited or damaged): a value that does not read as a
// number gives the default, a number outside the range the nearest end.
// UI thread; every call opens the settings store.

#include <QSettings>
#include <QString>
#include <QVariant>

namespace didora {

struct PreferenceRange {
    int minimum;
    int maximum;
    int fallback;
};

/// "Favor Speed Factor" (root): 0..100, 50.
constexpr PreferenceRange kSpeedRange{0, 100, 50};
/// "JPEG Compression Level" (root): 0..100, 80.
constexpr PreferenceRange kJpegQualityRange{0, 100, 80};
/// "Preview Checkerboard Size" ("FilterDialog"): 2..30, 8.
constexpr PreferenceRange kCheckerboardSizeRange{2, 30, 8};

/// `value` as an int inside `range`: text or numbers that read as a finite
/// number are rounded and clamped; anything else (absent, empty, "abc",
/// NaN) gives the range's default.
int ClampedPreference(const QVariant& value, const PreferenceRange& range);

/// The background style of the preview ("FilterDialog"/"Preview Matte"):
/// 0 grid, 1 black, 2 gray, 3 white; any other value gives 0 (the grid).
int StoredPreviewMatte(QSettings& settings);

/// "FilterDialog"/"Output On New Layer": 0 off, 1 duplicate the layer, 2
/// the effect's own layer (default 1); any other stored value gives 0.
int StoredOutputOnNewLayer(QSettings& settings);

/// The colour text stored under `key` in the open group when it reads as a
/// colour, else `fallback`.
QString StoredColorText(QSettings& settings, const QString& key, const QString& fallback);

/// `PreviewMatte` of the default settings store, group "FilterDialog".
int PreviewMatteSetting();

} // namespace didora
