#pragma once
// How the reflection-map library asks the user: the file of an image to
// import, the folder of an export, and a modal run of the details dialog.
// The defaults are the platform's file dialogs and QDialog::exec; tests
// install answers that show nothing. UI thread only.

#include <QString>

#include <functional>

class QDialog;
class QWidget;

namespace didora {

class ReflectionMapDialogs {
public:
    /// (parent, start folder, filter) -> chosen file, empty when cancelled.
    using FileChooser = std::function<QString(QWidget*, const QString&, const QString&)>;
    /// (parent, start folder) -> chosen folder, empty when cancelled.
    using FolderChooser = std::function<QString(QWidget*, const QString&)>;
    /// Runs the dialog modally; QDialog::Accepted or QDialog::Rejected.
    using DialogRunner = std::function<int(QDialog&)>;

    static QString ChooseImageFile(QWidget* parent, const QString& startFolder, const QString& filter);
    static QString ChooseFolder(QWidget* parent, const QString& startFolder);
    static int RunDialog(QDialog& dialog);

    /// Each installs an answer (an empty one restores the default) and
    /// returns the previous one.
    static FileChooser SetFileChooser(FileChooser chooser);
    static FolderChooser SetFolderChooser(FolderChooser chooser);
    static DialogRunner SetDialogRunner(DialogRunner runner);
};

} // namespace didora
