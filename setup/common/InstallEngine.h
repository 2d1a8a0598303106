#pragma once
// An install run from start to end: the check of the shared libraries the
// programs need, the uninstaller, the program files with the server record
// the filter plug-in reads, the shared data, the external-editor list,
// shortcuts, the uninstall entry, the plug-in in each chosen host, and the
// uninstall log. It has no window: it sets the fields of its progress state
// and raises events on the sink, which reads them.

#include "setup/common/InstallModel.h"
#include "setup/common/InstallProgress.h"
#include "setup/common/InstallRecords.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace didora::setup {

/// The resource listing the shared libraries the programs need, one
/// "<soname>\t<Debian package>" a line, made when the programs are built.
extern const char* const kRuntimeLibrariesResource;
extern const char* const kTextResourceType;

/// The folders the dynamic linker searches on this machine.
QStringList SystemLibraryFolders();

/// Sonames of `listing` ("<soname>\t<package>" lines) found in none of
/// `folders`, each with its package.
QList<QPair<QString, QString>> MissingLibraries(const QByteArray& listing, const QStringList& folders);

/// A sink that ignores every event (the install without a window).
class HeadlessInstallProgressEventSink : public IInstallProgressEventSink {
public:
    void OnInstallEvent(int) override {}
};

class InstallEngine : public InstallProgressState {
public:
    explicit InstallEngine(InstallModel& model) : m_model(model) {}

    /// Hosts that receive the plug-in, in order; not owned.
    QList<IDodedidaHost*> hosts;
    int progressTotal = 0;
    QString stepTitle;
    /// Where the library check looks (the linker's folders by default).
    QStringList libraryFolders = SystemLibraryFolders();

    /// progressTotal: 4 a host, the entries of the program, uninstaller and
    /// data archives, 80, and 80 more where the store has a 64-bit view.
    void PrepareProgress();
    /// The whole run, then the uninstall log (also after an error or an
    /// abort). `sink` must not be null.
    ///
    /// Before anything is written the run records the folders it will own
    /// and opens the uninstall log; each file is named in the log before it
    /// is written (UninstallJournal), so the uninstall removes whatever a
    /// run left, also one that was killed. When the records cannot be
    /// written the run ends with Error before writing anything. The
    /// uninstaller is unpacked before the programs, so that everything a
    /// run writes afterwards can be removed by it. An uninstaller or program
    /// folder that did not come out whole ends the run: the server
    /// configuration, the data, the uninstall entry and the plug-ins are
    /// then not written, since they would point at what is not there; so
    /// does a server configuration that cannot be written.
    void RunInstall(IInstallProgressEventSink* sink);
    void PerformInstall(IInstallProgressEventSink* sink);
    /// Keeps the log's record of a file before it is written.
    int RecordBeforeWrite(const QByteArray& path) override;

    int InstallRuntimeComponents(IInstallProgressEventSink* sink);
    int InstallProgramFiles(IInstallProgressEventSink* sink);
    int InstallUninstaller(IInstallProgressEventSink* sink);
    int InstallProgramData(IInstallProgressEventSink* sink);
    void ConfigureExternalEditors();
    void UpdateShortcuts();
    void WriteUninstallEntry();
    int InstallHostPlugins(IDodedidaHost* host, IInstallProgressEventSink* sink);

private:
    void AppendExternalEditor(const IDodedidaHost* host);
    /// The folders below which this run writes (the roots it records).
    QStringList PlannedRoots() const;
    void ReportRecordError(IInstallProgressEventSink* sink, const QString& what, int error);

    InstallModel& m_model;
    UninstallJournal m_journal;
    bool m_recordsFailed = false;
};

} // namespace didora::setup
