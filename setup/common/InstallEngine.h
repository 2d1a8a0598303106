#pragma once
// An install run from start to end: the check of the shared libraries the
// programs need, the program files with the server record the filter
// plug-in reads, the uninstaller, the shared data, the external-editor list,
// shortcuts, the uninstall entry, the plug-in in each chosen host, and the
// uninstall log. It has no window: it sets the fields of its progress state
// and raises events on the sink, which reads them.

#include "setup/common/InstallModel.h"
#include "setup/common/InstallProgress.h"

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
    /// The folders this run put files below, for the uninstall.
    QStringList installRoots;

    /// progressTotal: 4 a host, the entries of the program, uninstaller and
    /// data archives, 80, and 80 more where the store has a 64-bit view.
    void PrepareProgress();
    /// The whole run, then the uninstall log (also after an error or an
    /// abort). `sink` must not be null.
    void RunInstall(IInstallProgressEventSink* sink);
    void PerformInstall(IInstallProgressEventSink* sink);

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
    void AddRoot(const QString& root);
    void ReportRecordError(IInstallProgressEventSink* sink, const QString& what, int error);

    InstallModel& m_model;
};

} // namespace didora::setup
