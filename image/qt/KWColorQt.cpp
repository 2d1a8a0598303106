// The QColor forms of KWColor (QtGui); the text forms are in KWColorText.cpp.

#include "image/core/KWColor.h"

#include <QColor>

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

} // namespace didora
