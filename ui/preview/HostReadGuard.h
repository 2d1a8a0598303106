#pragma once
// Keeps host reads of the preview and the navigator from nesting. A host read
// may turn an event loop (the plug-in host waits for the other process), in
// which a paint or a timer could start another read; while one runs,
// HostReadDepth() is above 0 and the others defer themselves.
//
// UI thread only.

namespace didora {

/// How many host reads of the preview are under way (0 when none).
int HostReadDepth();

/// Raises HostReadDepth for its lifetime, lowering it on every way out
/// (exceptions included).
class HostReadGuard {
public:
    HostReadGuard();
    ~HostReadGuard();
    HostReadGuard(const HostReadGuard&) = delete;
    HostReadGuard& operator=(const HostReadGuard&) = delete;
};

} // namespace didora
