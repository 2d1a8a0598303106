/*
 * Answers the preset trees' requests with plain Qt dialogs, each blocking until the user closes
 * it; the parent is looked up from the anchor at each call.
 */
#include "ui/presets/PresetTreeWindow.h"

#include <QDialog>
#include <QFileDialog>
#include <QWidget>

namespace didora {

QWidget* DefaultPresetTreeWindow::DialogParent()
{
    return m_anchor ? m_anchor->window() : nullptr;
}

int DefaultPresetTreeWindow::RunDialog(QDialog& dialog)
{
    return dialog.exec();
}

QString DefaultPresetTreeWindow::ChooseFolder(QWidget* parent, const QString& startFolder)
{
    return QFileDialog::getExistingDirectory(parent, QString(), startFolder, QFileDialog::ShowDirsOnly);
}

} // namespace didora
