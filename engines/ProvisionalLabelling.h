#pragma once
// The provisional pass shared by the connected-component and the edge-region
// labellers: a raster walk over a plane of labels in which marked pixels hold
// the plane's marker value (the largest value of its label type) and all
// others 0.
//
// Each marked pixel looks at its left, upper-left, upper and upper-right
// neighbours inside the plane, in that order; it takes the label of the last
// one that has a label and records an equivalence whenever two of them
// differ. Without a labelled neighbour it opens a new label (NewSet, counter
// += 1) when `openLabel` allows it, and gets 0 otherwise. Pixels connected
// through any of their eight neighbours end in one group of equivalences.

#include "engines/LabelEquivalences.h"

#include <cstdint>
#include <limits>

namespace didora {

/// Plane: rows of `width` labels of type L; row(y) for y in 0..height-1.
/// canOpen(counter) -> bool decides whether a new label may be opened;
/// returning false from it leaves the pixel at 0. rowStart(y) and rowEnd(y)
/// run before and after every row (cancellation, progress); they may throw.
/// Returns false when the pass stopped early because stopOnRefusal is set
/// and a label was refused (the plane is then partly labelled).
template <typename L, typename RowFn, typename CanOpenFn, typename RowStartFn, typename RowEndFn>
bool LabelProvisionally(RowFn row, int32_t width, int32_t height, LabelEquivalences& equivalences, int& counter,
                        CanOpenFn canOpen, bool stopOnRefusal, RowStartFn rowStart, RowEndFn rowEnd)
{
    const L marker = std::numeric_limits<L>::max();
    for (int32_t y = 0; y < height; ++y) {
        rowStart(y);
        L* current = row(y);
        const L* above = y > 0 ? row(y - 1) : nullptr;
        for (int32_t x = 0; x < width; ++x) {
            if (current[x] != marker)
                continue;
            L c = 0;
            auto look = [&](L n) {
                if (n == 0)
                    return;
                if (c != 0 && c != n)
                    equivalences.AddEquivalence(static_cast<int>(n), static_cast<int>(c));
                c = n;
            };
            if (x > 0)
                look(current[x - 1]);
            if (above) {
                if (x > 0)
                    look(above[x - 1]);
                look(above[x]);
                if (x + 1 < width)
                    look(above[x + 1]);
            }
            if (c == 0) {
                if (canOpen(counter)) {
                    equivalences.NewSet(counter);
                    c = static_cast<L>(counter);
                    ++counter;
                } else if (stopOnRefusal) {
                    return false;
                }
            }
            current[x] = c;
        }
        rowEnd(y);
    }
    return true;
}

} // namespace didora
