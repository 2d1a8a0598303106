#include "surfaces/ReflectionMapCache.h"

namespace didora {

ReflectionMapCache::MapPtr ReflectionMapCache::Acquire(const ReflectionMapSpec& spec, const PixelFormat& format,
                                                       bool extended, AbortTester& abortTester,
                                                       ProgressUpdateSink* progress)
{
    // No map needs no preparation, and leaves the held map for the renders
    // that come back to it.
    if (spec.source != 1) {
        auto none = std::make_shared<PreparedReflectionMap>();
        PrepareReflectionMap(*none, spec, format, extended, abortTester, progress);
        return none;
    }
    // Held while a map is made: a second caller wanting the same map waits
    // for it instead of loading it again.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_map && m_map->levelCount >= 1 && m_map->builtSpec.SameMap(spec) && m_map->builtFormat == format &&
        m_map->builtExtended == extended)
        return m_map;
    auto fresh = std::make_shared<PreparedReflectionMap>();
    PrepareReflectionMap(*fresh, spec, format, extended, abortTester, progress);
    m_map = fresh;
    return m_map;
}

ReflectionMapCache::MapPtr ReflectionMapCache::AcquireFrom(ReflectionMapCache* cache, const ReflectionMapSpec& spec,
                                                           const PixelFormat& format, bool extended,
                                                           AbortTester& abortTester, ProgressUpdateSink* progress)
{
    ReflectionMapCache own;
    return (cache ? *cache : own).Acquire(spec, format, extended, abortTester, progress);
}

ReflectionMapCache::MapPtr ReflectionMapCache::Held() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_map;
}

} // namespace didora
