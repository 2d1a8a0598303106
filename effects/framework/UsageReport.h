#pragma once
// Where the framework files usage-report entries (the final renders'
// "FinalRender" group): the application core's usage-statistics reporter,
// which the program installs at start (InstallUsageReport). Without an
// installed report, entries are dropped.
//
// Threads: installed before the first render; used on the UI thread.

#include <QString>

namespace didora {

class UsageReport {
public:
    virtual ~UsageReport() = default;
    /// Adds one entry to the pending report.
    virtual void addEntry(const QString& group, const QString& key, const QString& value) = 0;
    /// Files the pending entries as one report.
    virtual void writeReport() = 0;
};

/// Makes `report` (not owned; it must outlive its use, or be uninstalled with
/// null) the report final renders go to.
void InstallUsageReport(UsageReport* report);
/// The installed report, or null.
UsageReport* InstalledUsageReport();

} // namespace didora
