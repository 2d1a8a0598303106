// The Qt forms of KWColor: QColor construction and conversion, and the text
// form on QString (what parameter maps and settings store).

#include "image/core/KWColor.h"

#include <QColor>
#include <QString>

namespace didora {

KWColor::KWColor(const QColor& color)
{
    const QColor rgb = color.toRgb();
    model = ColorModelRGB;
    components[0] = static_cast<int16_t>(rgb.red());
    components[1] = static_cast<int16_t>(rgb.green());
    components[2] = static_cast<int16_t>(rgb.blue());
    components[3] = 0;
}

QColor KWColor::ToQColor() const
{
    unsigned char rgb[3];
    ToRgb8(rgb);
    return QColor(rgb[0], rgb[1], rgb[2], 255);
}

QString KWColor::ToString() const
{
    return QString::fromStdString(ToStdString());
}

void KWColor::FromString(const QString& text)
{
    FromStdString(text.toStdString());
}

} // namespace didora
