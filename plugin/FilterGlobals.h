#pragma once
// The plug-in's state for one run of the filter inside the host.

#include "image/core/KWImageBuffer.h"

#include <memory>

namespace didora::plugin {

class FilterGlobals {
public:
    FilterGlobals();
    virtual ~FilterGlobals();

    FilterGlobals(const FilterGlobals&) = delete;
    FilterGlobals& operator=(const FilterGlobals&) = delete;

    /// Hooks for derived behaviour; the entry point calls the last one with 0
    /// right after construction.
    virtual void Hook1(int32_t) {}
    virtual void Hook2(int32_t) {}
    virtual void Hook3(int32_t) {}

    /// Where the effect applies, in host depth; null means the whole image.
    std::unique_ptr<KWImageBuffer> shapeMask;
    bool maskCoversAll = false;
    bool transparencyIsMask = false;
    bool outputToNewLayer = false;
    bool runningFromLayrix = false;
    bool dialogAccepted = true;
    bool suppressFinalRender = false;
    bool skipImageOnReconnect = false;
    bool applyFlag = false;
};

} // namespace didora::plugin
