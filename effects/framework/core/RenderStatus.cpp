/*
 * Translates an engine's status code into an exception and folds the codes of several tasks into
 * one result.
 */
#include "effects/framework/core/RenderStatus.h"

#include "effects/framework/core/RenderException.h"

#include <new>

namespace didora {

namespace {

// The fixed text replaces the library's own wording, while handlers for std::bad_alloc still
// match.
class BadAllocation : public std::bad_alloc {
public:
    const char* what() const noexcept override { return "bad allocation"; }
};

} // namespace

void ThrowOnRenderStatus(const KWResult& status)
{
    switch (status.Code()) {
    case KWResult::Done:
        return;
    case KWResult::Cancelled:
        throw RenderAbortException();
    case KWResult::OutOfMemory:
        throw BadAllocation();
    default:
        throw RenderException();
    }
}

void CombineResults(KWResult& accumulated, const KWResult& next)
{
    const int32_t acc = accumulated.Code();
    switch (next.Code()) {
    case KWResult::OutOfMemory:
        accumulated = KWResult::OutOfMemory;
        break;
    case KWResult::Failed:
        // An accumulated OutOfMemory is left alone here, so -108 followed by -1 stays -108, just
        // as -1 followed by -108 ends at -108: the order of the tasks does not matter.
        if (acc == KWResult::Cancelled || acc == KWResult::Done)
            accumulated = KWResult::Failed;
        break;
    case KWResult::Cancelled:
        if (acc == KWResult::Done)
            accumulated = KWResult::Cancelled;
        break;
    default:
        break;
    }
}

} // namespace didora
