/*
 * Prepares what the billowing kernel reads per pixel: three families of seeded noise fields with
 * their shaping curves, and one plan per column saying whether it is drawn and how far it wavers.
 * Both functions take numbers from the generator they are given, so the order and count of draws
 * are part of the picture: adding, dropping or moving one changes the smoke a seed gives.
 */
#include "effects/Smoke/SmokeBillowing.h"

#include <algorithm>
#include <cstdint>

namespace didora::smoke {

void BuildBillowingFields(SmokePrepared& p, RandomGenerator& gen, const IntPoint& tileSize)
{
    const Settings& s = p.settings;
    const double r = s.roughness;
    p.Jb = std::min(2.0 * p.Lp, 0.1 * p.Lc);
    // Step divides by 1 - core, so this must stay below 1. At expansion -10 it is 0.5 - 0.5 = 0,
    // and the density then falls off from the centre line outwards.
    p.Kb = s.expansion >= 0 ? 0.1 : 0.5 + 0.05 * s.expansion;

    p.puffCurve = BiasCurve(0.3 * (1.0 - p.opacity) + 0.6);
    p.texture.clear();
    p.texture.reserve(kFieldCount);
    for (int32_t i = 0; i < kFieldCount; ++i) {
        // One factor scales both cell axes, so cells differ in size between fields but keep their
        // 1.3 to 1 proportion.
        const double q = gen.NextDoubleInRange(0.75, 1.25);
        p.texture.emplace_back(DoublePoint(q * 1.3 * p.Lp1, q * p.Lp1), 1.0, FieldSeed(s.seed, i), 0.002 * r + 0.5,
                               p.pixelScale, false, tileSize, true);
    }
    p.wave.clear();
    p.wave.reserve(kFieldCount);
    for (int32_t i = 0; i < kFieldCount; ++i) {
        const double q = gen.NextDoubleInRange(0.75, 1.25);
        p.wave.emplace_back(DoublePoint(q * 13.0 * p.Lp1, q * 13.0 * p.Lp1), 0.5, FieldSeed(s.seed, i),
                            0.005 * r + 0.25, p.pixelScale, false, tileSize, true);
    }
    p.lengthCurve = BiasCurve(0.75);
    p.breakup.clear();
    p.breakup.reserve(kFieldCount);
    for (int32_t i = 0; i < kFieldCount; ++i) {
        const double q = gen.NextDoubleInRange(0.6, 1.4);
        p.breakup.emplace_back(DoublePoint(4.0 * p.Lp1 * q, q * std::max(5.0 * p.Lp1, p.Lc1)), 0.75,
                               FieldSeed(s.seed, i), p.pixelScale, false, tileSize, false);
    }
    p.waveCurve = BiasCurve(0.65);
    p.textureCurve = BiasCurve(0.002 * r + 0.4);

    p.densityCurve = BiasCurve(0.04);
    p.sootCurve = BiasCurve(0.75);
    // The bias runs from 0.1 with p.soot at 0 to 0.25 with p.soot at 1.
    p.lightCurve = BiasCurve((0.4 + 0.6 * p.soot) * 0.25);
    p.alphaCurve = BiasCurve(0.2);
}

void PlanBillowingColumns(SmokePrepared& p, RandomGenerator& gen)
{
    const bool several = p.columnCount > 1;
    for (ColumnPlan& c : p.columns) {
        const SmokeColumn& g = c.geometry;
        const int32_t w = g.width;
        // Set before the early exits, so a skipped column is marked as not drawn; its other plan
        // values are not updated.
        c.drawn = false;
        // Too narrow: not drawn, and no number drawn.
        if (w < 5)
            continue;
        const double R = static_cast<double>(w) / p.widest;
        double Hr = p.H;
        if (several)
            Hr = Hr * gen.NextDoubleInRange(0.5, 1.0);
        // A column whose edge is not at least 0.35 Lc tall wavers less.
        Hr = Hr * ClampDouble(0.35 * p.Lc / (g.bottom - g.top), 0.0, 1.0);
        // Narrow and small against the puffs: not drawn (its number is spent).
        if (R < 0.1 && 0.5 * p.Lp > w)
            continue;
        c.drawn = true;
        c.waver = Hr;
        c.reach = p.E + Hr;
        c.core = p.Kb;
        // A column half as wide as p.widest gets half the opacity as its weight.
        c.weight = R * p.opacity;
    }
}

} // namespace didora::smoke
