#pragma once
// How the preset trees ask the user: the parent of their properties dialog, a
// modal run of that dialog, the choice of a folder, the context menu and a
// drag. The trees use the defaults (the tree's own top-level window,
// QDialog::exec, the platform's folder dialog, QMenu::exec, QDrag::exec and
// the drag source the drop event names) unless they are handed another
// (SettingsTreeWidget::SetDialogs); tests hand one that answers without
// showing anything.

#include <QString>

class QDialog;
class QDrag;
class QDropEvent;
class QMenu;
class QObject;
class QPoint;
class QWidget;

namespace didora {

class PresetTreeDialogs {
public:
    virtual ~PresetTreeDialogs() = default;

    /// The window the preset properties dialog is centred on; null for none.
    virtual QWidget* DialogParent() = 0;
    /// Runs `dialog` modally and returns its result (QDialog::Accepted or
    /// QDialog::Rejected).
    virtual int RunDialog(QDialog& dialog) = 0;
    /// Lets the user pick an existing folder, starting at `startFolder`; empty
    /// text when the user cancelled.
    virtual QString ChooseFolder(QWidget* parent, const QString& startFolder) = 0;
    /// Runs a context menu modally at `globalPosition`; the chosen entry has
    /// triggered when this returns.
    virtual void RunMenu(QMenu& menu, const QPoint& globalPosition);
    /// Runs a drag that offers only moving, until it ends.
    virtual void RunDrag(QDrag& drag);
    /// The object a drop comes from: a widget of this process while one of
    /// its drags runs, null for a drag from another program.
    virtual QObject* DropSource(const QDropEvent& event);
};

/// The defaults: the top-level window of `anchor`, QDialog::exec and the
/// platform's folder dialog.
class DefaultPresetTreeDialogs : public PresetTreeDialogs {
public:
    explicit DefaultPresetTreeDialogs(QWidget* anchor) : m_anchor(anchor) {}

    QWidget* DialogParent() override;
    int RunDialog(QDialog& dialog) override;
    QString ChooseFolder(QWidget* parent, const QString& startFolder) override;

private:
    QWidget* m_anchor;
};

} // namespace didora
