#pragma once
// The small progress dialog of a render to disk: a file progress bar, a batch
// progress bar when more than one image is rendered, and a Cancel button.
// Cancel (or Esc, which rejects the dialog) sets the aborted flag, which the
// render driver polls; Return and Enter do not cancel. Without a window the dialog is made but never shown.
//
// Threads: UI thread only; the render driver reads the flag on the UI thread
// while it waits for the workers.

#include "effects/framework/ProgressAbortDelegate.h"

#include <QDialog>

class QProgressBar;

namespace didora {

class StandAloneProgressAbort : public QDialog, public ProgressAbortDelegate {
    Q_OBJECT
public:
    /// Builds the layout: the file bar, the batch bar when `multipleImages`,
    /// then a centred "Cancel" button. Title bar without close or help
    /// buttons, at least 250 by 50 pixels.
    explicit StandAloneProgressAbort(bool multipleImages, QWidget* parent = nullptr);
    ~StandAloneProgressAbort() override;

    bool IsAborted() override { return aborted; }
    /// The file bar shows the fraction times 100, truncated (NaN counts as 0,
    /// the value is kept within 0..100).
    void SetProgress(double fraction) override;
    /// The same on the batch bar; nothing when there is none.
    void SetBatchProgress(double fraction) override;

    QProgressBar* FileBar() const { return fileBar; }
    QProgressBar* BatchBar() const { return batchBar; }

public slots:
    /// Sets the aborted flag.
    void onCancel();

private:
    QProgressBar* batchBar = nullptr;
    QProgressBar* fileBar = nullptr;
    bool aborted = false;
};

} // namespace didora
