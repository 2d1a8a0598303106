// didora7-installer [/quiet]: installs the product, as root. With exactly
// "/quiet" it installs without a window into every host found.

#include "setup/common/SetupLayer.h"
#include "setup/installer/InstallerEntry.h"
#include "setup/payload/EmbeddedPayload.h"
#include "setup/uninstaller/UninstallerBoxes.h"
#include "tools/icons/IconResources.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    using namespace didora::setup;
    // Taken before Qt reads its own options out of the command line.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    SetupLayer layer = SetupLayer::System();
    layer.resources = std::shared_ptr<const IResourceSource>(&EmbeddedPayload(), [](const IResourceSource*) {});

    if (IsQuietCommandLine(arguments)) {
        QCoreApplication application(argc, argv);
        layer.messages = std::make_shared<StderrMessageBoxes>();
        SetupLayer::Install(layer);
        return RunQuietInstall(stderr);
    }
    if (!qEnvironmentVariableIsSet("DISPLAY") && !qEnvironmentVariableIsSet("WAYLAND_DISPLAY")) {
        std::fprintf(stderr,
                     "didora7-installer: no display for the installer's window. Install without a window:\n"
                     "  sudo \"%s\" /quiet\n",
                     argv[0]);
        return kInstallerFailed;
    }
    QApplication application(argc, argv);
    didora::InitIconResources();
    layer.messages = std::make_shared<WindowMessageBoxes>();
    SetupLayer::Install(layer);
    return RunInteractiveInstaller(QCoreApplication::applicationFilePath(), stderr);
}
