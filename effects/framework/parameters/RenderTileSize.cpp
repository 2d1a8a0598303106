/*
 * Turns physical memory and a speed setting into the edge length of square render chunks.
 * RenderTileSizeForMemory feeds the detected or overridden memory size into
 * RenderTileSizeForMemoryBytes, which does the arithmetic; FavorSpeedFraction supplies a speed
 * already in the range it expects.
 */
#include "effects/framework/parameters/RenderTileSize.h"

#include "effects/framework/parameters/ProductIdentity.h"
#include "effects/framework/parameters/SettingsKeys.h"

#include <QSettings>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <unistd.h>

namespace didora {

namespace {

std::atomic<uint64_t> g_memoryOverride{0};

// Exactly representable as a float, and far enough below the int limit that adding 15 when
// rounding cannot overflow.
constexpr float kLargestEdge = 1073741824.0f; // 2^30

} // namespace

uint64_t TotalPhysicalMemoryBytes()
{
    const uint64_t forced = g_memoryOverride.load(std::memory_order_relaxed);
    if (forced != 0)
        return forced;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

void SetPhysicalMemoryOverride(uint64_t bytes)
{
    g_memoryOverride.store(bytes, std::memory_order_relaxed);
}

int RenderTileSizeForMemoryBytes(uint64_t physicalBytes, float speed, int referenceEdge, int mibPerReferenceChunk,
                                 float lo, float hi)
{
    // Written as a negated comparison so that NaN, which fails every comparison, also becomes 0.
    if (!(speed >= 0.0f))
        speed = 0.0f;
    speed = std::min(speed, 1.0f);
    const float m = static_cast<float>(physicalBytes);
    // Widened first, since an edge above 46340 would overflow a 32-bit square.
    const int64_t edgeSquared = static_cast<int64_t>(referenceEdge) * referenceEdge;
    const float k = static_cast<float>(edgeSquared) / (static_cast<float>(mibPerReferenceChunk) * 1048576.0f);
    const float a = lo + speed * (hi - lo);
    // With 8 GiB, edge 1024, 256 MiB, lo 0.25, hi 0.75 and speed 0.5, m * k is 33554432 and a is
    // 0.5, so e is 4096.
    float e = std::sqrt((m * k) * a);
    // Guard the conversion: NaN (no memory figure, odd constants) gives the
    // minimum, an enormous figure the largest edge.
    if (!(e >= 0.0f))
        e = 0.0f;
    e = std::min(e, kLargestEdge);
    int edge = static_cast<int>(e);
    // Rounds up to a multiple of 16: 1000 becomes 1008, while 1008 stays.
    edge = (edge + 15) / 16 * 16;
    return edge > 512 ? edge : 512;
}

int RenderTileSizeForMemory(float speed, int referenceEdge, int mibPerReferenceChunk, float lo, float hi)
{
    return RenderTileSizeForMemoryBytes(TotalPhysicalMemoryBytes(), speed, referenceEdge, mibPerReferenceChunk, lo,
                                        hi);
}

float FavorSpeedFraction()
{
    QSettings settings(ProductIdentity::MakerName(), ProductIdentity::ProductFolderName());
    bool ok = false;
    int value = settings.value(PreferenceKeys::FavorSpeedFactor, 50).toInt(&ok);
    // A missing preference reads as 50, but a stored value that is no integer counts as 0.
    if (!ok)
        value = 0;
    value = std::clamp(value, 0, 100);
    return static_cast<float>(value) * 0.01f;
}

} // namespace didora
