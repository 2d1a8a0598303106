#pragma once
// The work of the Start, Continue and Finish selectors.

#include "plugin/PluginParameters.h"

#include <cstdint>
#include <string>

namespace didora::plugin {

/// Start: checks the host, builds the shape mask, gathers the stored
/// settings, connects to the render server (a kept one for the automation
/// plug-in, else a fresh one), announces the document and the settings, waits
/// while the server's dialog is up, and fetches the chosen settings.
/// 0 success, 1 refused or cancelled, -1 error, -108 out of memory.
int32_t DoStart();
/// Continue: asks for the final render and serves it until its result
/// arrives (nothing with new-layer output or 'KWsf'); 0, 1, -1 or -108.
int32_t DoContinue();
/// Finish: fetches the settings once more, writes them to the host's
/// descriptor and parameters handle, tells the server goodbye (exit, or
/// release for a later reconnection) and ends the run. Returns the result
/// kept for it (storedResult).
int16_t DoFinish();

/// Announces the document's image with selector 3 or 4: the image and
/// document rectangles, or both (0, 0, 'SSow', 'SSoh') when the map has both.
void SendDocumentImage(const PluginParameterMap& map, int32_t selector);

/// A message for the user. The plug-in has no window of its own inside a
/// foreign host, so it goes to the debugger output (stderr) as
/// "<title>: <text>".
void ShowPluginMessage(const std::string& title, const std::string& text);

} // namespace didora::plugin
