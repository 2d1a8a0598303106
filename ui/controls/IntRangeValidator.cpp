/*
 * Takes QIntValidator's verdict and lets LetNumbersBeyondTheRangeThrough make the final one.
 */
#include "ui/controls/IntRangeValidator.h"

#include "ui/controls/TypedNumberRule.h"

namespace didora {

IntRangeValidator::IntRangeValidator(int minimum, int maximum, QObject* parent)
    : QIntValidator(minimum, maximum, parent)
{
    // Keeps the system's locale from changing how typed numbers are read.
    setLocale(QLocale::c());
}

IntRangeValidator::~IntRangeValidator() = default;

QValidator::State IntRangeValidator::validate(QString& input, int& pos) const
{
    return LetNumbersBeyondTheRangeThrough(QIntValidator::validate(input, pos), input, 0);
}

} // namespace didora
