#pragma once
// Debugger helpers. On Linux the "debugger output" is stderr.

#include <string>

namespace didora {

/// True when a tracer (debugger) is attached to this process (TracerPid of
/// /proc/self/status is not 0).
bool IsDebuggerAttached();
/// Raises SIGTRAP when a debugger is attached; does nothing otherwise, so an
/// unattended process is never killed by it.
void BreakIntoDebugger();
/// Writes the text to the debugger output (stderr), as it is.
void DebugLog(const char* text);
void DebugLogString(const std::string& text);

} // namespace didora
