#include "ui/presets/PresetTreeDialogs.h"

#include <QDialog>
#include <QFileDialog>
#include <QWidget>

namespace didora {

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
