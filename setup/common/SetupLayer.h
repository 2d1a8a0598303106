#pragma once
// The setup programs' view of the machine, in one place: the roots of every
// folder they touch, the platform services, the message boxes and the
// program's resources. The helpers of setup/common reach the machine only
// through the current layer, so a test swaps the whole machine with a
// ScopedSetupLayer: roots in a temporary folder, a platform that answers as
// the test says, scripted message boxes and resources of its own.
//
// Threads: the setup programs run on one thread; the current layer is
// swapped only while nothing else uses it.

#include "setup/common/SetupMessages.h"
#include "setup/common/SetupPlatform.h"
#include "setup/common/SetupResources.h"
#include "setup/common/SetupRoots.h"

#include <memory>

namespace didora::setup {

struct SetupLayer {
    SetupRoots roots;
    std::shared_ptr<SetupPlatform> platform;
    std::shared_ptr<ISetupMessageBoxes> messages;
    std::shared_ptr<const IResourceSource> resources;

    /// The real machine: the system roots, the Linux platform, boxes written
    /// to stderr and no resources.
    static SetupLayer System();

    /// The layer in use.
    static const SetupLayer& Current();
    /// Puts `layer` in use for good (a program's start: its window's boxes,
    /// its embedded resources). Members left empty keep the current ones.
    static void Install(SetupLayer layer);
};

/// Puts a layer in use for the life of this object, then the previous one
/// again. Members left empty keep the current ones.
class ScopedSetupLayer {
public:
    explicit ScopedSetupLayer(SetupLayer layer);
    ~ScopedSetupLayer();
    ScopedSetupLayer(const ScopedSetupLayer&) = delete;
    ScopedSetupLayer& operator=(const ScopedSetupLayer&) = delete;

private:
    SetupLayer m_previous;
};

} // namespace didora::setup
