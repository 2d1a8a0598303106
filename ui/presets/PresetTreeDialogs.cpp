/*
 * Runs the dialogs, menus and drags of the preset trees through Qt's own blocking calls. Menu,
 * drag and drop source have bodies in the base class, so a replacement must supply only the dialog
 * parent, the dialog run and the folder choice.
 */
#include "ui/presets/PresetTreeDialogs.h"

#include <QDialog>
#include <QDrag>
#include <QDropEvent>
#include <QFileDialog>
#include <QMenu>
#include <QWidget>

namespace didora {

void PresetTreeDialogs::RunMenu(QMenu& menu, const QPoint& globalPosition)
{
    menu.exec(globalPosition);
}

void PresetTreeDialogs::RunDrag(QDrag& drag)
{
    drag.exec(Qt::MoveAction, Qt::MoveAction);
}

QObject* PresetTreeDialogs::DropSource(const QDropEvent& event)
{
    return event.source();
}

QWidget* DefaultPresetTreeDialogs::DialogParent()
{
    return m_anchor ? m_anchor->window() : nullptr;
}

int DefaultPresetTreeDialogs::RunDialog(QDialog& dialog)
{
    return dialog.exec();
}

QString DefaultPresetTreeDialogs::ChooseFolder(QWidget* parent, const QString& startFolder)
{
    return QFileDialog::getExistingDirectory(parent, QString(), startFolder, QFileDialog::ShowDirsOnly);
}

} // namespace didora
