#pragma once
// How the framework tells the user of a problem that does not stop what is
// being done (a user folder that cannot be used). The framework shows no
// window itself: the application installs a reporter that shows the warning
// as a box (BaseGraphicsApplication does); without one the warning is written
// to stderr.
//
// Threads: ReportUserWarning may be called from any thread; the reporter runs
// on the caller's thread.

#include <QString>

#include <functional>

namespace didora {

struct UserWarning {
    QString title; ///< the box's title ("Didora")
    QString text;  ///< the whole message, translated
};

using UserWarningReporter = std::function<void(const UserWarning&)>;

/// Hands the warning to the installed reporter, or writes "<title>: <text>"
/// to stderr when none is installed.
void ReportUserWarning(const UserWarning& warning);

/// Installs a reporter (an empty one restores stderr) and returns the previous one.
UserWarningReporter SetUserWarningReporter(UserWarningReporter reporter);

} // namespace didora
