#include "ui/controls/TypedNumberRule.h"

namespace didora {

namespace {

bool IsDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

/// An optional sign, digits, and with `decimals` > 0 a point with at most
/// that many digits after it; a lone sign or point counts (it is on its way
/// to a number).
bool LooksLikeAPlainNumber(const QString& text, int decimals)
{
    if (text.size() > kLongestTypedNumber)
        return false;
    int i = 0;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        ++i;
    while (i < text.size() && IsDigit(text[i]))
        ++i;
    if (i < text.size() && text[i] == QLatin1Char('.') && decimals > 0) {
        ++i;
        int fraction = 0;
        while (i < text.size() && IsDigit(text[i])) {
            ++i;
            ++fraction;
        }
        if (fraction > decimals)
            return false;
    }
    return i == text.size();
}

} // namespace

QValidator::State LetNumbersBeyondTheRangeThrough(QValidator::State base, const QString& text, int decimals)
{
    if (base == QValidator::Invalid && LooksLikeAPlainNumber(text, decimals))
        return QValidator::Intermediate;
    return base;
}

} // namespace didora
