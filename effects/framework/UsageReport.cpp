/*
 * Holds the installed report in a function-local atomic that starts null, so it is ready whenever
 * first used.
 */
#include "effects/framework/UsageReport.h"

#include <atomic>

namespace didora {

namespace {

std::atomic<UsageReport*>& Installed()
{
    static std::atomic<UsageReport*> report{nullptr};
    return report;
}

} // namespace

void InstallUsageReport(UsageReport* report)
{
    Installed().store(report);
}

UsageReport* InstalledUsageReport()
{
    return Installed().load();
}

} // namespace didora
