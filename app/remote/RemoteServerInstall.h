#pragma once
// Installs the render server (the remote host adapter and its render
// delegate) into the application shell; the program calls it once at start.

namespace didora {

void InstallRemoteHostAdapter();

} // namespace didora
