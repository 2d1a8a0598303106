#include "ui/controls/DoubleMaxValidator.h"

namespace didora {

DoubleMaxValidator::DoubleMaxValidator(double bottom, double top, int decimals, QObject* parent)
    : QDoubleValidator(bottom, top, decimals, parent)
{
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator | QLocale::OmitGroupSeparator);
    setLocale(c);
}

DoubleMaxValidator::~DoubleMaxValidator() = default;

QValidator::State DoubleMaxValidator::validate(QString& input, int& pos) const
{
    // A text that is no number reads as 0 here and is left to the base.
    if (input.toDouble() > top())
        return Invalid;
    return QDoubleValidator::validate(input, pos);
}

} // namespace didora
