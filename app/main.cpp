#include "app/ApplicationMain.h"
#include "app/remote/RemoteServerInstall.h"
#include "ui/mainwindow/MainWindowInstall.h"

// The layers above the application shell install themselves before it
// starts: the render server here (RenderServer.h), the effect dialog's window
// (FilterWindowAccess.h), the effects inside DidoraMain.
int main(int argc, char** argv)
{
    didora::InstallRemoteHostAdapter();
    didora::InstallMainWindow();
    return didora::DidoraMain(argc, argv);
}
