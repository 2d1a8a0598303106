// didora7-uninstaller [product name]: removes the installation, as root.

#include "setup/common/SetupLayer.h"
#include "setup/uninstaller/UninstallerBoxes.h"
#include "setup/uninstaller/UninstallerFlow.h"

#include <QApplication>
#include <QCoreApplication>

#include <memory>

int main(int argc, char** argv)
{
    using namespace didora::setup;
    // Taken before Qt reads its own options out of the command line.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    SetupLayer layer = SetupLayer::System();
    std::unique_ptr<QCoreApplication> application;
    if (qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY")) {
        application = std::make_unique<QApplication>(argc, argv);
        layer.messages = std::make_shared<WindowMessageBoxes>();
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
        layer.messages = std::make_shared<TerminalMessageBoxes>();
    }
    SetupLayer::Install(layer);
    return RunUninstaller(arguments);
}
