#include "ui/presets/PresetCache.h"

#include "effects/framework/AtomicFileWriter.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/PresetFile.h"
#include "effects/framework/PresetNames.h"
#include "effects/framework/SkippedFiles.h"
#include "effects/framework/parameters/ProductIdentity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <sys/stat.h>

namespace didora {

QString CacheFilePath(bool userTree)
{
    return GeneralFilter::ProductFolderIn(UserAppDataFolder()) + QLatin1Char('/') +
           (userTree ? QStringLiteral("userCache.xml") : QStringLiteral("factoryCache.xml"));
}

void WriteCacheEntry(QXmlStreamWriter& writer, const QString& presetPath, const QString& folderName)
{
    QString name;
    QString category;
    QString description;
    int32_t filterMode = 0;
    bool beyondBounds = false;
    if (!ReadPresetHeader(presetPath, folderName, name, category, description, &filterMode, &beyondBounds)) {
        // Left out, like any preset that does not read; one far beyond what
        // the program writes is named to the user.
        if (beyondBounds)
            NoteSkippedFile(presetPath);
        return;
    }
    writer.writeEmptyElement(QStringLiteral("setting"));
    writer.writeAttribute(QStringLiteral("cat"), category);
    writer.writeAttribute(QStringLiteral("name"), name);
    writer.writeAttribute(QStringLiteral("desc"), description);
    writer.writeAttribute(QStringLiteral("filterMode"), QString::number(filterMode));
    writer.writeAttribute(QStringLiteral("path"), presetPath);
}

bool WriteCacheFolder(QXmlStreamWriter& writer, const QString& folderPath, const QString& folderName,
                      const CacheStopRequest& stopRequested, int depth)
{
    const QDir dir(folderPath);
    if (!dir.exists())
        return false;
    const auto stop = [&]() { return stopRequested && stopRequested(); };
    const QString prefix = dir.absolutePath() + QLatin1Char('/');
    const QStringList files = dir.entryList(QStringList() << QStringLiteral("*.f1s"), QDir::Files, QDir::Name);
    for (const QString& file : files) {
        if (stop())
            return false;
        WriteCacheEntry(writer, prefix + file, folderName);
    }
    // A folder that leads back to itself through a link ends at the depth
    // bound instead of recursing for ever.
    if (depth >= kMaxCacheFolderDepth)
        return true;
    const QStringList folders = dir.entryList(QDir::AllDirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& sub : folders) {
        if (stop())
            return false;
        if (!WriteCacheFolder(writer, prefix + sub + QLatin1Char('/'), folderName, stopRequested, depth + 1))
            return false;
    }
    return true;
}

CacheWriteResult WriteCacheFile(const QString& cachePath, const QString& folderPath, const QString& folderName,
                                const CacheStopRequest& stopRequested)
{
    if (cachePath.isEmpty() || !ProductIdentity::MakePath(QFileInfo(cachePath).absolutePath()))
        return CacheWriteResult::Failed;
    CacheWriteResult result = CacheWriteResult::Written;
    const bool written = WriteFileAtomically(cachePath, [&](QIODevice& device) {
        QXmlStreamWriter writer(&device);
        writer.setCodec("UTF-8");
        writer.setAutoFormatting(true);
        writer.writeStartDocument();
        writer.writeStartElement(QStringLiteral("cached"));
        if (!QFileInfo(folderPath).isDir()) {
            // The tree's folder is gone: the document stays unfinished and
            // reads as empty, so the tree lists nothing.
            result = CacheWriteResult::FolderMissing;
            writer.writeCharacters(QString()); // closes the start tag
            return !writer.hasError();
        }
        if (!WriteCacheFolder(writer, folderPath, folderName, stopRequested)) {
            // Asked to stop, or the folder went away meanwhile: keep the cache
            // as it was rather than replace it with a part.
            result = QFileInfo(folderPath).isDir() ? CacheWriteResult::Stopped : CacheWriteResult::FolderMissing;
            if (result == CacheWriteResult::Stopped)
                return false;
            return !writer.hasError();
        }
        writer.writeEndElement();
        writer.writeEndDocument();
        // A writer asked to stop after its last file still gives way: a newer
        // writer for the same file has started.
        if (stopRequested && stopRequested()) {
            result = CacheWriteResult::Stopped;
            return false;
        }
        return !writer.hasError();
    });
    if (!written && result != CacheWriteResult::Stopped)
        result = CacheWriteResult::Failed;
    return result;
}

QVector<PresetCacheEntry> ReadCacheFile(const QString& cachePath, const QString& treeFolder)
{
    QVector<PresetCacheEntry> entries;
    QFile file(cachePath);
    const QFileInfo info(cachePath);
    if (!info.exists())
        return entries;
    if (!info.isFile() || info.size() > kMaxCacheFileSize) {
        NoteSkippedFile(cachePath);
        return entries;
    }
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    const QString root = QFileInfo(treeFolder).canonicalFilePath();
    if (root.isEmpty() || !QFileInfo(root).isDir())
        return entries;
    const QString rootPrefix = root + QLatin1Char('/');
    const QDir tree(treeFolder);
    // The presets of a tree lie in a few dozen folders: each is resolved once.
    QHash<QString, QString> canonicalFolders;
    const auto inside = [&](const QString& path) {
        if (!QDir::isAbsolutePath(path) || path.contains(QChar(0)))
            return false;
        const int slash = path.lastIndexOf(QLatin1Char('/'));
        const QString name = path.mid(slash + 1);
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
            return false;
        const QString parent = slash > 0 ? path.left(slash) : QStringLiteral("/");
        auto folder = canonicalFolders.find(parent);
        if (folder == canonicalFolders.end())
            folder = canonicalFolders.insert(parent, QFileInfo(parent).canonicalFilePath());
        if (folder->isEmpty())
            return false;
        const QString candidate = *folder + QLatin1Char('/') + name;
        if (!candidate.startsWith(rootPrefix))
            return false;
        struct stat st;
        if (lstat(QFile::encodeName(candidate).constData(), &st) != 0)
            return false;
        if (S_ISREG(st.st_mode))
            return true;
        // A link is followed to its end, which must lie inside too.
        if (!S_ISLNK(st.st_mode))
            return false;
        const QString resolved = ResolvePathInside(treeFolder, tree.relativeFilePath(path));
        return !resolved.isEmpty() && QFileInfo(resolved).isFile();
    };
    QXmlStreamReader reader(&file);
    while (!reader.atEnd() && entries.size() < kMaxCacheEntries) {
        if (reader.readNext() != QXmlStreamReader::StartElement || reader.name() != QLatin1String("setting"))
            continue;
        const QXmlStreamAttributes attributes = reader.attributes();
        // An entry beyond what a preset may carry is left out; the writer
        // names its preset file when it reads it again.
        if (attributes.value(QLatin1String("cat")).size() > kMaxPresetNameLength ||
            attributes.value(QLatin1String("name")).size() > kMaxPresetNameLength ||
            attributes.value(QLatin1String("desc")).size() > kMaxPresetDescriptionLength)
            continue;
        PresetCacheEntry entry;
        entry.path = attributes.value(QLatin1String("path")).toString();
        // Only files that really lie inside the tree's folder become items:
        // the cache may have been edited, or point where a link now leads.
        if (!inside(entry.path))
            continue;
        entry.category = attributes.value(QLatin1String("cat")).toString();
        entry.name = attributes.value(QLatin1String("name")).toString();
        entry.description = attributes.value(QLatin1String("desc")).toString();
        bool ok = false;
        const int32_t mode = attributes.value(QLatin1String("filterMode")).toInt(&ok);
        entry.filterMode = ok ? mode : 0;
        entries.append(entry);
    }
    return entries;
}

} // namespace didora
