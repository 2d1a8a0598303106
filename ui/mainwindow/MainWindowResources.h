#pragma once
// The main window's compiled-in texts (credits, consent pages) live in the
// library's own resource file; this registers it once per process.

namespace didora {

void InitMainWindowResources();

} // namespace didora
