#pragma once
// The program's command line, read into plain values, and the rules by which
// paths become input files (shared with the single-instance hand-off and the
// platform's file-open requests).
//
// Arguments are examined in order; prefix tests are case-sensitive:
//   -f:<path>          adds a file, unchecked
//   -s:<kind|cat|name> adds a preset entry (read later, see PresetSpec)
//   -no-ui...          renders without a window
//   -server:<channel>  starts the render server (empty channel: quit)
//   -clientpid:<id>    the plug-in host's process id (not a number: quit)
//   anything else      a path: missing ends the program; a file with a
//                      supported suffix (any case) is added unchanged; a file
//                      of another kind is named in the rejected list; a
//                      folder adds its "*.jpg" and "*.jpeg" files, its own
//                      before those of its sub-folders.
// More than one preset entry must come with exactly as many files.
//
// "--help" or "-h" anywhere on the line prints the version and the usage,
// "--version" the version alone, and the program ends there (status 0):
// nothing is opened or rendered, and no window or display is needed.
//
// Folder scans do not enter folder links and never visit a folder twice, so
// a link back to a parent folder cannot make them endless.
//
// Pure functions over the file system; any thread.

#include <QString>
#include <QStringList>

namespace didora {

struct CommandLineOptions {
    /// Files to open, in command-line order.
    QStringList inputFiles;
    /// The "-s:" arguments, unprocessed.
    QStringList presetSpecs;
    /// False with "-no-ui" or in server mode.
    bool showUi = true;
    QString serverName;
    int clientPid = 0;
    bool serverMode = false;
    /// File names (without folder) of files of the wrong kind, each followed by "\n".
    QString rejectedNames;
    /// False: the program ends at once (a missing path, a bad server
    /// argument, or preset and file counts that do not match).
    bool proceed = true;
    /// Why `proceed` is false, for the no-window mode's report.
    QString failure;
};

/// One "-s:" entry read as kind, category and name.
struct PresetSpec {
    /// Exactly three fields were found.
    bool valid = false;
    /// The kind, lower-cased, is "factory".
    bool factory = false;
    QString category;
    QString name;
};

class CommandLine {
public:
    /// Reads the arguments after the program path.
    static CommandLineOptions Parse(const QStringList& arguments, const QStringList& supportedSuffixes);

    /// The text that "--help", "-h" or "--version" among `arguments` (the
    /// arguments after the program path, compared whole) asks for, ending in
    /// a line break; empty when none of them is given. Help wins over the
    /// version alone.
    static QString InformationText(const QStringList& arguments);
    /// The usage: a line naming the program's form, then the options and
    /// path arguments, one line each.
    static QString UsageText();
    /// The product's name and version on one line.
    static QString VersionText();

    /// Every double quote removed, then split at "|" with empty fields kept;
    /// valid with exactly three fields.
    static PresetSpec ParsePresetSpec(const QString& spec);

    /// True when the file's suffix, lower-cased, is one of `supportedSuffixes`.
    static bool HasSupportedSuffix(const QString& path, const QStringList& supportedSuffixes);

    /// Appends the absolute paths of the "*.jpg" and "*.jpeg" files (any case,
    /// hidden ones excluded) of `folder` and, after them, of its sub-folders,
    /// recursively. Folder links below `folder` are not entered; a folder
    /// reached twice is scanned once. Nothing for a missing folder.
    static void ScanFolderForImages(QStringList& files, const QString& folder);

    /// Applies the path rule to `paths` (taken as they are; relative ones
    /// against the current folder): supported files are appended to `files`,
    /// folders scanned into it, other files' names appended to `rejectedNames`
    /// (with "\n"); missing paths are counted in the result.
    static int CollectPaths(const QStringList& paths, const QStringList& supportedSuffixes, QStringList& files,
                            QString& rejectedNames);

    /// CollectPaths for paths another process handed over: only absolute
    /// paths are taken (a relative one would be read against the wrong
    /// folder); missing ones are passed over.
    static void CollectHandedPaths(const QStringList& paths, const QStringList& supportedSuffixes,
                                   QStringList& files, QString& rejectedNames);
};

} // namespace didora
