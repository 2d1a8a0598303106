#include "plugin/PluginRun.h"

#include "image/core/DebugSupport.h"
#include "image/core/KWResult.h"
#include "plugin/FilterGlobals.h"
#include "plugin/HostRecord.h"
#include "plugin/PluginModule.h"
#include "plugin/ShapeMask.h"

namespace didora::plugin {

int32_t DoStart()
{
    if (!HostHasRequiredProcs())
        return KWResult::Cancelled;
    const int32_t r = BuildShapeMask(filterGlobals->shapeMask, true, filterGlobals->transparencyIsMask,
                                     filterGlobals->maskCoversAll);
    if (r != 0)
        return r;
    filterRecord->autoMask = 0;
    DebugLog("The render server link is not available.");
    return KWResult::Failed;
}

int32_t DoContinue()
{
    ClearHostRequests();
    return KWResult::Done;
}

int16_t DoFinish()
{
    DestroyFilterGlobals();
    filterRecord = nullptr;
    ReleaseSuites();
    return storedResult;
}

} // namespace didora::plugin
