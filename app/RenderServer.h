#pragma once
// How the application shell reaches the render server of the filter
// plug-in, which is built above it (app/remote): the program installs the
// server's makers once at start, before the event loop; without them a
// server start says that the server is not part of the build.
//
// Threads: installed before the application object exists; read on the UI thread.

#include "effects/framework/IHostAdapter.h"

#include <QString>

#include <functional>
#include <memory>

namespace didora {

class ProgressAbortDelegate;
class RenderDelegate;

struct RenderServerMakers {
    /// The server's host adapter for the channel and the plug-in host's
    /// process id; the library's exceptions leave it when the link cannot be
    /// made.
    std::function<IHostAdapter*(const QString& channel, int clientPid)> makeHostAdapter;
    /// The render delegate of a render for the host.
    std::function<std::unique_ptr<RenderDelegate>(ProgressAbortDelegate* progress)> makeRenderDelegate;
};

void InstallRenderServer(const RenderServerMakers& makers);
/// The installed makers; empty functions when none were installed.
const RenderServerMakers& InstalledRenderServer();

} // namespace didora
