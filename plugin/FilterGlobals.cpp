#include "plugin/FilterGlobals.h"

#include "plugin/HostRecord.h"
#include "plugin/PluginModule.h"
#include "plugin/ServerLaunch.h"

namespace didora::plugin {

namespace {
// How long the end of a run waits for a server told to exit, so that it is
// reaped before the host goes on; a slower server is reaped by a later call.
constexpr int kExitWaitMilliseconds = 3000;
} // namespace

FilterGlobals::FilterGlobals() = default;

FilterGlobals::~FilterGlobals()
{
    if (exitSent && StartedServer())
        AwaitServerExit(static_cast<pid_t>(ServerProcessId()), kExitWaitMilliseconds);
    ReapEndedServers();
}

intptr_t FilterGlobals::HostWindow()
{
    return filterRecord ? HostWindowHandle() : 0;
}

} // namespace didora::plugin
