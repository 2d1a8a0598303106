/*
 * Turns argument strings into options, input file lists and help text. Parse matches each argument
 * against the known prefixes and hands what is left to CollectPaths, which classifies the path and
 * appends to the caller's lists; folders go on to a recursive scan. CollectHandedPaths takes the
 * same route after dropping relative paths. Preset arguments are stored raw, and ParsePresetSpec
 * splits them separately. No state is kept between calls, but results depend on the file system.
 */
#include "app/CommandLine.h"

#include "effects/framework/parameters/ProductIdentity.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cstring>

namespace didora {

namespace {

enum class PathKind { Missing, Supported, Rejected, Folder };

// The folder test comes before the suffix test, so a folder named "trip.jpg" is scanned rather
// than opened as a picture. An empty path counts as missing.
PathKind ClassifyPath(const QString& path, const QStringList& supportedSuffixes)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return PathKind::Missing;
    if (info.isDir())
        return PathKind::Folder;
    if (info.isFile() && CommandLine::HasSupportedSuffix(path, supportedSuffixes))
        return PathKind::Supported;
    return PathKind::Rejected;
}

void ScanInto(QStringList& files, const QString& folder, QSet<QString>& visited)
{
    const QFileInfo info(folder);
    if (!info.isDir())
        return;
    const QString canonical = info.canonicalFilePath();
    // The canonical path has links and ".." resolved, so one folder reached under two spellings is
    // recognised. It is empty when the folder no longer exists.
    if (canonical.isEmpty() || visited.contains(canonical))
        return;
    visited.insert(canonical);

    const QDir dir(folder);
    // Name filters ignore case by default, so "A.JPG" matches too. The list of supported suffixes
    // plays no part here: TIFF files are taken when named singly, not from a folder.
    const QFileInfoList images =
        dir.entryInfoList(QStringList() << QStringLiteral("*.jpg") << QStringLiteral("*.jpeg"),
                          QDir::Files, QDir::Unsorted);
    for (const QFileInfo& image : images)
        files.append(image.absoluteFilePath());
    // NoSymLinks applies to the sub-folders alone; the folder the scan starts from may itself be a
    // link.
    const QFileInfoList subFolders =
        dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Unsorted);
    for (const QFileInfo& sub : subFolders)
        ScanInto(files, sub.absoluteFilePath(), visited);
}

} // namespace

bool CommandLine::HasSupportedSuffix(const QString& path, const QStringList& supportedSuffixes)
{
    // Only the file's suffix is lower-cased, so the list must hold lower-case entries without the
    // dot: "photo.JPG" is looked up as "jpg".
    return supportedSuffixes.contains(QFileInfo(path).suffix().toLower());
}

void CommandLine::ScanFolderForImages(QStringList& files, const QString& folder)
{
    // The set lives for one call. A folder named twice on the command line is therefore scanned
    // twice, and its files are listed twice.
    QSet<QString> visited;
    ScanInto(files, folder, visited);
}

// Parse passes one path at a time, so a result above 0 means that very path is missing and the
// failure text can name it.
int CommandLine::CollectPaths(const QStringList& paths, const QStringList& supportedSuffixes, QStringList& files,
                              QString& rejectedNames)
{
    int missing = 0;
    for (const QString& path : paths) {
        switch (ClassifyPath(path, supportedSuffixes)) {
        case PathKind::Missing:
            ++missing;
            break;
        case PathKind::Supported:
            // The path stays as given, possibly relative, whereas a folder scan appends absolute
            // paths.
            files.append(path);
            break;
        case PathKind::Rejected:
            rejectedNames += QFileInfo(path).fileName() + QLatin1Char('\n');
            break;
        case PathKind::Folder:
            ScanFolderForImages(files, path);
            break;
        }
    }
    return missing;
}

void CommandLine::CollectHandedPaths(const QStringList& paths, const QStringList& supportedSuffixes,
                                     QStringList& files, QString& rejectedNames)
{
    QStringList absolute;
    for (const QString& path : paths) {
        if (QDir::isAbsolutePath(path))
            absolute << path;
    }
    CollectPaths(absolute, supportedSuffixes, files, rejectedNames);
}

CommandLineOptions CommandLine::Parse(const QStringList& arguments, const QStringList& supportedSuffixes)
{
    // The numbers given to mid() below are the prefix lengths, such as 8 for "-server:", and must
    // change along with the prefixes. An early return keeps whatever the earlier arguments have
    // already set.
    CommandLineOptions o;
    for (const QString& argument : arguments) {
        if (argument.startsWith(QLatin1String("-f:"))) {
            o.inputFiles.append(argument.mid(3));
        } else if (argument.startsWith(QLatin1String("-s:"))) {
            o.presetSpecs.append(argument.mid(3));
        } else if (argument.startsWith(QLatin1String("-no-ui"))) {
            o.showUi = false;
        } else if (argument.startsWith(QLatin1String("-server:"))) {
            o.serverName = argument.mid(8);
            if (o.serverName.isEmpty()) {
                o.proceed = false;
                o.failure = QCoreApplication::translate("CommandLine", "\"-server:\" needs a channel name.");
                return o;
            }
            o.showUi = false;
            o.serverMode = true;
        } else if (argument.startsWith(QLatin1String("-clientpid:"))) {
            bool ok = false;
            const QString digits = argument.mid(11);
            const int pid = digits.toInt(&ok, 10);
            // The conversion also fails for an empty value and for one beyond the range of int,
            // such as "99999999999".
            if (!ok) {
                o.proceed = false;
                o.failure = QCoreApplication::translate("CommandLine", "\"%1\" is not a process id.").arg(digits);
                return o;
            }
            o.clientPid = pid;
            o.showUi = false;
            o.serverMode = true;
        } else if (CollectPaths(QStringList() << argument, supportedSuffixes, o.inputFiles, o.rejectedNames) > 0) {
            // A misspelt option ends here as well: "-noui" matches no prefix, so it is looked up
            // as a path.
            o.proceed = false;
            o.failure = QCoreApplication::translate("CommandLine", "'%1' does not exist.").arg(argument);
            return o;
        }
    }
    // Checked after the loop because folders add files as they are scanned. Two presets with three
    // files fail; a single preset goes with any number of files.
    if (o.presetSpecs.size() > 1 && o.presetSpecs.size() != o.inputFiles.size()) {
        o.proceed = false;
        o.failure = QCoreApplication::translate("CommandLine",
                                                "%1 presets were given for %2 files: with more than one preset, "
                                                "each file needs its own.")
                        .arg(o.presetSpecs.size())
                        .arg(o.inputFiles.size());
    }
    return o;
}

QString CommandLine::InformationText(const QStringList& arguments)
{
    bool help = false;
    bool version = false;
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            help = true;
        else if (argument == QLatin1String("--version"))
            version = true;
    }
    if (help)
        return VersionText() + QLatin1Char('\n') + UsageText();
    if (version)
        return VersionText() + QLatin1Char('\n');
    return QString();
}

QString CommandLine::VersionText()
{
    return QStringLiteral("%1 %2").arg(ProductIdentity::ProductFolderName(), ProductVersionString());
}

QString CommandLine::UsageText()
{
    struct Line {
        const char* argument;
        const char* meaning;
    };
    // QT_TRANSLATE_NOOP only marks the texts for translation; the lookup happens when the lines
    // are put together below.
    const Line lines[] = {
        {"<file>", QT_TRANSLATE_NOOP("CommandLine", "opens a JPEG or TIFF file (.jpg, .jpeg, .tif, .tiff)")},
        {"<folder>",
         QT_TRANSLATE_NOOP("CommandLine", "opens the .jpg and .jpeg files of the folder and its sub-folders")},
        {"-f:<path>", QT_TRANSLATE_NOOP("CommandLine", "opens the file as named, without checking it first")},
        {"-s:<kind>|<category>|<name>",
         QT_TRANSLATE_NOOP("CommandLine", "applies a preset: kind \"factory\" or \"user\"; write the category as "
                                          "<effect>/<category> when several effects have the preset")},
        {"-no-ui", QT_TRANSLATE_NOOP("CommandLine", "renders without a window with the one -s: preset and saves each "
                                                    "result over its file")},
        {"-server:<channel>", QT_TRANSLATE_NOOP("CommandLine", "runs as the render server of the filter plug-in")},
        {"-clientpid:<id>", QT_TRANSLATE_NOOP("CommandLine", "the process id of the plug-in's host, with -server:")},
        {"-h, --help", QT_TRANSLATE_NOOP("CommandLine", "prints the version and this usage, and ends")},
        {"--version", QT_TRANSLATE_NOOP("CommandLine", "prints the version, and ends")},
    };
    // The longest argument, "-s:<kind>|<category>|<name>", has 27 characters, so each meaning
    // starts after 2 + 27 + 2 = 31. The negative width passed to arg() pads on the right.
    int width = 0;
    for (const Line& line : lines)
        width = std::max(width, static_cast<int>(std::strlen(line.argument)));
    QString text =
        QCoreApplication::translate("CommandLine", "Usage: didora [options] [files or folders]") + QLatin1Char('\n');
    for (const Line& line : lines)
        text += QStringLiteral("  %1  %2\n")
                    .arg(QLatin1String(line.argument), -width)
                    .arg(QCoreApplication::translate("CommandLine", line.meaning));
    return text;
}

PresetSpec CommandLine::ParsePresetSpec(const QString& spec)
{
    PresetSpec result;
    QString text = spec;
    text.remove(QLatin1Char('"'));
    const QStringList fields = text.split(QLatin1Char('|'), Qt::KeepEmptyParts);
    // Empty fields count: "user||Warm" has three and is valid with an empty category, while
    // "user|Warm" has two and returns the defaults, with valid false.
    if (fields.size() != 3)
        return result;
    result.valid = true;
    // The kind is not checked further, so valid speaks for the number of fields alone.
    result.factory = fields[0].toLower() == QLatin1String("factory");
    result.category = fields[1];
    result.name = fields[2];
    return result;
}

} // namespace didora
