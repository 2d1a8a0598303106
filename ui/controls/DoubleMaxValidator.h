#pragma once
// The real-number validator of the slider edit boxes: a number above the top
// cannot be typed at all (Invalid); anything else is judged as
// QDoubleValidator judges it. Numbers are read with "." as decimal point and
// no grouping, whatever the user's locale, as the boxes write them.

#include <QDoubleValidator>

namespace didora {

class DoubleMaxValidator : public QDoubleValidator {
    Q_OBJECT
public:
    DoubleMaxValidator(double bottom, double top, int decimals, QObject* parent = nullptr);
    ~DoubleMaxValidator() override;

    State validate(QString& input, int& pos) const override;
};

} // namespace didora
