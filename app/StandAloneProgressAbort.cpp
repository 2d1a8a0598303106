/*
 * Lays out one or two progress bars above a centred button and turns cancelling into a flag. The
 * caller pushes fractions in through SetProgress and SetBatchProgress, which Percent turns into
 * whole bar values, and polls IsAborted. A click neither stops work nor closes the dialog, so the
 * caller must act on the flag.
 */
#include "app/StandAloneProgressAbort.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace didora {

namespace {

int Percent(double fraction)
{
    // The finite test comes first, so positive infinity also gives 0, not 100; casting NaN to int
    // would be undefined.
    if (!std::isfinite(fraction) || fraction <= 0.0)
        return 0;
    if (fraction >= 1.0)
        return 100;
    // Truncated, so 100 appears only from 1.0 on: 0.999 gives 99.
    return static_cast<int>(fraction * 100.0);
}

} // namespace

StandAloneProgressAbort::StandAloneProgressAbort(bool multipleImages, QWidget* parent)
    : QDialog(parent, Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setMinimumSize(250, 50);
    auto* layout = new QVBoxLayout(this);
    fileBar = new QProgressBar(this);
    fileBar->setTextVisible(false);
    layout->addWidget(fileBar);
    if (multipleImages) {
        batchBar = new QProgressBar(this);
        batchBar->setTextVisible(false);
        layout->addWidget(batchBar);
    }
    auto* row = new QHBoxLayout;
    auto* cancel = new QPushButton(tr("Cancel"), this);
    row->addStretch();
    row->addWidget(cancel);
    row->addStretch();
    layout->addLayout(row);
    // Return and Enter never cancel: the key that pressed OK in the window
    // may still be down (or pressed again) when this dialog takes the focus.
    cancel->setAutoDefault(false);
    cancel->setDefault(false);
    connect(cancel, &QPushButton::clicked, this, &StandAloneProgressAbort::onCancel);
    connect(this, &QDialog::rejected, this, &StandAloneProgressAbort::onCancel);
}

StandAloneProgressAbort::~StandAloneProgressAbort() = default;

void StandAloneProgressAbort::SetProgress(double fraction)
{
    fileBar->setValue(Percent(fraction));
}

void StandAloneProgressAbort::SetBatchProgress(double fraction)
{
    if (batchBar)
        batchBar->setValue(Percent(fraction));
}

void StandAloneProgressAbort::onCancel()
{
    // Nothing in the class clears the flag again, so one dialog serves one run.
    aborted = true;
}

} // namespace didora
