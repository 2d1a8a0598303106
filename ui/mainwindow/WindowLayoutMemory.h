#pragma once
// What the effect dialog remembers of its layout from one run to the next,
// in the settings group the window hands it ("FilterDialog"): its place
// ("geometry") with the screens it was on ("screens"), the batch splitter
// ("mainSplit"), and in the effect's own group the settings pane's tab
// ("last tab") and the preview's split mode ("split mode"). A stored place
// counts only while the screens it was on still hold it; stored numbers out
// of range fall back to the first tab and no split.
// UI thread only.

class QComboBox;
class QMainWindow;
class QSettings;
class QSplitter;
class QString;

namespace didora {

class ControlLayoutWidget;

class WindowLayoutMemory {
public:
    /// The parts of `window` whose layout is remembered; any may be null.
    WindowLayoutMemory(QMainWindow* window, QSplitter* batchSplitter, ControlLayoutWidget* settingsPane,
                       QComboBox* splitModeCombo);

    /// Writes the layout into `settings` (opened at the window's group) and
    /// the effect's group `effectGroup` below it.
    void Save(QSettings& settings, const QString& effectGroup) const;
    /// Lays the window out as stored (800 x 600 at 100, 100 when nothing
    /// fits). The split mode list changes without a signal: the window
    /// applies the mode itself.
    void Restore(QSettings& settings, const QString& effectGroup) const;

private:
    QMainWindow* window;
    QSplitter* batchSplitter;
    ControlLayoutWidget* settingsPane;
    QComboBox* splitModeCombo;
};

} // namespace didora
