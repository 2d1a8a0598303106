#include "app/ApplicationMain.h"
#include "app/remote/RemoteServerInstall.h"

// The layers above the application shell install themselves before it
// starts: the render server here (RenderServer.h), the effect dialog's window
// with InstallFilterWindow (FilterWindowAccess.h) once the user interface is
// built, the effects inside DidoraMain.
int main(int argc, char** argv)
{
    didora::InstallRemoteHostAdapter();
    return didora::DidoraMain(argc, argv);
}
