#pragma once
// Helpers of the install and uninstall tests: a small payload with every
// archive an install unpacks, registered hosts whose plug-in folders lie in
// the temporary root, and a check that every root of the layer lies there.

#include "setup/common/MachineStore.h"
#include "setup/common/PayloadUnpack.h"
#include "setup/common/testing/SetupFixture.h"

#include <QDir>
#include <QString>

#include <gtest/gtest.h>

namespace didora::setup::testing {

/// Fails the test unless every root lies in the temporary root, and that in
/// the system's temporary folder.
inline void ExpectUnderTemporaryRoot(const SetupTestRoot& root)
{
    ASSERT_TRUE(root.IsValid());
    const QString temporary = QDir(QDir::tempPath()).canonicalPath() + QLatin1Char('/');
    ASSERT_TRUE(root.Path().startsWith(temporary)) << root.Path().toStdString();
    for (const auto& named : root.Roots().All())
        ASSERT_TRUE(named.second.startsWith(root.Path() + QLatin1Char('/'))) << named.first.toStdString();
}

/// The product's payload in small. Entry counts: programs 6, uninstaller 1,
/// data 5, plug-in 3.
inline void AddTestPayload(SetupTestRoot& root)
{
    const QString type = QLatin1String(kZipResourceType);
    root.Resources().Add(QStringLiteral("ZIP_FILE_PROGRAMFILES"), type,
                         MakeZip({FolderEntry("dodedida"), FolderEntry("dodedida/didora7"),
                                  FileEntry("dodedida/didora7/didora", "#!/bin/sh\nexit 0\n", 0755),
                                  FolderEntry("dodedida/didora7/plugins"),
                                  FileEntry("dodedida/didora7/plugins/didora7-filter.so", "module"),
                                  FileEntry("dodedida/didora7/LICENSE", "licence")}));
    root.Resources().Add(QStringLiteral("ZIP_FILE_PROGRAMFILES_X86"), type,
                         MakeZip({FileEntry("dodedida/didora7/didora7-uninstaller", "uninstaller", 0755)}));
    root.Resources().Add(
        QStringLiteral("ZIP_FILE_PROGRAMDATA"), type,
        MakeZip({FolderEntry("Dodedida"), FolderEntry("Dodedida/Didora 7"), FolderEntry("Dodedida/Didora 7/Fire"),
                 FileEntry("Dodedida/Didora 7/Fire/Factory__Hot.f1s", "<setting/>", 0444),
                 FileEntry("Dodedida/Didora 7/didora_de.qm", "qm")}));
    root.Resources().Add(QStringLiteral("ZIP_FILE_PHOTOSHOP_PLUGINS"), type,
                         MakeZip({FolderEntry("Dodedida"), FolderEntry("Dodedida/Didora 7"),
                                  FileEntry("Dodedida/Didora 7/didora7-filter.so", "module")}));
}

/// Registers a host version (64-bit view) whose plug-in folder is `plugins`,
/// creating that folder when `create`.
inline void RegisterHost(const QString& version, const QString& plugins, bool create = true,
                         const QString& application = QString())
{
    const QString key = QStringLiteral("SOFTWARE\\Adobe\\Photoshop\\") + version;
    MachineStore store = MachineStore::Current();
    store.SetValue(StoreHive::Machine64, key, StoreValue::String(QStringLiteral("PluginPath"), plugins));
    if (!application.isEmpty())
        store.SetValue(StoreHive::Machine64, key, StoreValue::String(QStringLiteral("ApplicationPath"), application));
    if (create)
        QDir().mkpath(plugins);
}

} // namespace didora::setup::testing
