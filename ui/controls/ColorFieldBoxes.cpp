/*
 * Converts between colour components and whole percentages and judges hexadecimal text. The two
 * conversions round differently, so a round trip can lower a component.
 */
#include "ui/controls/ColorFieldBoxes.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>

#include <cmath>

namespace didora {

KWColSpinBox::KWColSpinBox(QWidget* parent) : QSpinBox(parent)
{
    setRange(0, 255);
}

KWColSpinBox::~KWColSpinBox() = default;

KWPercentSpinBox::KWPercentSpinBox(QWidget* parent, float scale_) : QSpinBox(parent), scale(scale_)
{
    setRange(0, 100);
}

KWPercentSpinBox::~KWPercentSpinBox() = default;

int KWPercentSpinBox::PercentOf(double v) const
{
    // At scale 255, component 128 gives 50.196 + 0.5, floored to 50. The negated test below also
    // catches NaN, which must not reach the cast to int.
    const double p = std::floor(v * 100.0 / scale + 0.5);
    // Shown in a field of 0..100: anything else is at one of its ends.
    if (!(p >= 0.0))
        return 0;
    return p > 100.0 ? 100 : static_cast<int>(p);
}

int KWPercentSpinBox::ComponentOf(int percent) const
{
    // At scale 255, 50 gives 127.5, cut to 127.
    return static_cast<int>(percent * static_cast<double>(scale) / 100.0);
}

HexStringValidator::HexStringValidator(QObject* parent) : QValidator(parent)
{
}

HexStringValidator::~HexStringValidator() = default;

QValidator::State HexStringValidator::validate(QString& text, int& position) const
{
    if (text.isEmpty())
        return Acceptable;
    QRegularExpressionValidator digit(QRegularExpression(QStringLiteral("[0-9A-Fa-f]")));
    return digit.validate(text, position);
}

} // namespace didora
