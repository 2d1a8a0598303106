/*
 * Widens QDoubleValidator's verdict through the shared typed-number rule and fixes the locale it
 * reads numbers in.
 */
#include "ui/controls/DoubleMaxValidator.h"

#include "ui/controls/TypedNumberRule.h"

namespace didora {

DoubleMaxValidator::DoubleMaxValidator(double bottom, double top, int decimals, QObject* parent)
    : QDoubleValidator(bottom, top, decimals, parent)
{
    QLocale c = QLocale::c();
    // Group separators are refused explicitly, so "1,000" is not read as a thousand.
    c.setNumberOptions(QLocale::RejectGroupSeparator | QLocale::OmitGroupSeparator);
    setLocale(c);
}

DoubleMaxValidator::~DoubleMaxValidator() = default;

QValidator::State DoubleMaxValidator::validate(QString& input, int& pos) const
{
    return LetNumbersBeyondTheRangeThrough(QDoubleValidator::validate(input, pos), input, decimals());
}

} // namespace didora
