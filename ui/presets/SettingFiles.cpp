#include "ui/presets/SettingFiles.h"

#include "effects/framework/AtomicFileWriter.h"
#include "effects/framework/PresetFile.h"
#include "effects/framework/PresetNames.h"
#include "image/qt/MessageBoxSeam.h"
#include "ui/controls/TreeSearch.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTime>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace didora {

namespace {

const char* const kContext = "SettingsTreeWidget";

// The longest file name the file systems we run on take, in bytes.
constexpr int kMaxFileNameBytes = 255;

// The time of a history entry's base name "yyyy_MM_dd_hh_mm_ss"; invalid for
// anything else. Date and time are read apart so that a local time that a
// clock change skipped still counts as the stamp it is.
QDateTime HistoryStamp(const QString& base)
{
    if (base.size() != 19 || base.at(10) != QLatin1Char('_'))
        return QDateTime();
    const QDate date = QDate::fromString(base.left(10), QStringLiteral("yyyy_MM_dd"));
    const QTime time = QTime::fromString(base.mid(11), QStringLiteral("hh_mm_ss"));
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::UTC);
}

// The directory entry `path` names, with its folder canonicalised, when that
// folder is `folder` or lies inside it; empty text otherwise. Deleting through
// it removes the entry itself (a link, not what the link leads to).
QString EntryInside(const QString& folder, const QString& path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (folder.isEmpty() || name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        path.contains(QChar(0)))
        return QString();
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (root.isEmpty() || parent.isEmpty())
        return QString();
    if (parent != root && ResolvePathInside(root, QDir(root).relativeFilePath(parent)).isEmpty())
        return QString();
    return parent + QLatin1Char('/') + name;
}

// Removes a file or link entry; never a folder.
bool RemoveEntry(const QString& entry)
{
    struct stat st;
    const QByteArray name = QFile::encodeName(entry);
    if (lstat(name.constData(), &st) != 0)
        return errno == ENOENT;
    if (S_ISDIR(st.st_mode))
        return false;
    return unlink(name.constData()) == 0 || errno == ENOENT;
}

QString HistoryBaseName(const QString& fileName)
{
    if (!fileName.endsWith(QLatin1String(".f1s"), Qt::CaseInsensitive))
        return QString();
    return fileName.left(fileName.size() - 4);
}

} // namespace

bool IsUsableFileName(const QString& fileName)
{
    for (const QChar c : fileName) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return !fileName.isEmpty() && QFile::encodeName(fileName).size() <= kMaxFileNameBytes;
}

QString RecentlyUsedFolderName()
{
    return QStringLiteral("Recently Used");
}

QString SettingFolderPath(const QString& root, const QString& productFolder, const QString& effectFolder,
                          bool inRecentlyUsed)
{
    QString path = root + QLatin1Char('/') + productFolder + QLatin1Char('/');
    if (!effectFolder.isEmpty() && effectFolder != productFolder)
        path += effectFolder + QLatin1Char('/');
    if (inRecentlyUsed)
        path += RecentlyUsedFolderName() + QLatin1Char('/');
    return path;
}

QString SettingFilePath(const QString& category, const QString& name, const QString& root, const QString& productFolder,
                        const QString& effectFolder, bool inRecentlyUsed)
{
    const QString fileName = PresetFileName(category, name);
    if (!IsUsableFileName(fileName))
        return QString();
    return SettingFolderPath(root, productFolder, effectFolder, inRecentlyUsed) + fileName;
}

QString WrapToolTip(const QString& description)
{
    QString text = description;
    // A blank line in a description would stand empty in the tooltip.
    text.replace(QLatin1String("\n\n"), QLatin1String(" \n"));
    return WrapToolTipText(text);
}

void ShowPresetMessage(QWidget* parent, QMessageBox::Icon icon, const QString& text)
{
    MessageBoxRequest box;
    box.title = QStringLiteral("Didora");
    box.text = text;
    box.icon = icon;
    box.buttons = QMessageBox::Ok;
    box.parent = parent;
    MessageBoxSeam::Show(box);
}

bool AskPresetQuestion(QWidget* parent, const QString& text)
{
    MessageBoxRequest box;
    box.title = QStringLiteral("Didora");
    box.text = text;
    box.icon = QMessageBox::NoIcon;
    box.buttons = QMessageBox::Yes | QMessageBox::No;
    box.defaultButton = QMessageBox::Yes;
    box.parent = parent;
    return MessageBoxSeam::Show(box) != QMessageBox::No;
}

bool ConfirmReplaceExisting(QWidget* parent, const QString& path, const QString& displayName)
{
    if (!QFileInfo::exists(path))
        return true;
    return AskPresetQuestion(
        parent, QCoreApplication::translate(
                    kContext, " '%1' already exists. Would you like to replace it? This operation cannot be undone")
                    .arg(displayName));
}

bool DeleteSettingFile(QWidget* parent, const QString& folder, const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    // Only an entry that really lies inside the folder is removed, never what
    // a link or a ".." in a stored path leads to.
    const QString entry = EntryInside(folder, path);
    if (!entry.isEmpty() && RemoveEntry(entry))
        return true;
    ShowPresetMessage(parent, QMessageBox::Critical,
                      QCoreApplication::translate(kContext, "The file '%1' could not be deleted.\n Please make sure "
                                                            "it is writable and that is not opened by another process.")
                          .arg(path));
    return false;
}

bool SameFile(const QString& a, const QString& b)
{
    struct stat sa;
    struct stat sb;
    if (a.isEmpty() || b.isEmpty())
        return false;
    if (stat(QFile::encodeName(a).constData(), &sa) != 0 || stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool CopyFileAtomically(const QString& source, const QString& target)
{
    QFile in(source);
    if (!QFileInfo(source).isFile() || QFileInfo(source).size() > kMaxPresetDocumentSize ||
        !in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = in.read(kMaxPresetDocumentSize + 1);
    if (bytes.size() > kMaxPresetDocumentSize || in.error() != QFileDevice::NoError)
        return false;
    in.close();
    return WriteFileAtomically(target, [&](QIODevice& out) { return out.write(bytes) == bytes.size(); });
}

bool IsHistoryFileName(const QString& fileName)
{
    return HistoryStamp(HistoryBaseName(fileName)).isValid();
}

void PruneRecentlyUsed(const QString& folder)
{
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return;
    // Newest first: the first entry of a time stamp is the one that counts.
    const QFileInfoList files =
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed);
    QMap<QDateTime, QString> entries;
    for (const QFileInfo& file : files) {
        const QDateTime stamp = HistoryStamp(HistoryBaseName(file.fileName()));
        if (!stamp.isValid() || entries.contains(stamp))
            continue;
        entries.insert(stamp, file.fileName());
    }
    while (entries.size() > 9) {
        const QString fileName = entries.first();
        entries.erase(entries.begin());
        const QString entry = EntryInside(folder, dir.filePath(fileName));
        if (!entry.isEmpty())
            RemoveEntry(entry);
    }
}

} // namespace didora
