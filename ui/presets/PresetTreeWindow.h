#pragma once
// What the preset trees need of the window they stand in: a parent for their
// dialogs, a way to run a modal dialog and to let the user pick a folder.
// The window hands one to both trees (SettingsTreeWidget::SetWindow); tests
// hand one that answers without showing anything. Without one, dialogs stand
// over the tree's own top-level window and run as plain modal dialogs.

#include <QString>

class QDialog;
class QWidget;

namespace didora {

class PresetTreeWindow {
public:
    virtual ~PresetTreeWindow() = default;

    /// The window the preset properties dialog is centred on; null for none.
    virtual QWidget* DialogParent() = 0;
    /// Runs `dialog` modally and returns its result (QDialog::Accepted or
    /// QDialog::Rejected).
    virtual int RunDialog(QDialog& dialog) = 0;
    /// Lets the user pick an existing folder, starting at `startFolder`; empty
    /// text when the user cancelled.
    virtual QString ChooseFolder(QWidget* parent, const QString& startFolder) = 0;
};

/// The behaviour without a window: the top-level window of `anchor`,
/// QDialog::exec and the platform's folder dialog.
class DefaultPresetTreeWindow : public PresetTreeWindow {
public:
    explicit DefaultPresetTreeWindow(QWidget* anchor) : m_anchor(anchor) {}

    QWidget* DialogParent() override;
    int RunDialog(QDialog& dialog) override;
    QString ChooseFolder(QWidget* parent, const QString& startFolder) override;

private:
    QWidget* m_anchor;
};

} // namespace didora
