#pragma once
// What a Smoke render prepares once and every cell then reads: the values
// derived from the setting, the light vector, the columns found along the
// shape's edges in the smoke frame with how each is drawn, and the noise
// fields of the smoke type.
//
// The preparation depends only on the setting, the full-resolution selection
// mask (fully selected over the reference rectangle when the job has none),
// the selection and reference rectangles and the pixel scale, never on a
// chunk or cell; the random draws happen in one fixed order. So every cell
// of every chunk draws the same columns from the same fields and cells join
// without seams. Once made it is immutable and read by many tasks at once.
//
// Lengths are in rendered pixels except Lc1 and Lp1 (full-resolution
// pixels), which the noise fields take together with the pixel scale so that
// their features keep their size in image pixels at every preview scale.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768): the depth
// of the selection mask the columns are searched in.

#include "effects/Smoke/SmokeColumns.h"
#include "effects/Smoke/SmokeParameters.h"
#include "effects/framework/core/AbortTester.h"
#include "effects/framework/parameters/RenderContext.h"
#include "engines/FractalFields.h"
#include "engines/NoiseField.h"
#include "image/core/Numeric.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/RandomGenerator.h"
#include "image/core/Rect.h"

#include <memory>

#include <cstdint>
#include <vector>

namespace didora::smoke {

/// Noise fields per family; column i, layer j reads index (i + j) mod 10.
constexpr int32_t kFieldCount = 10;

/// The seed of field i of a family: Random Seed + i, wrapping.
inline int32_t FieldSeed(int32_t seed, int32_t i)
{
    return static_cast<int32_t>(static_cast<uint32_t>(seed) + static_cast<uint32_t>(i));
}

/// The largest of a profile's samples over a range of entries, answered in
/// constant time (a sparse table of maxima over runs of 2^k entries).
class ProfileMaximum {
public:
    ProfileMaximum() = default;
    /// Entries of 1e9 (no sample) take no part.
    explicit ProfileMaximum(const std::vector<float>& profile);
    /// The largest sample among entries first..last (both inclusive, within
    /// the profile, first <= last); false when none of them holds a sample.
    bool Maximum(int32_t first, int32_t last, float& value) const;

private:
    int32_t m_count = 0;
    std::vector<float> m_levels; ///< level k holds m_count entries, the maximum of [i, i + 2^k)
};

/// How one column is drawn.
struct ColumnPlan {
    SmokeColumn geometry;       ///< with its second depth set from Lc and `reach`
    bool drawn = false;         ///< false: the type leaves it out (too narrow)
    double reach = 0.0;         ///< P, the sideways reach
    double waver = 0.0;         ///< the meander amplitude: H (wispy) or Hr (billowing)
    double thinning = 1.0;      ///< wispy: the narrow-column factor
    double core = 0.0;          ///< the flat core of the side profile: Kr (wispy) or Kb (billowing)
    double weight = 0.0;        ///< billowing: R x opacity
    Rect box;                   ///< the column box in the smoke frame
    Rect visit;                 ///< the box taken back to rendered pixels (InverseMapBounds)
    ProfileMaximum edgeMaximum; ///< over the y profile: bounds how far below its edge a point lies
};

struct SmokePrepared {
    Settings settings;
    Transform2D frame;          ///< T, the smoke frame
    double pixelScale = 1.0;    ///< image pixels per rendered pixel
    double E = 0.0;             ///< expansion reach at the pixel scale
    double Lc = 0.0, Lc1 = 0.0; ///< column length at the pixel scale / at full resolution
    double Lp = 0.0, Lp1 = 0.0; ///< puff size at the pixel scale / at full resolution
    double W = 0.0;             ///< waver reach at the pixel scale
    double H = 0.0;             ///< min(W, 20 maxW)
    double soot = 0.0;          ///< Soot x 0.01
    double opacity = 0.0;       ///< Overall Opacity x 0.0095 + 0.05
    double strength = 0.0;      ///< Light Strength x 0.02
    double margin = 0.0;        ///< SmokeBaseMargin
    double span = 0.0;          ///< U, the column span of the search, in rendered pixels
    DoublePoint light;          ///< L, in the smoke frame, length cos 20 degrees
    int32_t layers = 1;
    int32_t columnCount = 0;         ///< n, every region of the search
    int32_t widest = 0;              ///< maxW
    std::vector<ColumnPlan> columns; ///< n entries, in the search's order

    // Wispy.
    double J = 0.0; ///< height above the base where the fade-in ends
    double K = 0.0; ///< the side profile's core before the width factor
    BiasCurve b1{0.6}, b2{0.6}, b3{0.7};
    BiasCurve fade{0.5};
    std::vector<FBMField<double>> wave;      ///< both types: move the columns sideways
    std::vector<NoiseField<double>> breakup; ///< wispy: break the columns up; billowing: the puffs

    // Billowing.
    double Jb = 0.0;
    double Kb = 0.0;
    BiasCurve puffCurve{0.5}, lengthCurve{0.75}, waveCurve{0.65}, textureCurve{0.5};
    BiasCurve densityCurve{0.04}, sootCurve{0.75}, lightCurve{0.5}, alphaCurve{0.2};
    std::vector<TurbulenceField<double>> texture;

    /// Any column drawn at all.
    bool Draws() const;
};

/// Prepares a render of `settings` for `context`: the derived values, the
/// column search over the full-resolution selection (progress 0..1 on
/// `progress`), the noise fields and the column plans, in the fixed order of
/// the random draws. Throws RenderAbortException when cancelled,
/// std::bad_alloc when out of memory.
template <typename T>
std::shared_ptr<const SmokePrepared> PrepareSmoke(const Settings& settings, const RenderContext<T>& context,
                                                  AbortTester& abort, ProgressUpdateSink& progress);

extern template std::shared_ptr<const SmokePrepared>
PrepareSmoke<unsigned char>(const Settings&, const RenderContext<unsigned char>&, AbortTester&, ProgressUpdateSink&);
extern template std::shared_ptr<const SmokePrepared>
PrepareSmoke<unsigned short>(const Settings&, const RenderContext<unsigned short>&, AbortTester&, ProgressUpdateSink&);

// The two smoke types' parts of the preparation (SmokeWispy.cpp,
// SmokeBillowing.cpp): the noise fields, drawing from `gen` in their order,
// and the column plans (geometry already copied, reach and drawing left to
// the type; billowing draws one number per column wide enough).
void BuildWispyFields(SmokePrepared& p, RandomGenerator& gen, const IntPoint& tileSize);
void PlanWispyColumns(SmokePrepared& p);
void BuildBillowingFields(SmokePrepared& p, RandomGenerator& gen, const IntPoint& tileSize);
void PlanBillowingColumns(SmokePrepared& p, RandomGenerator& gen);

} // namespace didora::smoke
