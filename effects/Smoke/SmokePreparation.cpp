#include "effects/Smoke/SmokePreparation.h"

#include "effects/framework/EffectTaskHelpers.h"
#include "effects/framework/core/RenderStatus.h"
#include "engines/SelectionMaskForRect.h"
#include "image/core/Vector2.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace didora::smoke {

namespace {

constexpr float kNoValue = -FLT_MAX;

int32_t FloorLog2(uint32_t v)
{
    return 31 - __builtin_clz(v);
}

} // namespace

ProfileMaximum::ProfileMaximum(const std::vector<float>& profile) : m_count(static_cast<int32_t>(profile.size()))
{
    if (m_count <= 0)
        return;
    const int32_t levels = FloorLog2(static_cast<uint32_t>(m_count)) + 1;
    m_levels.resize(static_cast<size_t>(levels) * m_count);
    for (int32_t i = 0; i < m_count; ++i) {
        const float v = profile[static_cast<size_t>(i)];
        m_levels[static_cast<size_t>(i)] = v == MaskRegions::kNoSample ? kNoValue : v;
    }
    for (int32_t k = 1; k < levels; ++k) {
        const float* below = m_levels.data() + static_cast<size_t>(k - 1) * m_count;
        float* level = m_levels.data() + static_cast<size_t>(k) * m_count;
        const int32_t half = 1 << (k - 1);
        for (int32_t i = 0; i < m_count; ++i)
            level[i] = i + half < m_count ? std::max(below[i], below[i + half]) : below[i];
    }
}

bool ProfileMaximum::Maximum(int32_t first, int32_t last, float& value) const
{
    const int32_t k = FloorLog2(static_cast<uint32_t>(last - first + 1));
    const float* level = m_levels.data() + static_cast<size_t>(k) * m_count;
    value = std::max(level[first], level[last - (1 << k) + 1]);
    return value != kNoValue;
}

bool SmokePrepared::Draws() const
{
    for (const ColumnPlan& c : columns)
        if (c.drawn)
            return true;
    return false;
}

template <typename T>
std::shared_ptr<const SmokePrepared> PrepareSmoke(const Settings& settings, const RenderContext<T>& context,
                                                  AbortTester& abort, ProgressUpdateSink& progress)
{
    const std::shared_ptr<SmokePrepared> prepared = std::make_shared<SmokePrepared>();
    SmokePrepared& p = *prepared;
    p.settings = settings;
    const Settings& s = p.settings;
    abort.ThrowIfAborted();
    RandomGenerator gen(s.seed);

    const Rect& reference = context.referenceRect;
    const double scale = TaskPixelScale(context);
    p.pixelScale = scale;
    p.E = SmokeExpansionReach(s, reference, scale);
    p.Lc = ColumnLengthPixels(s, reference, scale);
    p.Lc1 = ColumnLengthPixels(s, reference, 1.0);
    p.soot = s.soot * 0.01;
    p.Lp = PuffSizePixels(s, reference, scale);
    p.Lp1 = PuffSizePixels(s, reference, 1.0);
    p.W = SmokeWaverReach(s, reference, scale);
    p.opacity = s.opacity * 0.0095 + 0.05;
    p.strength = s.lightStrength * 0.02;
    p.frame = SmokeFrame(s.direction);

    // The light comes from Light Direction; in the smoke frame, tilted 20
    // degrees out of the picture.
    const double l = s.lightDirection * 0.017453292;
    Vector2<double> light(std::cos(-l) * 0.93969262434253, std::sin(-l) * 0.93969262434253);
    light.Rotate(-0.017453292 * (90.0 - static_cast<double>(s.direction)));
    p.light = DoublePoint(light.x, light.y);

    // The columns: edges of the full-resolution selection facing the smoke
    // (without a selection, the whole reference rectangle is selected).
    MaskRegions regions;
    InitSmokeRegions(regions, p.frame);
    const Rect& searched = context.selectionRect;
    // An empty reference (no adaptive size) or an empty selection has no
    // column to rise from.
    const bool measurable = p.Lc > 0.0 && p.Lp > 0.0 && p.Lc1 > 0.0 && p.Lp1 > 0.0;
    if (measurable && !searched.IsEmpty()) {
        const auto maskB = SelectionMaskForDepth(context.fullMask, reference);
        // The search lays the columns out on the full-resolution mask and
        // brings them to rendered pixels afterwards: the widening it gives
        // them is measured in full-resolution pixels, for both smoke types.
        const double reach = SmokeExpansionReach(s, reference, 1.0);
        const double slope = s.billowing ? 0.05 : 0.0;
        int status = 0;
        regions.FindRegionsInPerspective<T>(status, abort, &progress, s.seed, searched, *maskB, reach, p.Lc1,
                                            s.startFromBottom, scale, slope);
        ThrowOnRenderStatus(KWResult(status));
    }
    // The search measures the column span in full-resolution pixels; the
    // kernels measure distances to the edge in rendered pixels.
    p.span = regions.depthScale / scale;
    p.columnCount = std::min(std::max(0, regions.count), static_cast<int32_t>(regions.regions.size()));
    p.widest = WidestRegion(regions);
    p.H = std::min(p.W, 20.0 * p.widest);
    p.margin = SmokeBaseMargin(s);
    p.layers = s.layered ? 2 : 1;
    p.columns.resize(static_cast<size_t>(p.columnCount));
    for (int32_t i = 0; i < p.columnCount; ++i)
        p.columns[static_cast<size_t>(i)].geometry = SmokeColumn::FromRegion(regions.regions[static_cast<size_t>(i)]);
    ClearSmokeRegions(regions);

    const IntPoint tileSize(searched.Width(), searched.Height());
    if (s.billowing) {
        BuildBillowingFields(p, gen, tileSize);
        PlanBillowingColumns(p, gen);
    } else {
        BuildWispyFields(p, gen, tileSize);
        PlanWispyColumns(p);
    }

    // Boxes, visits and second depths of the drawn columns.
    const int32_t up = CeilToInt(p.Lc);
    const int32_t down = CeilToInt(p.margin);
    for (ColumnPlan& c : p.columns) {
        if (!c.drawn)
            continue;
        const int32_t side = CeilToInt(c.reach);
        c.box = Rect(c.geometry.left - side, c.geometry.top - up, c.geometry.right + side, c.geometry.bottom + down);
        c.visit = p.frame.InverseMapBounds(c.box);
        SetColumnDepth(c.geometry, p.Lc, c.reach);
        c.edgeMaximum = ProfileMaximum(c.geometry.yProfile);
    }
    progress.SetProgress(1.0);
    return prepared;
}

template std::shared_ptr<const SmokePrepared>
PrepareSmoke<unsigned char>(const Settings&, const RenderContext<unsigned char>&, AbortTester&, ProgressUpdateSink&);
template std::shared_ptr<const SmokePrepared>
PrepareSmoke<unsigned short>(const Settings&, const RenderContext<unsigned short>&, AbortTester&, ProgressUpdateSink&);

} // namespace didora::smoke
