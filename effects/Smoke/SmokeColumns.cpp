/*
 * Turns mask regions into smoke columns and manages the region list they come from. FromRegion
 * copies bounds and profiles, so a column stays valid after ClearSmokeRegions has freed its
 * region.
 */
#include "effects/Smoke/SmokeColumns.h"

#include <algorithm>

namespace didora::smoke {

SmokeColumn SmokeColumn::FromRegion(const MaskRegion& region)
{
    SmokeColumn c;
    c.left = region.bounds.left;
    c.top = region.bounds.top;
    c.right = region.bounds.right;
    c.bottom = region.bounds.bottom;
    c.width = c.right - c.left;
    // The mean of the first and last pixel column: left 10 and width 4 give 11.5.
    c.cx = c.left + (c.width - 1) / 2.0;
    c.start = region.mappedLeft;
    c.end = region.mappedRight;
    c.centre = region.centre;
    c.halfExtent = region.halfExtent;
    c.depth = region.depth;
    c.xProfile = region.columnProfile;
    c.yProfile = region.rowProfile;
    return c;
}

void SetColumnDepth(SmokeColumn& c, double length, double reach)
{
    // With width 100, length 200 and reach 50 the depth is 160; at height 200 the column is 100 +
    // 100 x 200 / 160 = 225 wide, 62.5 more on each side.
    c.columnDepth = reach > 0.0 ? c.width * 0.4 * length / reach : 1e9;
}

void InitSmokeRegions(MaskRegions& regions, const Transform2D& frame)
{
    regions.regions.clear();
    regions.count = 0;
    regions.filled = false;
    regions.workBounds = Rect(0, 0, 0, 0);
    regions.transform = frame;
}

void ClearSmokeRegions(MaskRegions& regions)
{
    // Swapping with a temporary releases the storage too, which clear() would keep.
    std::vector<MaskRegion>().swap(regions.regions);
    regions.filled = false;
}

int32_t WidestRegion(const MaskRegions& regions)
{
    int32_t widest = 0;
    // The count can exceed the list, as after ClearSmokeRegions, and a negative one would become
    // huge as size_t, so both are bounded here.
    const size_t n = std::min(regions.regions.size(), static_cast<size_t>(std::max(0, regions.count)));
    for (size_t i = 0; i < n; ++i)
        widest = std::max(widest, regions.regions[i].bounds.right - regions.regions[i].bounds.left);
    return widest;
}

} // namespace didora::smoke
