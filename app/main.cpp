#include "app/ApplicationMain.h"
#include "app/remote/RemoteServerInstall.h"

int main(int argc, char** argv)
{
    didora::InstallRemoteHostAdapter();
    return didora::DidoraMain(argc, argv);
}
