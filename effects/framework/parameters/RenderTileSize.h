#pragma once
// The edge of the square chunks a final render is cut into, from the
// machine's physical memory, the "Favor Speed Factor" preference and two
// constants of the effect. Stateless; safe on any thread.

#include <cstdint>

namespace didora {

/// Chunk edge in pixels: sqrt(M x edge^2 / (mib x 1048576) x (lo + speed x
/// (hi - lo))) in single precision, M the total physical memory in bytes;
/// truncated, rounded up to a multiple of 16 and at least 512. `speed` is
/// clamped to 0..1 (NaN counts as 0); the result never exceeds 2^30.
int RenderTileSizeForMemory(float speed, int referenceEdge, int mibPerReferenceChunk, float lo, float hi);

/// The same for a given amount of physical memory.
int RenderTileSizeForMemoryBytes(uint64_t physicalBytes, float speed, int referenceEdge, int mibPerReferenceChunk,
                                 float lo, float hi);

/// Total physical memory in bytes as the system reports it (sysconf), read
/// afresh on every call, or the override when one is set.
uint64_t TotalPhysicalMemoryBytes();

/// Makes TotalPhysicalMemoryBytes answer `bytes` (0 removes the override);
/// for tests that need machine-independent chunking.
void SetPhysicalMemoryOverride(uint64_t bytes);

/// The "Favor Speed Factor" preference (top level, default 50) clamped to the
/// slider's 0..100 and scaled by 0.01f: the speed the pipelines pass above.
float FavorSpeedFraction();

} // namespace didora
