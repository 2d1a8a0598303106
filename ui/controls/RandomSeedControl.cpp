/*
 * Edits a random seed by drawing a new one at a button press or by typing it. Typed text is taken
 * over when the field loses focus, which the event filter notices, and goes out only if it is in
 * range and differs from the current setting.
 */
#include "ui/controls/RandomSeedControl.h"

#include "effects/framework/GeneralFilter.h"
#include "effects/framework/parameters/ParameterMap.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>

namespace didora {

RandomSeedControl::RandomSeedControl(int key_) : key(key_)
{
    TimeSeed(generator);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Maximum);
    setToolTip(tr("Controls the random aspect of the filter"));

    button = new QPushButton(tr("Random Seed"));

    seedField = new QLineEdit;
    auto* validator = new QIntValidator(minimum, maximum, seedField);
    validator->setLocale(QLocale::c());
    seedField->setValidator(validator);
    seedField->setMaxLength(4);
    seedField->setFixedWidth(QFontMetrics(seedField->font()).horizontalAdvance(QString::number(999900)));
    seedField->setAlignment(Qt::AlignRight);
    seedField->installEventFilter(this);

    row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(button);
    row->addWidget(seedField);
    row->addStretch();

    connect(button, &QPushButton::clicked, this, &RandomSeedControl::OnButtonPressed);
    // The field looks like plain text until it is hovered over or focused.
    setStyleSheet(QStringLiteral("QLineEdit:!focus:!hover { border: none ; background-color: transparent; }"));
}

RandomSeedControl::~RandomSeedControl() = default;

QVector<int> RandomSeedControl::ParameterKeys() const
{
    return QVector<int>{key};
}

void RandomSeedControl::SetValueWithKey(int in_key, QVariant val)
{
    if (in_key != key)
        return;
    seed = VariantToInt(val);
    // setText also clears the modified flag, so a pushed seed is not mistaken for typing at the
    // next focus loss.
    seedField->setText(QString::number(seed));
}

void RandomSeedControl::OnButtonPressed()
{
    seed = generator.NextIntInRange(minimum, maximum);
    seedField->setText(QString::number(seed));
    emit ValueChanged(key, QVariant(seed));
    emit AddUndoStep();
}

void RandomSeedControl::OnValueChanged()
{
    if (!seedField->isModified())
        return;
    bool parsed = false;
    int v = seedField->text().toInt(&parsed, 10);
    // Unreadable text, such as an empty field, counts as 0 and meets the same range test.
    if (!parsed)
        v = 0;
    if (v < minimum || v > maximum) {
        // Puts back the last accepted seed and emits nothing.
        seedField->setText(QString::number(seed));
        return;
    }
    seedField->setModified(false);
    GeneralFilter* bridge = GeneralFilter::Instance();
    const int current = bridge ? VariantToInt(ParameterValue(bridge->currentParameters, key)) : 0;
    // Compared with the effect's current parameters rather than with seed, so retyping the value
    // already set adds no undo step.
    if (v == current)
        return;
    seed = v;
    emit ValueChanged(key, QVariant(v));
    emit AddUndoStep();
}

bool RandomSeedControl::eventFilter(QObject* obj, QEvent* ev)
{
    if (obj == seedField && ev->type() == QEvent::FocusOut)
        OnValueChanged();
    // The event is only observed; returning false lets the field handle its own focus loss.
    return false;
}

} // namespace didora
