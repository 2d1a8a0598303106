/*
 * Resolves label equivalences with a union-find forest: an element stands for one label, and a
 * root carries the number of the group it was created with. NewSet and AddEquivalence build the
 * forest, while FindSet goes from label to element to root to group and reads the group's position
 * from a cached table. NewSet and Merge mark that table stale, and the next FindSet rebuilds it,
 * so lookups are cheapest when they follow the last change.
 */
#include "engines/LabelEquivalences.h"

#include <utility>

namespace didora {

int32_t LabelEquivalences::ElementOf(int label) const
{
    if (label >= 0 && label < kDenseLimit) {
        const size_t i = static_cast<size_t>(label);
        return i < m_dense.size() ? m_dense[i] : kNone;
    }
    const auto it = m_sparse.find(label);
    return it == m_sparse.end() ? kNone : it->second;
}

int32_t LabelEquivalences::AddElement(int label, int32_t parent, int32_t group)
{
    const int32_t e = static_cast<int32_t>(m_elements.size());
    m_elements.push_back(Element{parent == kNone ? e : parent, group});
    if (label >= 0 && label < kDenseLimit) {
        const size_t i = static_cast<size_t>(label);
        if (i >= m_dense.size()) {
            // Grow geometrically so a run of increasing labels costs amortised O(1).
            size_t n = m_dense.size() < 64 ? 64 : m_dense.size() * 2;
            // A first label of 100 takes n from 64 to 128. The skipped entries are filled with
            // kNone, which is how ElementOf tells that they are absent.
            while (n <= i)
                n *= 2;
            if (n > static_cast<size_t>(kDenseLimit))
                n = static_cast<size_t>(kDenseLimit);
            m_dense.resize(n, kNone);
        }
        m_dense[i] = e;
    } else {
        m_sparse[label] = e;
    }
    return e;
}

// Shortens the path while climbing, so it changes the forest. With parents 3 -> 2 -> 1 -> 0, a
// call on 3 links 3 to 1, moves to 1, links 1 to 0 and ends at 0.
int32_t LabelEquivalences::Root(int32_t element)
{
    int32_t e = element;
    while (m_elements[static_cast<size_t>(e)].parent != e) {
        Element& cur = m_elements[static_cast<size_t>(e)];
        // Path halving: point every other element at its grandparent.
        cur.parent = m_elements[static_cast<size_t>(cur.parent)].parent;
        e = cur.parent;
    }
    return e;
}

void LabelEquivalences::NewSet(int label)
{
    if (ElementOf(label) != kNone)
        return;
    const int32_t group = static_cast<int32_t>(m_groupAlive.size());
    m_groupAlive.push_back(1);
    AddElement(label, kNone, group);
    ++m_groupCount;
    m_positionsValid = false;
}

// Both arguments must be roots, since a label that joined a group later has kNone as its group.
// The caller picks the older group as dst.
void LabelEquivalences::Merge(int32_t dst, int32_t src)
{
    if (dst == src)
        return;
    Element& s = m_elements[static_cast<size_t>(src)];
    m_groupAlive[static_cast<size_t>(s.group)] = 0;
    s.parent = dst;
    --m_groupCount;
    m_positionsValid = false;
}

void LabelEquivalences::AddEquivalence(int a, int b)
{
    if (a == b)
        return;
    const int32_t ea = ElementOf(a);
    const int32_t eb = ElementOf(b);
    if (ea == kNone && eb == kNone)
        return;
    if (ea == kNone) {
        // Joining an existing group leaves the list of groups unchanged, so the cached positions
        // stay valid.
        AddElement(a, Root(eb), kNone);
        return;
    }
    if (eb == kNone) {
        AddElement(b, Root(ea), kNone);
        return;
    }
    const int32_t ra = Root(ea);
    const int32_t rb = Root(eb);
    if (ra == rb)
        return;
    // The group created first keeps its place in the list.
    if (m_elements[static_cast<size_t>(ra)].group < m_elements[static_cast<size_t>(rb)].group)
        Merge(ra, rb);
    else
        Merge(rb, ra);
}

void LabelEquivalences::UpdatePositions()
{
    // Alive flags 1, 0, 1 give positions 1, 0, 2.
    m_position.assign(m_groupAlive.size(), 0);
    int32_t position = 0;
    for (size_t g = 0; g < m_groupAlive.size(); ++g) {
        if (m_groupAlive[g])
            m_position[g] = ++position;
    }
    m_positionsValid = true;
}

int LabelEquivalences::FindSet(int label)
{
    const int32_t e = ElementOf(label);
    if (e == kNone)
        return 0;
    if (!m_positionsValid)
        UpdatePositions();
    const int32_t r = Root(e);
    return m_position[static_cast<size_t>(m_elements[static_cast<size_t>(r)].group)];
}

void LabelEquivalences::Clear()
{
    m_dense.clear();
    m_sparse.clear();
    m_elements.clear();
    m_groupAlive.clear();
    m_position.clear();
    m_groupCount = 0;
    m_positionsValid = true;
}

} // namespace didora
