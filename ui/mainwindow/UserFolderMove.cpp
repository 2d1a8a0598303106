/*
 * Asks whether the contents of the product folder should follow the user to a newly chosen place,
 * and copies them there. MoveUserFolder drives the sequence: the whole plan is collected before
 * anything is written, so the walk never meets folders or files the copy itself makes. Folders are
 * made first, then files are copied one by one, and a file that fails does not stop the rest. The
 * failed paths travel back through one list into a single closing warning. No state is kept
 * between calls.
 */
#include "ui/mainwindow/UserFolderMove.h"

#include "effects/framework/PresetNames.h"
#include "effects/framework/parameters/ProductIdentity.h"
#include "image/qt/MessageBoxSeam.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <cstdio>
#include <sys/stat.h>

namespace didora {
namespace {

// The context string is part of the lookup key: a translation filed under another context would
// not be found.
QString Tr(const char* text)
{
    return QCoreApplication::translate("PreferencesDialog", text);
}

/// Reads `file` from its start in blocks, hashing what it reads; false on a
/// read error. `sink` (may be null) receives every block.
bool HashFile(QFile& file, QCryptographicHash& hash, QFile* sink)
{
    // Blocks of 1 MiB keep memory use bounded however large the file is.
    constexpr qint64 kBlock = 1 << 20;
    for (;;) {
        const QByteArray block = file.read(kBlock);
        // An empty block means either the end of the file or a read error, and only the error
        // state tells them apart. An empty file therefore succeeds with the hash of no bytes.
        if (block.isEmpty())
            return file.error() == QFileDevice::NoError;
        hash.addData(block);
        if (sink && sink->write(block) != block.size())
            return false;
    }
}

/// Whether `path` is `folder` or lies inside it (both canonical).
bool IsInside(const QString& path, const QString& folder)
{
    // The added separator keeps "/a/bc" from counting as inside "/a/b". An empty folder has to be
    // refused first, because its prefix would be a bare "/" and match every absolute path.
    return !path.isEmpty() && !folder.isEmpty() && (path == folder || path.startsWith(folder + QLatin1Char('/')));
}

// Walks one source folder and calls itself for each sub-folder, extending source and destination
// by the same name. A folder is listed before its children, so the copy can make parents first. A
// missing source adds nothing, not even its destination.
void CollectInto(const QString& source, const QString& destination, const QString& skipFolder, QStringList& folders,
                 QList<QFileInfo>& files)
{
    QDir dir(source);
    if (!dir.exists())
        return;
    if (!QFileInfo::exists(destination))
        folders.append(destination);
    // In name order, so that the questions come in an order the user can follow.
    const QFileInfoList entries = dir.entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& file : entries) {
        const QString name = file.fileName();
        // The match is on any part of the name, so "list.xml.bak" stays behind too.
        if (!name.contains(QLatin1String(".xml")) && !name.contains(QLatin1String(".dat")))
            files.append(file);
    }
    // Linked folders are not entered: a link back to a parent would never end,
    // and one elsewhere is not the user folder's own content.
    const QFileInfoList subFolders =
        dir.entryInfoList(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo& sub : subFolders) {
        if (sub.fileName() == QLatin1String("reports"))
            continue;
        // The new product folder inside the old one is left out with the
        // folders that lead to it.
        if (IsInside(skipFolder, sub.canonicalFilePath()))
            continue;
        CollectInto(sub.absoluteFilePath(), destination + QLatin1Char('/') + sub.fileName(), skipFolder, folders,
                    files);
    }
}

MessageBoxRequest MoveBox(QMessageBox::Icon icon, const QString& text)
{
    MessageBoxRequest box;
    box.title = ProductIdentity::ProductDisplayName();
    box.icon = icon;
    box.text = text;
    // No standard buttons: each caller adds its own labels and roles, paired by position.
    box.buttons = QMessageBox::NoButton;
    return box;
}

enum ReplaceAnswer { kStop, kSkip, kReplace, kReplaceAll };

// The indexes follow the button order in UserFolderReplaceQuestion, counted from 0 for "Stop".
// Changing the order there without changing it here would mix up the answers.
ReplaceAnswer AskReplace(const QString& fileName)
{
    switch (MessageBoxSeam::Show(UserFolderReplaceQuestion(fileName))) {
    case MessageBoxSeam::ExtraButtonAnswer(1):
        return kSkip;
    case MessageBoxSeam::ExtraButtonAnswer(2):
        return kReplace;
    case MessageBoxSeam::ExtraButtonAnswer(3):
        return kReplaceAll;
    default: // "Stop", Escape, the close button
        return kStop;
    }
}

} // namespace

// stat follows links, so a link and the file it points to compare equal. The device is compared as
// well because inode numbers are unique only within one file system.
bool SameFileOnDisk(const QString& a, const QString& b)
{
    struct stat sa {};
    struct stat sb {};
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 || ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool CopyFileVerified(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QFileInfo targetInfo(target);
    // Made exclusively, mode 0600, in the target's folder so that the rename
    // below cannot cross file systems; removed unless renamed.
    QTemporaryFile temp(targetInfo.absolutePath() + QStringLiteral("/.") + targetInfo.fileName() +
                        QStringLiteral(".XXXXXX"));
    if (!temp.open())
        return false;
    QCryptographicHash written(QCryptographicHash::Sha256);
    // The flush hands Qt's buffered bytes to the system; without it the second handle below could
    // read a shorter file and the hashes would differ.
    if (!HashFile(in, written, &temp) || !temp.flush())
        return false;
    QFile check(temp.fileName());
    QCryptographicHash readBack(QCryptographicHash::Sha256);
    if (!check.open(QIODevice::ReadOnly) || !HashFile(check, readBack, nullptr) ||
        readBack.result() != written.result())
        return false;
    check.close();
    // The temporary file was made for its owner alone, so the source's permissions are put on it
    // before it takes the target's name.
    temp.setPermissions(in.permissions());
    temp.close();
    // std::rename replaces an existing target in one step, whereas QFile::rename refuses when the
    // target exists.
    if (std::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(target).constData()) != 0)
        return false;
    // Until here every early return leaves auto-removal on, which deletes the temporary file.
    // After the rename that name is gone and there is nothing left to remove.
    temp.setAutoRemove(false);
    return true;
}

void CollectUserFolderContents(const QString& source, const QString& destination, QStringList& folders,
                               QList<QFileInfo>& files)
{
    // The new product folder may lie inside the old one; it is not content.
    const QString skip = QFileInfo(destination).canonicalFilePath();
    // The canonical path is empty while the destination does not exist yet; IsInside then matches
    // nothing and no folder is left out.
    CollectInto(source, destination, skip == QFileInfo(source).canonicalFilePath() ? QString() : skip, folders, files);
}

bool CopyUserFolderContents(const QString& source, const QString& destination, const QStringList& folders,
                            const QList<QFileInfo>& files, QStringList* failed)
{
    // A failure does not end the loop: the remaining folders are still tried, and those already
    // made stay in place even though no file is copied.
    bool foldersMade = true;
    for (const QString& folder : folders) {
        if (!QFileInfo::exists(folder) && !ProductIdentity::MakePathIn(QDir(), folder))
            foldersMade = false;
    }
    if (!foldersMade) {
        MessageBoxRequest box =
            MoveBox(QMessageBox::Warning, Tr("Unable to create subfolders. No files copied. Reverting to original user "
                                             "folder location. Make sure you have permission to write to '%1'.")
                                              .arg(destination));
        box.extraButtons << Tr("Close");
        box.extraButtonRoles << QMessageBox::AcceptRole;
        MessageBoxSeam::Show(box);
        return false;
    }

    const QDir sourceDir(source);
    // Cleared by "Replace All", after which existing targets are replaced without a question for
    // the rest of this call.
    bool ask = true;
    for (const QFileInfo& file : files) {
        // The path below the source is rebuilt below the destination: for source "/old/P", the
        // file "/old/P/a/b.png" gives "a/b.png" and lands in destination + "/a/b.png".
        const QString relative = sourceDir.relativeFilePath(file.absoluteFilePath());
        const QString target = destination + QLatin1Char('/') + relative;
        // One folder written two ways, or a target linked to its source:
        // there is nothing to copy, and replacing would lose the file.
        if (SameFileOnDisk(file.absoluteFilePath(), target))
            continue;
        if (ask && QFileInfo::exists(target)) {
            const ReplaceAnswer answer = AskReplace(file.fileName());
            // Stopping counts as success: files copied so far stay, the rest are not listed as
            // failed, and the new folder stands.
            if (answer == kStop)
                return true;
            if (answer == kSkip)
                continue;
            if (answer == kReplaceAll)
                ask = false;
        }
        if (!CopyFileVerified(file.absoluteFilePath(), target) && failed)
            failed->append(relative);
    }
    return true;
}

QString UserFolderFromChosenPath(const QString& chosen)
{
    const QString maker = ProductIdentity::MakerName();
    QString path = QDir::fromNativeSeparators(chosen);
    const QStringList parts = path.split(QLatin1Char('/'));
    // Searching from the end finds the last match. With a maker folder "M", "/home/u/m/P" splits
    // into "", "home", "u", "m", "P"; the match at index 3 joins the first three parts into
    // "/home/u/".
    for (int i = parts.size() - 1; i >= 0; --i) {
        if (parts[i].compare(maker, Qt::CaseInsensitive) == 0) {
            path = QStringList(parts.mid(0, i)).join(QLatin1Char('/')) + QLatin1Char('/');
            break;
        }
    }
    return QDir::toNativeSeparators(path);
}

MessageBoxRequest UserFolderReplaceQuestion(const QString& fileName)
{
    MessageBoxRequest box = MoveBox(QMessageBox::Warning,
                                    Tr("A file named \"%1\" already exists. Do you want to replace it?").arg(fileName));
    box.extraButtons << Tr("Stop") << Tr("Skip") << Tr("Replace") << Tr("Replace All");
    box.extraButtonRoles << QMessageBox::RejectRole << QMessageBox::DestructiveRole << QMessageBox::YesRole
                         << QMessageBox::AcceptRole;
    return box;
}

MessageBoxRequest UserFolderCopyFailures(const QString& source, const QStringList& failed)
{
    MessageBoxRequest box = MoveBox(QMessageBox::Warning,
                                    Tr("Some files could not be copied to the new user folder. They are still in '%1'.")
                                        .arg(QDir::toNativeSeparators(source)));
    // The cap keeps the box a readable size: 25 failures show 20 paths and then "and 5 more".
    constexpr int kListed = 20;
    QStringList listed = failed.mid(0, kListed);
    if (failed.size() > kListed)
        listed << Tr("and %1 more").arg(failed.size() - kListed);
    box.informativeText = listed.join(QLatin1Char('\n'));
    box.extraButtons << Tr("Close");
    box.extraButtonRoles << QMessageBox::AcceptRole;
    return box;
}

UserFolderMoveOutcome MoveUserFolder(const QString& stored, const QString& chosen)
{
    // Only the text is compared. The same folder spelled another way still brings up the question,
    // and is recognised further down by SameFileOnDisk if the user chooses "Copy".
    if (stored == chosen)
        return UserFolderMoveOutcome::Unchanged;

    MessageBoxRequest question =
        MoveBox(QMessageBox::Question, Tr("User folder location changed. Copy contents to new location?"));
    question.extraButtons << Tr("Cancel") << Tr("No Copy") << Tr("Copy");
    question.extraButtonRoles << QMessageBox::RejectRole << QMessageBox::DestructiveRole << QMessageBox::AcceptRole;
    const int answer = MessageBoxSeam::Show(question);
    if (answer == MessageBoxSeam::ExtraButtonAnswer(1))
        return UserFolderMoveOutcome::Moved;
    // Anything but "No Copy" (1) and "Copy" (2) cancels, so closing the box changes nothing.
    if (answer != MessageBoxSeam::ExtraButtonAnswer(2))
        return UserFolderMoveOutcome::Cancelled;

    const QString source = ProductFolderIn(stored);
    const QString destination = ProductFolderIn(chosen);
    // The same folder on disk written another way: every file is already
    // where it belongs.
    if (SameFileOnDisk(source, destination))
        return UserFolderMoveOutcome::Moved;
    QStringList folders;
    QList<QFileInfo> files;
    CollectUserFolderContents(source, destination, folders, files);
    QStringList failed;
    if (!CopyUserFolderContents(source, destination, folders, files, &failed))
        return UserFolderMoveOutcome::Reverted;
    // Failures are reported but do not alter the outcome; the files remain at the old place, which
    // the warning names.
    if (!failed.isEmpty())
        MessageBoxSeam::Show(UserFolderCopyFailures(source, failed));
    return UserFolderMoveOutcome::Moved;
}

} // namespace didora
