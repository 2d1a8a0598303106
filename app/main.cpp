#include "app/ApplicationMain.h"
#include "app/remote/RemoteServerInstall.h"
#include "ui/mainwindow/MainWindowInstall.h"
#include "ui/panels/SubFilterUI.h"

// The layers above the application shell install themselves before it
// starts: the render server here (RenderServer.h), the effect dialog's window
// (FilterWindowAccess.h) with its effect panels, the effects inside DidoraMain.
int main(int argc, char** argv)
{
    didora::InstallRemoteHostAdapter();
    didora::InstallMainWindow();
    didora::InstallEffectPanels();
    return didora::DidoraMain(argc, argv);
}
