#pragma once
// The random seed of an effect: a "Random Seed" button that draws a new seed
// (1 to 9998) and a four-digit field in which the user can type one (1 to
// 9999). Both report ValueChanged and then AddUndoStep. A typed seed is
// committed when the field loses focus: one outside the range (an empty
// field counts as 0) brings the last seed back and reports nothing; one
// equal to the key's value in the current setting reports nothing either.
// A field the user has not edited since a seed was shown in it commits
// nothing, so a stored seed the field cannot show whole is never replaced by
// what it shows. The control's own generator is seeded from the time, so the
// button gives a different sequence in each run. UI thread only.

#include "image/core/RandomGenerator.h"
#include "ui/controls/ParameterControl.h"

class QHBoxLayout;
class QLineEdit;
class QPushButton;

namespace didora {

class RandomSeedControl : public ParameterControl {
    Q_OBJECT
public:
    explicit RandomSeedControl(int key);
    ~RandomSeedControl() override;

    QVector<int> ParameterKeys() const override;

    int Seed() const { return seed; }
    QPushButton* Button() const { return button; }
    QLineEdit* SeedField() const { return seedField; }

public slots:
    void SetValueWithKey(int in_key, QVariant val) override;
    /// Commits the typed seed (run when the field loses focus).
    virtual void OnValueChanged();
    void OnButtonPressed();

signals:
    void AddUndoStep();

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;

private:
    int key;
    int minimum = 1;
    int maximum = 9999;
    int seed = 1;
    QPushButton* button = nullptr;
    QLineEdit* seedField = nullptr;
    QHBoxLayout* row = nullptr;
    RandomGenerator generator;
};

} // namespace didora
