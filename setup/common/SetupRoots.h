#pragma once
// The folders the setup programs write to and read from, in one set.
//
// Every place the installer and the uninstaller touch on disk is derived from
// one of these roots, so a test (or a staged install) points all of them into
// one temporary folder with Under(). The roots are fixed paths: nothing here
// is taken from the environment, since the setup programs run as root and a
// variable the invoking user set must not move what root writes.
//
//   programFiles   /opt                the program folder is <programFiles>/dodedida/didora7
//   systemConfig   /etc/xdg            the server configuration "Dodedida/Didora 7.conf"
//   commonData     /usr/local/share    shared data below "Dodedida/Didora 7"
//   machineStore   /var/lib/dodedida   the setup programs' records (root only, 0700)
//   processes      /proc               the running programs
//   temporary      /tmp                scratch space

#include <QList>
#include <QPair>
#include <QString>

namespace didora::setup {

struct SetupRoots {
    QString programFiles;
    QString systemConfig;
    QString commonData;
    QString machineStore;
    QString processes;
    QString temporary;

    /// The roots of a real install.
    static SetupRoots System();
    /// The same layout below `prefix` (an absolute folder): <prefix>/opt,
    /// <prefix>/etc/xdg, ... Nothing is created.
    static SetupRoots Under(const QString& prefix);

    /// Every root with its name, in declaration order (for checks that all
    /// of them lie where they should).
    QList<QPair<QString, QString>> All() const;

    /// <programFiles>/dodedida/didora7: the program, its plug-in copy and the
    /// uninstaller.
    QString ProductProgramFolder() const;
    /// <commonData>/Dodedida/Didora 7: factory presets, reflection maps,
    /// translations.
    QString ProductDataFolder() const;
    /// <systemConfig>/Dodedida/Didora 7.conf, which the filter plug-in reads.
    QString ServerConfigurationFile() const;
};

} // namespace didora::setup
