/*
 * Sets up what the wispy kernel reads while drawing. BuildWispyFields sets the curves, the fade-in
 * length and two sets of noise fields from the settings and the prepared lengths; PlanWispyColumns
 * then decides per column whether it is drawn, how far it reaches and how solid its middle is. The
 * plan reads K, so the fields must be built first, and E, H and widest must be set by then.
 */
#include "effects/Smoke/SmokeWispy.h"

#include <algorithm>
#include <cstdint>

namespace didora::smoke {

void BuildWispyFields(SmokePrepared& p, RandomGenerator& gen, const IntPoint& tileSize)
{
    const Settings& s = p.settings;
    const double r = s.roughness;
    const double M = 4.0 * p.Lp1 * (2.0 - r * 0.01);
    const double M2 = std::max(5.0 * p.Lp1, 0.15 * p.Lc1);
    p.J = std::min(0.25 * p.Lc, 1.5 * p.Lp);
    // Settings keeps Expansion at -10 or more, so K falls from 0.25 to 0 and does not go negative.
    p.K = s.expansion >= 0 ? 0.25 : 0.25 + 0.025 * s.expansion;
    p.b1 = BiasCurve(0.6);
    p.b2 = BiasCurve(0.6);
    p.b3 = BiasCurve(0.7);
    p.fade = BiasCurve(0.5 * (1.0 - 0.01 * s.opacity) + 0.25);

    p.wave.clear();
    p.wave.reserve(kFieldCount);
    for (int32_t i = 0; i < kFieldCount; ++i) {
        // Two statements fix which draw is the width; as arguments of one call their order would
        // be unspecified.
        const double g1 = gen.NextDoubleInRange(0.8, 1.2);
        const double g2 = gen.NextDoubleInRange(0.8, 1.2);
        p.wave.emplace_back(DoublePoint(g1 * M, g2 * M), 0.5, FieldSeed(s.seed, i), r * 0.005, p.pixelScale, false,
                            tileSize, true);
    }
    p.breakup.clear();
    p.breakup.reserve(kFieldCount);
    for (int32_t i = 0; i < kFieldCount; ++i) {
        const double g1 = gen.NextDoubleInRange(0.8, 1.2);
        const double g2 = gen.NextDoubleInRange(0.8, 1.2);
        // 1.2000000000000002 is the double just above 1.2.
        if (i % 2 != 0)
            p.breakup.emplace_back(DoublePoint(g1 * 1.2000000000000002 * p.Lp1, g2 * 0.7 * M2), 0.4,
                                   FieldSeed(s.seed, i), p.pixelScale, false, tileSize, false);
        else
            p.breakup.emplace_back(DoublePoint(g1 * 3.0 * p.Lp1, g2 * M2), 0.5, FieldSeed(s.seed, i), p.pixelScale,
                                   false, tileSize, false);
    }
}

void PlanWispyColumns(SmokePrepared& p)
{
    const BiasCurve narrow(0.3);
    for (ColumnPlan& c : p.columns) {
        const int32_t w = c.geometry.width;
        c.reach = p.E + p.H;
        c.waver = p.H;
        c.drawn = w >= 7;
        if (!c.drawn)
            continue;
        const double R = static_cast<double>(w) / p.widest;
        // Narrow columns are thinned.
        c.thinning = R < 0.2 ? narrow.Apply(R / 0.2) : 1.0;
        // At most 0.125, as R is at most 1, so the divisor 1 - core in Step stays well above 0.
        c.core = p.K * 0.5 * R;
    }
}

} // namespace didora::smoke
