#pragma once
// The number fields of the colour dialog and the validator of its hex field.

#include <QSpinBox>
#include <QValidator>

namespace didora {

/// A component field, 0..255 (the hue field sets its own range).
class KWColSpinBox : public QSpinBox {
    Q_OBJECT
public:
    explicit KWColSpinBox(QWidget* parent = nullptr);
    ~KWColSpinBox() override;
};

/// A field that shows a component as a percentage 0..100 of `scale`, the
/// component's full value.
class KWPercentSpinBox : public QSpinBox {
    Q_OBJECT
public:
    KWPercentSpinBox(QWidget* parent, float scale);
    ~KWPercentSpinBox() override;

    /// The percentage shown for component v: floor(v x 100 / scale + 0.5).
    int PercentOf(double v) const;
    /// The component of a percentage p: p x scale / 100, toward zero.
    int ComponentOf(int percent) const;

private:
    float scale;
};

/// The hex field's validator: an empty text is acceptable; any other text is
/// judged by the pattern of one hexadecimal digit. The field's input mask is
/// what limits it to hexadecimal digits.
class HexStringValidator : public QValidator {
    Q_OBJECT
public:
    explicit HexStringValidator(QObject* parent = nullptr);
    ~HexStringValidator() override;

    State validate(QString& text, int& position) const override;
};

} // namespace didora
