#pragma once
// Hands the effect dialog's window to the application shell: after this the
// program's windowed start and the render server's dialog request open a
// FilterWindow (app/FilterWindowAccess.h). Called once from main(), before
// the application object exists.

namespace didora {

void InstallMainWindow();

} // namespace didora
