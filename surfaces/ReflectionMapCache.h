#pragma once
// The reflection map a pipeline keeps prepared between chunks and renders, as
// an immutable snapshot: a map, once prepared, is never changed again. A map
// value, format or flag that differs from the held map's makes a new map
// that replaces the held one for later callers, while every render that
// still reads the old one keeps it alive through its own pointer. So a
// preview and a final render can overlap on one pipeline, each with its own
// map.
//
// Threads: Acquire may be called from any thread; callers that need a new
// map while another caller prepares one wait for it and then use it when it
// fits.

#include "effects/framework/core/AbortTester.h"
#include "image/core/PixelFormat.h"
#include "image/core/ProgressUpdateSink.h"
#include "surfaces/PreparedReflectionMap.h"
#include "surfaces/ReflectionMapSpec.h"

#include <memory>
#include <mutex>

namespace didora {

class ReflectionMapCache {
public:
    using MapPtr = std::shared_ptr<const PreparedReflectionMap>;

    /// A spec whose source is not 1: a new map without levels, and the held
    /// map stays. Otherwise the held map when it was prepared for a map value
    /// equal to `spec` (ReflectionMapSpec::SameMap), this format and this
    /// flag and holds at least one level, else a new map made by
    /// PrepareReflectionMap, which the cache then holds.
    /// Progress 0..1 only while a map is made. Throws what
    /// PrepareReflectionMap throws (RenderAbortException, std::bad_alloc,
    /// RenderException); the held map then stays as it was.
    MapPtr Acquire(const ReflectionMapSpec& spec, const PixelFormat& format, bool extended, AbortTester& abortTester,
                   ProgressUpdateSink* progress);

    /// Acquire from `cache`, or, without one, a map prepared for the caller
    /// alone.
    static MapPtr AcquireFrom(ReflectionMapCache* cache, const ReflectionMapSpec& spec, const PixelFormat& format,
                              bool extended, AbortTester& abortTester, ProgressUpdateSink* progress);

    /// The map held now; null before the first Acquire.
    MapPtr Held() const;

private:
    mutable std::mutex m_mutex;
    MapPtr m_map;
};

} // namespace didora
