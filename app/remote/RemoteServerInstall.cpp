/*
 * Fills in the two factories the render server needs, one for a channel's host adapter and one for
 * the render delegate, and installs them.
 */
#include "app/remote/RemoteServerInstall.h"

#include "app/RenderServer.h"
#include "app/remote/RemoteHostAdapter.h"
#include "app/remote/RemoteRenderDelegate.h"

namespace didora {

void InstallRemoteHostAdapter()
{
    RenderServerMakers makers;
    // Neither factory captures anything, so both stay valid after this function returns.
    makers.makeHostAdapter = [](const QString& channel, int clientPid) -> IHostAdapter* {
        return new RemoteHostAdapter(channel, clientPid);
    };
    makers.makeRenderDelegate = [](ProgressAbortDelegate* progress) -> std::unique_ptr<RenderDelegate> {
        return std::unique_ptr<RenderDelegate>(new RemoteRenderDelegate(progress, QString(), QString()));
    };
    InstallRenderServer(makers);
}

} // namespace didora
