/*
 * Sends each question for the user through a replaceable function kept in a process-wide hook. A
 * call looks at its hook first: a filled one answers, an empty one leaves the question to the Qt
 * dialog. Each setter swaps its hook, so a caller that changes one can pass the returned function
 * back later to restore the earlier state.
 */
#include "ui/presets/maps/ReflectionMapDialogs.h"

#include <QDialog>
#include <QFileDialog>

namespace didora {

namespace {

ReflectionMapDialogs::FileChooser& FileChooserHook()
{
    // Built on the first call, so it is ready even for a call during static initialisation; it
    // starts empty, which selects the Qt dialog.
    static ReflectionMapDialogs::FileChooser hook;
    return hook;
}

ReflectionMapDialogs::FolderChooser& FolderChooserHook()
{
    static ReflectionMapDialogs::FolderChooser hook;
    return hook;
}

ReflectionMapDialogs::DialogRunner& DialogRunnerHook()
{
    static ReflectionMapDialogs::DialogRunner hook;
    return hook;
}

} // namespace

QString ReflectionMapDialogs::ChooseImageFile(QWidget* parent, const QString& startFolder, const QString& filter)
{
    if (FileChooserHook())
        return FileChooserHook()(parent, startFolder, filter);
    return QFileDialog::getOpenFileName(parent, QString(), startFolder, filter);
}

QString ReflectionMapDialogs::ChooseFolder(QWidget* parent, const QString& startFolder)
{
    if (FolderChooserHook())
        return FolderChooserHook()(parent, startFolder);
    return QFileDialog::getExistingDirectory(parent, QString(), startFolder, QFileDialog::ShowDirsOnly);
}

int ReflectionMapDialogs::RunDialog(QDialog& dialog)
{
    if (DialogRunnerHook())
        return DialogRunnerHook()(dialog);
    return dialog.exec();
}

ReflectionMapDialogs::FileChooser ReflectionMapDialogs::SetFileChooser(FileChooser chooser)
{
    // After the swap the parameter holds the former hook, ready to be returned.
    std::swap(FileChooserHook(), chooser);
    return chooser;
}

ReflectionMapDialogs::FolderChooser ReflectionMapDialogs::SetFolderChooser(FolderChooser chooser)
{
    std::swap(FolderChooserHook(), chooser);
    return chooser;
}

ReflectionMapDialogs::DialogRunner ReflectionMapDialogs::SetDialogRunner(DialogRunner runner)
{
    std::swap(DialogRunnerHook(), runner);
    return runner;
}

} // namespace didora
