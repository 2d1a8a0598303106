// The text form of KWColor on QString (what parameter maps and settings
// store); QtCore only, so that every layer above the image core may use it.

#include "image/core/KWColor.h"

#include <QString>

namespace didora {

QString KWColor::ToString() const
{
    return QString::fromStdString(ToStdString());
}

void KWColor::FromString(const QString& text)
{
    FromStdString(text.toStdString());
}

} // namespace didora
