#pragma once
// What a test leaves in the shared-memory folder.

#include "platform/sharedmemory/SharedObject.h"

#include <string>
#include <vector>

namespace didora::testing {

/// Our shared objects whose names contain `tag`.
inline std::vector<std::string> ObjectsContaining(const std::string& tag)
{
    std::vector<std::string> found;
    for (const std::string& name : platform::ListSharedObjects()) {
        if (name.find(tag) != std::string::npos)
            found.push_back(name);
    }
    return found;
}

} // namespace didora::testing
