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
#include "image/core/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <vector>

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

/// The outcome of LabelInBands: per band of rows, its provisional labels'
/// final indices.
struct BandLabels {
    /// Row tops of the bands, and the plane's height at the end.
    std::vector<int32_t> tops;
    /// Per band, where its labels start in `final`.
    std::vector<int64_t> starts;
    /// Final index of provisional label p of band b at starts[b] + p (entry 0
    /// of a band is unused).
    std::vector<int32_t> final;
    /// Number of final indices (components).
    int components = 0;

    const int32_t* Table(int band) const { return final.data() + starts[static_cast<size_t>(band)]; }
    int Bands() const { return static_cast<int>(tops.size()) - 1; }
};

namespace provisional_detail {

/// Union-find over the bands' groups whose roots are the smallest member.
inline int32_t Root(std::vector<int32_t>& parent, int32_t n)
{
    while (parent[static_cast<size_t>(n)] != n) {
        int32_t& p = parent[static_cast<size_t>(n)];
        p = parent[static_cast<size_t>(p)];
        n = p;
    }
    return n;
}

inline void Join(std::vector<int32_t>& parent, int32_t a, int32_t b)
{
    a = Root(parent, a);
    b = Root(parent, b);
    if (a < b)
        parent[static_cast<size_t>(b)] = a;
    else if (b < a)
        parent[static_cast<size_t>(a)] = b;
}

} // namespace provisional_detail

/// The provisional pass over `bands` bands of rows at once (ParallelFor on
/// `threads` threads), each band labelled as a plane of its own with at most
/// labels 1 .. limit - 1, then the bands joined where marked pixels touch
/// across their seams. The final indices number the components (8-connected
/// groups of marked pixels) in raster order of their first pixel, which is
/// the numbering the one raster pass gives while it never refuses a label.
///
/// Returns false, with every marked pixel holding the marker again, when a
/// band needs more labels than `limit` allows, or when the one raster pass
/// over the whole plane would open more than `rasterLimit` labels (it then
/// refuses labels, and only that pass gives its result). rowStart(y) runs
/// before every row of the bands and may throw.
template <typename L, typename RowFn, typename RowStartFn>
bool LabelInBands(RowFn row, int32_t width, int32_t height, int bands, int threads, int limit, int64_t rasterLimit,
                  RowStartFn rowStart, BandLabels& out)
{
    const L marker = std::numeric_limits<L>::max();
    bands = static_cast<int>(std::max<int64_t>(1, std::min<int64_t>(bands, height)));
    out.tops.resize(static_cast<size_t>(bands) + 1);
    for (int b = 0; b <= bands; ++b)
        out.tops[static_cast<size_t>(b)] = static_cast<int32_t>(int64_t(height) * b / bands);
    const auto bandRow = [&](int band) {
        const int32_t top = out.tops[static_cast<size_t>(band)];
        return [&row, top](int32_t y) { return row(top + y); };
    };

    // Each band alone; its groups are numbered in raster order within it.
    std::vector<int> counters(static_cast<size_t>(bands), 1);
    std::vector<std::vector<int32_t>> groups(static_cast<size_t>(bands));
    std::vector<int32_t> groupCounts(static_cast<size_t>(bands), 0);
    std::atomic<bool> refused(false);
    ParallelFor(bands, threads, [&](int band) {
        if (refused.load())
            return;
        const int32_t top = out.tops[static_cast<size_t>(band)];
        LabelEquivalences equivalences;
        int& counter = counters[static_cast<size_t>(band)];
        const bool fits = LabelProvisionally<L>(
            bandRow(band), width, out.tops[static_cast<size_t>(band) + 1] - top, equivalences, counter,
            [limit](int next) { return next < limit; }, true, [&](int32_t y) { rowStart(top + y); }, [](int32_t) {});
        if (!fits) {
            refused = true;
            return;
        }
        std::vector<int32_t>& g = groups[static_cast<size_t>(band)];
        g.assign(static_cast<size_t>(counter), -1);
        for (int label = 1; label < counter; ++label)
            g[static_cast<size_t>(label)] = equivalences.FindSet(label) - 1;
        groupCounts[static_cast<size_t>(band)] = equivalences.Size();
    });

    // Labels a raster pass opens that the bands did not, less those the bands
    // opened on their first rows below a marked pixel.
    int64_t rasterOpenings = 0;
    std::vector<int32_t> groupStarts(static_cast<size_t>(bands) + 1, 0);
    std::vector<int32_t> parent;
    if (!refused) {
        for (int b = 0; b < bands; ++b) {
            rasterOpenings += counters[static_cast<size_t>(b)] - 1;
            groupStarts[static_cast<size_t>(b) + 1] =
                groupStarts[static_cast<size_t>(b)] + groupCounts[static_cast<size_t>(b)];
        }
        parent.resize(static_cast<size_t>(groupStarts.back()));
        for (size_t n = 0; n < parent.size(); ++n)
            parent[n] = static_cast<int32_t>(n);
        for (int b = 1; b < bands; ++b) {
            const L* above = row(out.tops[static_cast<size_t>(b)] - 1);
            const L* current = row(out.tops[static_cast<size_t>(b)]);
            const std::vector<int32_t>& upper = groups[static_cast<size_t>(b) - 1];
            const std::vector<int32_t>& lower = groups[static_cast<size_t>(b)];
            const int32_t upperStart = groupStarts[static_cast<size_t>(b) - 1];
            const int32_t lowerStart = groupStarts[static_cast<size_t>(b)];
            for (int32_t x = 0; x < width; ++x) {
                const L c = current[x];
                if (c == 0)
                    continue;
                bool touches = false;
                for (int32_t u = std::max(0, x - 1); u <= std::min(width - 1, x + 1); ++u) {
                    if (above[u] == 0)
                        continue;
                    touches = true;
                    provisional_detail::Join(parent, lowerStart + lower[c], upperStart + upper[above[u]]);
                }
                if (touches && (x == 0 || current[x - 1] == 0))
                    --rasterOpenings;
            }
        }
    }
    if (refused || rasterOpenings > rasterLimit) {
        ParallelFor(bands, threads, [&](int band) {
            for (int32_t y = out.tops[static_cast<size_t>(band)]; y < out.tops[static_cast<size_t>(band) + 1]; ++y) {
                L* r = row(y);
                for (int32_t x = 0; x < width; ++x)
                    r[x] = r[x] != 0 ? marker : L(0);
            }
        });
        return false;
    }

    // A component's first pixel opens the smallest group of it (bands in
    // order, groups in raster order within them).
    std::vector<int32_t> rank(parent.size());
    int components = 0;
    for (size_t n = 0; n < parent.size(); ++n) {
        const int32_t r = provisional_detail::Root(parent, static_cast<int32_t>(n));
        rank[n] = r == static_cast<int32_t>(n) ? components++ : rank[static_cast<size_t>(r)];
    }
    out.components = components;
    out.starts.assign(static_cast<size_t>(bands), 0);
    int64_t size = 0;
    for (int b = 0; b < bands; ++b) {
        out.starts[static_cast<size_t>(b)] = size;
        size += counters[static_cast<size_t>(b)];
    }
    out.final.assign(static_cast<size_t>(size), -1);
    for (int b = 0; b < bands; ++b) {
        const std::vector<int32_t>& g = groups[static_cast<size_t>(b)];
        int32_t* table = out.final.data() + out.starts[static_cast<size_t>(b)];
        for (size_t label = 1; label < g.size(); ++label)
            table[label] = rank[static_cast<size_t>(groupStarts[static_cast<size_t>(b)] + g[label])];
    }
    return true;
}

} // namespace didora
