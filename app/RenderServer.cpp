/*
 * Holds one process-wide set of makers, built empty on first use, replaced by each install and
 * read by reference.
 */
#include "app/RenderServer.h"

namespace didora {

namespace {

RenderServerMakers& Installed()
{
    static RenderServerMakers makers;
    return makers;
}

} // namespace

void InstallRenderServer(const RenderServerMakers& makers)
{
    Installed() = makers;
}

const RenderServerMakers& InstalledRenderServer()
{
    return Installed();
}

} // namespace didora
