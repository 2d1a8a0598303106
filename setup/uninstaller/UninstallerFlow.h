#pragma once
// The uninstaller's dialogue: the administrator check, the confirmation,
// the wait while a program of the product runs, the removal and the closing
// notice. It speaks only through the setup layer's message boxes.

#include "setup/common/InstallModel.h"
#include "setup/common/SetupMessages.h"
#include "setup/common/Uninstall.h"

#include <QString>
#include <QStringList>

namespace didora::setup {

/// Exit codes: not run by an administrator, and an uninstall that left
/// something behind.
constexpr int kExitNotAdministrator = 1244;
constexpr int kExitIncomplete = 1;

/// The question asked before anything is removed, naming `product`.
SetupMessage UninstallConfirmation(const QString& product);

/// The closing box of an uninstall that left something behind.
SetupMessage UninstallIncomplete(const UninstallReport& report);

/// Runs the uninstaller. `arguments` are the command line's after the
/// program's name: the first, when given, is the product name shown in the
/// question (what is removed never depends on it). `productList` is the
/// maker's products whose programs must not run meanwhile. Returns 0 when
/// everything was removed or the user declined, kExitNotAdministrator, or
/// kExitIncomplete with the remains listed in the last box.
int RunUninstaller(const QStringList& arguments, const QString& productList = QLatin1String(kProductList));

} // namespace didora::setup
