#pragma once
// The real-number validator of the slider edit boxes: QDoubleValidator's
// verdict, except that numbers beyond either end of the range can be typed
// (the box shows the nearer end when it commits; TypedNumberRule.h), as in
// the whole-number boxes. Numbers are read with "." as decimal point and no
// grouping, whatever the user's locale, as the boxes write them.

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
