/*
 * Checks the grouping of integer labels: which labels share a group, how many groups there are and
 * which 1-based position each group has. The small hand-written cases fix the rules with a few
 * labels each. The random case then drives LabelEquivalences and a simple list container with the
 * same calls and compares them as it goes, so the order of the groups is part of the contract. The
 * last case merges many labels, where the cost of scanning a list would show.
 */
#include "engines/LabelEquivalences.h"

#include <gtest/gtest.h>

#include <list>
#include <set>
#include <vector>

namespace didora {
namespace {

// The list-of-ordered-sets container that LabelEquivalences must match: a new
// group goes to the end, a merge keeps the earlier group in place, FindSet is
// the 1-based position of the group.
class ReferenceEquivalences {
public:
    void NewSet(int label)
    {
        for (const auto& g : groups)
            if (g.count(label))
                return;
        groups.push_back({label});
    }
    // Walks the list once. The first group holding a or b takes both labels and is remembered; if
    // a later group also holds one of them, its labels move into the first and it is erased. With
    // {1} {2} {3}, the pair (3, 1) gives {1,3} {2}.
    void AddEquivalence(int a, int b)
    {
        std::list<std::set<int>>::iterator first = groups.end();
        for (auto it = groups.begin(); it != groups.end(); ++it) {
            if (it->count(a) || it->count(b)) {
                if (first != groups.end()) {
                    if (first != it) {
                        first->insert(it->begin(), it->end());
                        // Groups are disjoint, so no third group can hold a or b. The walk must
                        // end here, since erase has made the iterator invalid.
                        groups.erase(it);
                    }
                    return;
                }
                it->insert(a);
                it->insert(b);
                first = it;
            }
        }
    }
    int FindSet(int label) const
    {
        int position = 1;
        for (const auto& g : groups) {
            if (g.count(label))
                return position;
            ++position;
        }
        return 0;
    }
    std::list<std::set<int>> groups;
};

TEST(LabelEquivalencesTest, SameLabelChangesNothing)
{
    LabelEquivalences eq;
    eq.NewSet(1);
    eq.NewSet(2);
    eq.AddEquivalence(1, 1);
    EXPECT_EQ(eq.Size(), 2);
    EXPECT_EQ(eq.FindSet(1), 1);
    EXPECT_EQ(eq.FindSet(2), 2);
}

TEST(LabelEquivalencesTest, LabelWithoutGroupJoinsTheOther)
{
    LabelEquivalences eq;
    eq.NewSet(1);
    eq.NewSet(2);
    eq.AddEquivalence(2, 7);  // 7 held by no group: joins {2}
    EXPECT_EQ(eq.FindSet(7), 2);
    eq.AddEquivalence(9, 1);  // 9 joins {1}
    EXPECT_EQ(eq.FindSet(9), 1);
    eq.AddEquivalence(20, 21);  // neither held: nothing
    EXPECT_EQ(eq.FindSet(20), 0);
    EXPECT_EQ(eq.FindSet(21), 0);
    EXPECT_EQ(eq.Size(), 2);
}

TEST(LabelEquivalencesTest, MergeKeepsTheEarlierGroupsPlace)
{
    LabelEquivalences eq;
    eq.NewSet(1);
    eq.NewSet(2);
    eq.NewSet(3);
    eq.AddEquivalence(3, 1);
    EXPECT_EQ(eq.FindSet(1), 1);
    EXPECT_EQ(eq.FindSet(3), 1);
    EXPECT_EQ(eq.FindSet(2), 2);
    EXPECT_EQ(eq.Size(), 2);

    // The new group starts at position 3 and moves to 2 when it merges into {2}.
    eq.NewSet(4);
    eq.AddEquivalence(4, 2);  // {1,3} {2,4}
    EXPECT_EQ(eq.Size(), 2);
    EXPECT_EQ(eq.FindSet(4), 2);
    eq.AddEquivalence(2, 3);  // {1,2,3,4}
    EXPECT_EQ(eq.Size(), 1);
    for (int label = 1; label <= 4; ++label)
        EXPECT_EQ(eq.FindSet(label), 1) << label;
    EXPECT_EQ(eq.FindSet(5), 0);
}

TEST(LabelEquivalencesTest, LaterGroupsMoveForwardAfterAMerge)
{
    LabelEquivalences eq;
    for (int label = 1; label <= 5; ++label)
        eq.NewSet(label);
    eq.AddEquivalence(4, 2);  // {1} {2,4} {3} {5}
    // Erasing the fourth group shifts only what stood behind it: 3 stays third, while 5 goes from
    // position 5 to 4.
    EXPECT_EQ(eq.FindSet(3), 3);
    EXPECT_EQ(eq.FindSet(5), 4);
    EXPECT_EQ(eq.FindSet(4), 2);
}

TEST(LabelEquivalencesTest, NewSetOfAHeldLabelKeepsGroupsDisjoint)
{
    LabelEquivalences eq;
    eq.NewSet(1);
    eq.NewSet(2);
    eq.AddEquivalence(1, 2);
    // 2 already sits in {1,2}; a second group for it would raise Size to 2 and leave its position
    // ambiguous.
    eq.NewSet(2);
    EXPECT_EQ(eq.Size(), 1);
    EXPECT_EQ(eq.FindSet(2), 1);
}

TEST(LabelEquivalencesTest, NegativeAndLargeLabels)
{
    LabelEquivalences eq;
    eq.NewSet(-5);
    eq.NewSet(2000000000);
    eq.NewSet(3);
    eq.AddEquivalence(3, -5);
    EXPECT_EQ(eq.FindSet(3), 1);
    EXPECT_EQ(eq.FindSet(2000000000), 2);
    EXPECT_EQ(eq.Size(), 2);
}

// Random labelling-like call sequences, FindSet interleaved with changes,
// compared with the list container.
TEST(LabelEquivalencesTest, MatchesTheListContainerOnRandomSequences)
{
    uint32_t state = 12345u;
    // Unsigned arithmetic wraps, so each run gives the same sequence. The low eight bits are
    // dropped because they repeat with short periods in a generator of this kind. n must not be 0.
    auto next = [&state](uint32_t n) {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 8) % n);
    };
    for (int round = 0; round < 20; ++round) {
        LabelEquivalences eq;
        ReferenceEquivalences ref;
        int counter = 1;
        for (int step = 0; step < 400; ++step) {
            const int action = next(10);
            // counter is the next label to hand out. While it is still 1 no group exists, so the
            // step becomes a NewSet.
            if (action < 3 || counter == 1) {
                eq.NewSet(counter);
                ref.NewSet(counter);
                ++counter;
            } else if (action < 9) {
                // Includes labels not yet handed out (counter .. counter + 2).
                const int a = 1 + next(static_cast<uint32_t>(counter + 2));
                const int b = 1 + next(static_cast<uint32_t>(counter + 2));
                // A label can join a group here before it is handed out, so a later
                // NewSet(counter) also meets labels that are already held.
                eq.AddEquivalence(a, b);
                ref.AddEquivalence(a, b);
            } else {
                const int probe = next(static_cast<uint32_t>(counter + 3));
                ASSERT_EQ(eq.FindSet(probe), ref.FindSet(probe)) << "round " << round << " step " << step;
            }
            ASSERT_EQ(eq.Size(), static_cast<int>(ref.groups.size()));
        }
        for (int label = 0; label < counter + 3; ++label)
            ASSERT_EQ(eq.FindSet(label), ref.FindSet(label)) << "round " << round << " label " << label;
    }
}

// A long chain of merges in the worst order for a list scan stays fast.
TEST(LabelEquivalencesTest, ManyLabelsAndMergesScale)
{
    LabelEquivalences eq;
    const int n = 200000;
    for (int label = 1; label <= n; ++label)
        eq.NewSet(label);
    // Joins (n, n-1) down to (2, 1), starting at the far end of the list. The pair {n-1, n} ends
    // at position n / 2. The second loop then links each pair to the one before it, down to (3,
    // 2), leaving one group.
    for (int label = n; label > 1; label -= 2)
        eq.AddEquivalence(label, label - 1);
    EXPECT_EQ(eq.Size(), n / 2);
    EXPECT_EQ(eq.FindSet(1), 1);
    EXPECT_EQ(eq.FindSet(2), 1);
    EXPECT_EQ(eq.FindSet(n), n / 2);
    for (int label = n; label > 2; label -= 2)
        eq.AddEquivalence(label - 1, label - 2);
    EXPECT_EQ(eq.Size(), 1);
    EXPECT_EQ(eq.FindSet(n), 1);
}

} // namespace
} // namespace didora
