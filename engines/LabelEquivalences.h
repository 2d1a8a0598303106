#pragma once
// Which provisional labels of a two-pass connected-component labelling belong
// to one component.
//
// The container behaves as an ordered list of disjoint groups of labels:
// NewSet appends a group, AddEquivalence joins the groups of two labels (the
// group that was created first keeps its place, the later one leaves the list
// and every group after it moves one place forward), and FindSet tells the
// 1-based position of a label's group. The labeller turns that position minus
// one into the final component index, so the numbering follows the order in
// which groups were created.
//
// Internally the groups form a union-find forest whose roots are always the
// earliest-created label group of their set; positions are computed once per
// batch of FindSet calls instead of by scanning the list, so a labelling run
// costs near-linear time in the number of labels and equivalences.
//
// One object belongs to one labelling run on one thread; it has no locks.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace didora {

class LabelEquivalences {
public:
    LabelEquivalences() = default;

    /// Appends a new group holding only `label`. A label that some group
    /// already holds stays where it is and no group is created (groups stay
    /// disjoint).
    void NewSet(int label);

    /// Records that a and b belong together. When both are held by groups the
    /// two groups become one, at the place of the earlier group; when only one
    /// is held the other label joins that group; when neither is held nothing
    /// is recorded.
    void AddEquivalence(int a, int b);

    /// The 1-based position of the group holding `label` in the list of
    /// groups (creation order, merged groups removed); 0 when no group holds it.
    int FindSet(int label);

    /// Number of groups.
    int Size() const { return m_groupCount; }

    /// Forgets every label and group.
    void Clear();

private:
    static constexpr int32_t kNone = -1;

    struct Element {
        int32_t parent;  ///< element index; a root is its own parent
        int32_t group;   ///< for roots: index into m_groupAlive (creation order)
    };

    /// Element index of `label`, or kNone when no group holds it.
    int32_t ElementOf(int label) const;
    /// Makes an element for a label that no group holds yet.
    int32_t AddElement(int label, int32_t parent, int32_t group);
    int32_t Root(int32_t element);
    /// Joins the set rooted at `src` into the one rooted at `dst`.
    void Merge(int32_t dst, int32_t src);
    void UpdatePositions();

    // Labels 0 .. kDenseLimit - 1 are looked up in a vector, others in a map.
    static constexpr int kDenseLimit = 1 << 28;
    std::vector<int32_t> m_dense;                 ///< label -> element, kNone when absent
    std::unordered_map<int, int32_t> m_sparse;    ///< other labels -> element

    std::vector<Element> m_elements;
    std::vector<uint8_t> m_groupAlive;   ///< per created group, in creation order
    std::vector<int32_t> m_position;     ///< per created group: 1-based position when alive
    int m_groupCount = 0;
    bool m_positionsValid = true;
};

} // namespace didora
