/*
 * Turns the stored preview preferences into a brush and formats font rules for style sheets. For
 * the checkerboard, a size and two colours read from the settings are painted into a small tile
 * that the brush repeats as its texture. The style sheet function reads no settings.
 */
#include "effects/framework/PreferenceStyles.h"

#include "effects/framework/parameters/ProductIdentity.h"
#include "effects/framework/parameters/SettingsKeys.h"

#include "image/core/KWColor.h"

#include <QColor>
#include <QImage>
#include <QSettings>

#include <algorithm>

namespace didora {

namespace {

// The largest checker square the preferences dialog offers.
constexpr int kLargestCheckerSquare = 30;

// Looks `key` up in whatever group `settings` has open, so the caller must begin the group first.
QColor ColorSetting(const QSettings& settings, const QString& key, const QString& defaultText)
{
    KWColor color;
    color.FromString(settings.value(key, defaultText).toString());
    return color.ToQColor();
}

QImage CheckerTile(int square, const QColor& first, const QColor& second)
{
    if (square <= 0)
        return QImage();
    const int edge = 2 * square;
    QImage tile(edge, edge, QImage::Format_RGB32);
    const QRgb a = first.rgb();
    const QRgb b = second.rgb();
    for (int y = 0; y < edge; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(tile.scanLine(y));
        // Equal comparisons mark the diagonal squares: with square 8, (3, 3) and (10, 10) get `a`,
        // while (10, 3) gets `b`.
        for (int x = 0; x < edge; ++x)
            row[x] = ((x < square) == (y < square)) ? a : b;
    }
    return tile;
}

} // namespace

void MakePreviewBackgroundBrush(QBrush& brush)
{
    QSettings settings(ProductIdentity::MakerName(), ProductIdentity::ProductFolderName());
    settings.beginGroup(PreferenceKeys::FilterDialogGroup);
    // Stored text that is not a number converts to 0 and so selects the checkerboard.
    switch (settings.value(PreferenceKeys::PreviewMatte, 0).toInt()) {
    case 0: {
        // Only the upper end is limited here: 50 becomes 30, while a negative size passes through
        // to CheckerTile.
        const int square =
            std::min(settings.value(PreferenceKeys::PreviewCheckerboardSize, 8).toInt(), kLargestCheckerSquare);
        const QColor first =
            ColorSetting(settings, PreferenceKeys::PreviewCheckerboardColor1, QStringLiteral("RGB: 204 204 204 "));
        const QColor second =
            ColorSetting(settings, PreferenceKeys::PreviewCheckerboardColor2, QStringLiteral("RGB: 255 255 255  "));
        brush = QBrush(CheckerTile(square, first, second));
        break;
    }
    case 1:
        brush = QBrush(QColor(Qt::black));
        break;
    case 2:
        brush = QBrush(QColor(Qt::gray));
        break;
    case 3:
        brush = QBrush(QColor(Qt::white));
        break;
    case 4:
        brush = QBrush(ColorSetting(settings, PreferenceKeys::CustomMatteColor, QStringLiteral("RGB: 0 255 255 ")));
        break;
    default:
        break;
    }
    settings.endGroup();
}

QString MakeFontStyleSheet(const QString& selector, int pixels, const QString& extraDeclarations)
{
    const double points = pixels * 0.75;
    // The three-argument arg() substitutes in one pass, so a "%2" inside the selector stays
    // literal; 13 pixels give "9.75pt".
    return QStringLiteral("%1 { font-size:%2pt; %3}").arg(selector, QString::number(points, 'g', 6), extraDeclarations);
}

} // namespace didora
