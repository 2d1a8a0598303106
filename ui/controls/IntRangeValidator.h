#pragma once
// The whole-number validator of the slider edit boxes: QIntValidator(minimum,
// maximum), which also lets numbers beyond either end be typed (the box shows
// the nearer end when it commits; TypedNumberRule.h). Numbers are read with
// the C locale, as the boxes write them.

#include <QIntValidator>

namespace didora {

class IntRangeValidator : public QIntValidator {
    Q_OBJECT
public:
    IntRangeValidator(int minimum, int maximum, QObject* parent = nullptr);
    ~IntRangeValidator() override;

    State validate(QString& input, int& pos) const override;
};

} // namespace didora
