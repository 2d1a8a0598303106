#pragma once
// Base of the procedural field family: a seeded permutation of 0..4095, the
// same permutation taken modulo the field's hash range, and the tiling data.
// Every field addresses its per-cell data (lattice values, flags, feature
// seeds, brick identities) through LatticeHash, so equal seeds give equal
// fields on every machine and render tasks that build their own copies meet
// without seams.
//
// The draw order of the constructor is part of the preset format.

#include "image/core/Rect.h"

#include <cmath>
#include <cstdint>

namespace didora {

class NewField {
public:
    static constexpr int32_t kTableSize = 4096;
    static constexpr int32_t kTableMask = 4095;

    /// Stores the tiling data and shuffles the tables with a generator seeded
    /// with `seed`: for i = 0..4095, j = NextInt(4096) and entries i and j
    /// swap in both tables. `modulus` is the hash range (256 for lattice,
    /// cell and brick fields, 4096 for ProbabilityField); values outside
    /// 1..4096 are clamped into it. Never fails.
    NewField(int32_t seed, bool tileable, IntPoint tileSize, int32_t modulus);
    virtual ~NewField() = default;

    NewField(const NewField&) = default;
    NewField& operator=(const NewField&) = default;

    /// The hash of lattice point (i, j), in [0, modulus). Takes the low twelve
    /// bits of each coordinate, so negative coordinates are valid and the hash
    /// repeats every 4096 lattice cells in each direction.
    int32_t LatticeHash(int32_t i, int32_t j) const
    {
        return hashTable[permutation[i & kTableMask] ^ (j & kTableMask)];
    }

    // Field data; read-only once constructed. hashTable[i] == permutation[i] % modulus.
    bool tileable = false;
    int32_t tileWidth = 0;   ///< repeat width of a tileable field, in feature-size units
    int32_t tileHeight = 0;  ///< repeat height of a tileable field
    int32_t modulus = 256;   ///< number of distinct hash values
    int32_t permutation[kTableSize];
    int32_t hashTable[kTableSize];
};

namespace FieldLimits {

/// Cell sizes (in sampled pixels) are kept within these bounds so that no
/// preset value can make a reciprocal infinite or a lattice index NaN.
constexpr double kMinCellSize = 1e-6;
constexpr double kMaxCellSize = 1e9;
/// Largest number of cells fitted across a tile; octave loops double it a few
/// times and it must stay far from the int range.
constexpr int32_t kMaxPeriod = 1 << 24;
/// Lattice coordinates are saturated to +-2^30 before they become integers.
constexpr double kMaxLatticeCoordinate = 1073741824.0;

/// A cell size kept within [kMinCellSize, kMaxCellSize]; NaN, zero and
/// negative sizes become kMinCellSize.
inline double SanitizedCellSize(double size)
{
    if (!(size >= kMinCellSize))
        return kMinCellSize;
    return size > kMaxCellSize ? kMaxCellSize : size;
}

/// floor(v + 0.5) limited to [low, high]; NaN gives low.
int32_t RoundedCount(double v, int32_t low, int32_t high);

/// Splits a lattice coordinate into its integer floor and the fraction
/// v - floor(v) in [0, 1). Coordinates beyond +-2^30 (or NaN) are saturated
/// (NaN to 0) with fraction 0, so the integer and its successor never overflow.
inline void SplitCoordinate(double v, int32_t& index, double& fraction)
{
    const double f = std::floor(v);
    if (f >= -kMaxLatticeCoordinate && f <= kMaxLatticeCoordinate) {
        index = static_cast<int32_t>(f);
        fraction = v - f;
        return;
    }
    index = f > 0.0 ? static_cast<int32_t>(kMaxLatticeCoordinate)
                    : (f < 0.0 ? -static_cast<int32_t>(kMaxLatticeCoordinate) : 0);
    fraction = 0.0;
}

} // namespace FieldLimits

} // namespace didora
