#pragma once
// Builds the paths of a BoltParameters object: main bolts between two points,
// split recursively at jittered midpoints, and branch walks that wander from a
// start point and fork into sub-branches.
//
// Every random draw comes from a local RandomGenerator seeded explicitly, in a
// fixed order, so equal settings, points and seeds give identical paths on any
// thread and in any tile. Seed sums wrap in 32-bit two's complement.

#include "engines/BoltParameters.h"
#include "image/core/RandomGenerator.h"

#include <cstdint>

namespace didora {

/// Decides where side branches leave a path. One schedule serves a whole main
/// bolt; every branch walk makes its own.
struct BranchSchedule {
    /// With c = branching * 0.01 (branching clamped to 0..100, NaN as 0):
    /// firstOffset = clamp(1 - 10 c, 0, 1), spacing = 1.2 - 0.9 c, generator
    /// seeded with `seed`, next = firstOffset + NextDoubleTo(spacing).
    BranchSchedule(double branching, int32_t seed);

    double firstOffset = 0.0;
    double spacing = 0.0;
    double next = 0.0; ///< fraction of the path after which the next branch may leave
    RandomGenerator generator;
};

/// A main-bolt segment end: position and t, the parameter along the main bolt
/// (1 at its start, 0 at its end).
struct BoltSegmentEnd {
    BoltSegmentEnd() = default;
    BoltSegmentEnd(double px, double py, double pt) : x(px), y(py), t(pt) {}

    double x = 0.0;
    double y = 0.0;
    double t = 0.0;
};

class BoltBuilder {
public:
    /// Builds one main bolt from start to end with its side branches. The side
    /// branches are appended to bolt.paths as they complete, the main path
    /// after them. Its first point carries the flash flag, its last point the
    /// flag !endWithoutFlash.
    static void Build(BoltParameters& bolt, const BoltPoint& start, const BoltPoint& end, bool endWithoutFlash,
                      int32_t seed);

    /// Walks one branch from `start` (its first point, flash flag included)
    /// along `direction` for `length` pixels in steps of bolt.step, starting
    /// sub-branches while depth < 4, and appends it after its sub-branches.
    /// The walk stops at the first point outside bolt.rect grown by ceil(the
    /// current width), and after at most 2^20 steps.
    static void Subdivide(BoltParameters& bolt, const BoltPoint& start, const DoublePoint& direction, double length,
                          int32_t seed, int32_t depth);

    /// Internal step of Build: splits the segment p0..p1 until its pieces are
    /// no longer than bolt.step (nor shorter than 2^-20 of totalLength),
    /// appending each leaf's end point to `path` and starting side branches
    /// from the leaves as `schedule` decides.
    static void SplitSegment(BoltParameters& bolt, const BoltSegmentEnd& p0, double startWidth,
                             const BoltSegmentEnd& p1, double endWidth, int32_t seed, double totalLength,
                             BranchSchedule& schedule, BoltPath& path, const DoublePoint& direction);
};

} // namespace didora
