/*
 * Writes a fill mode and its colours as bar-separated text and reads them back, twoColors deciding
 * in both directions whether the second colour takes part.
 */
#include "effects/framework/parameters/LayerFillValue.h"

#include <QStringList>

namespace didora {

bool IsLayerFillMode(int32_t mode)
{
    return mode == kLayerFillMode0 || mode == kLayerFillMode1 || mode == kLayerFillMode2;
}

LayerFillValue::LayerFillValue(const QString& text, bool twoColorsValue) : twoColors(twoColorsValue)
{
    SetFromString(text);
}

QString LayerFillValue::ToString() const
{
    if (twoColors)
        return QStringLiteral("%1|%2|%3").arg(QString::number(mode), color0.ToString(), color1.ToString());
    return QStringLiteral("%1|%2").arg(QString::number(mode), color0.ToString());
}

void LayerFillValue::SetFromString(const QString& text)
{
    // The reset leaves twoColors alone, because it decides below whether part 2 is read.
    mode = 0;
    color0 = KWColor();
    color1 = KWColor();

    const QStringList parts = text.split(QLatin1Char('|'), Qt::KeepEmptyParts, Qt::CaseSensitive);
    if (parts.size() >= 2) {
        bool ok = false;
        const int parsed = parts.at(0).toInt(&ok, 10);
        mode = ok ? parsed : 0;
        color0.FromString(parts.at(1));
        if (twoColors && parts.size() >= 3)
            color1.FromString(parts.at(2));
    }
    color0.Clamp();
    color1.Clamp();
    // Reached by texts of fewer than two parts as well: the 0 from the reset is none of the three
    // choices, so it is replaced here too.
    if (!IsLayerFillMode(mode))
        mode = kLayerFillMode0;
}

KWColor& LayerFillValue::Color(int index)
{
    // On a one-colour value, writing through Color(1) changes color0.
    return (index != 0 && twoColors) ? color1 : color0;
}

const KWColor& LayerFillValue::Color(int index) const
{
    return (index != 0 && twoColors) ? color1 : color0;
}

} // namespace didora
