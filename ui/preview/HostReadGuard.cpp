/*
 * Counts running host reads in one plain integer, raised and lowered by guards.
 */
#include "ui/preview/HostReadGuard.h"

namespace didora {

namespace {
int g_depth = 0;
} // namespace

int HostReadDepth()
{
    return g_depth;
}

HostReadGuard::HostReadGuard()
{
    ++g_depth;
}

HostReadGuard::~HostReadGuard()
{
    --g_depth;
}

} // namespace didora
