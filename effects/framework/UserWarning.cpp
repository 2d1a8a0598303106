/*
 * Passes each warning to one process-wide reporter, or writes it to stderr as UTF-8 text while
 * none is set.
 */
#include "effects/framework/UserWarning.h"

#include <QByteArray>

#include <cstdio>
#include <mutex>
#include <utility>

namespace didora {

namespace {

std::mutex& ReporterMutex()
{
    static std::mutex m;
    return m;
}

UserWarningReporter& ReporterSlot()
{
    static UserWarningReporter reporter;
    return reporter;
}

} // namespace

void ReportUserWarning(const UserWarning& warning)
{
    UserWarningReporter reporter;
    {
        // Only the copy is made under the lock; calling it afterwards lets a reporter use these
        // functions itself without deadlocking on the non-recursive mutex.
        std::lock_guard<std::mutex> lock(ReporterMutex());
        reporter = ReporterSlot();
    }
    if (reporter) {
        reporter(warning);
        return;
    }
    const QByteArray out = warning.title.toUtf8() + ": " + warning.text.toUtf8() + "\n";
    std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stderr);
    std::fflush(stderr);
}

UserWarningReporter SetUserWarningReporter(UserWarningReporter reporter)
{
    std::lock_guard<std::mutex> lock(ReporterMutex());
    // Handed back so the caller can restore it later.
    UserWarningReporter previous = std::move(ReporterSlot());
    ReporterSlot() = std::move(reporter);
    return previous;
}

} // namespace didora
