#pragma once
// The one rule the numeric edit boxes follow for numbers typed beyond their
// range, whole-number and decimal boxes alike: such a number can be typed
// (the minus sign included where the range holds no negative numbers) and the
// box shows the nearer end of its range when it commits. What does not look
// like a number is still refused as it is typed: other characters, more
// decimals than the box keeps, an exponent, a text longer than
// kLongestTypedNumber characters.

#include <QString>
#include <QValidator>

namespace didora {

/// Characters a number typed beyond the range may have, sign and point
/// included: enough to go past the end of any range the boxes are given,
/// few enough to be read exactly in 64 bits.
constexpr int kLongestTypedNumber = 15;

/// `base`, the verdict of Qt's validator for `text`, lifted from Invalid to
/// Intermediate for a plain number: an optional sign, digits and, when
/// `decimals` > 0, a point followed by at most `decimals` digits. Any other
/// verdict is returned as it is.
QValidator::State LetNumbersBeyondTheRangeThrough(QValidator::State base, const QString& text, int decimals);

} // namespace didora
