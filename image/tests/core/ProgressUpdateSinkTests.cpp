/*
 * Checks that a ProgressRange passes a fraction f to its parent sink as from + (to - from) * f,
 * and that ranges can be chained, re-aimed and deleted through the base class. A recording sink
 * ends the chain and keeps what it receives, so the tests see both the values and the number of
 * calls.
 */
#include "image/core/ProgressUpdateSink.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace didora {
namespace {

class RecordingSink : public ProgressUpdateSink {
public:
    void SetProgress(double fraction) override { values.push_back(fraction); }
    std::vector<double> values;
};

TEST(ProgressRangeTest, MapsFractionsAffinely)
{
    struct Case {
        double from, to, fraction, expected;
    };
    // Row one gives 0.1 + 0.4 * 0.5 = 0.3. When from exceeds to the span is negative: 0.8 - 0.6 *
    // 0.5 = 0.5.
    const Case cases[] = {
        {0.1, 0.5, 0.5, 0.3}, {0.1, 0.5, 0.0, 0.1}, {0.1, 0.5, 1.0, 0.5},
        {0.0, 1.0, 0.37, 0.37}, {0.8, 0.2, 0.5, 0.5}, {0.8, 0.2, 1.0, 0.2}, // backwards
        {0.0, 1.0, 1.5, 1.5},   {0.0, 1.0, -0.5, -0.5},                    // no clamping
    };
    for (const Case& c : cases) {
        RecordingSink parent;
        ProgressRange range(&parent, c.from, c.to);
        range.SetProgress(c.fraction);
        // Must stop the test on failure, since values[0] is read next.
        ASSERT_EQ(parent.values.size(), 1u);
        EXPECT_DOUBLE_EQ(parent.values[0], c.expected);
    }
}

TEST(ProgressRangeTest, NestedRangesCompose)
{
    RecordingSink root;
    ProgressRange outer(&root, 0.5, 1.0);
    ProgressRange inner(&outer, 0.2, 0.6);
    // Inner turns 1.0 into 0.6, which outer turns into 0.5 + 0.5 * 0.6 = 0.8.
    inner.SetProgress(1.0);
    inner.SetProgress(0.0);
    inner.SetProgress(0.5);
    ASSERT_EQ(root.values.size(), 3u);
    EXPECT_DOUBLE_EQ(root.values[0], 0.8);
    EXPECT_DOUBLE_EQ(root.values[1], 0.6);
    EXPECT_DOUBLE_EQ(root.values[2], 0.5 + 0.5 * 0.4);

    // Three levels: c + (d - c) * (a + (b - a) * f) at every step.
    ProgressRange third(&inner, 0.25, 0.75);
    third.SetProgress(0.5);
    EXPECT_DOUBLE_EQ(root.values.back(), 0.5 + 0.5 * (0.2 + 0.4 * 0.5));
}

TEST(ProgressRangeTest, DefaultsAndReaiming)
{
    ProgressRange unset;
    EXPECT_EQ(unset.parent, nullptr);
    EXPECT_EQ(unset.from, 0.0);
    EXPECT_EQ(unset.to, 1.0);
    unset.SetProgress(0.5); // no parent: dropped, no crash

    RecordingSink a, b;
    ProgressRange range(&a, 0.0, 1.0);
    range.SetProgress(0.25);
    // Re-aiming affects later calls only: b gets 0.5 + 0.2 * 0.5 = 0.6, while a keeps its 0.25.
    range.Set(&b, 0.5, 0.7);
    range.SetProgress(0.5);
    range.SetParent(&a);
    range.SetFrom(0.0);
    range.SetTo(2.0);
    range.SetProgress(0.5);
    EXPECT_EQ(a.values, (std::vector<double>{0.25, 1.0}));
    ASSERT_EQ(b.values.size(), 1u);
    EXPECT_DOUBLE_EQ(b.values[0], 0.6);
}

TEST(ProgressRangeTest, DummySinkAndOwnershipThroughBase)
{
    ResolutionIndependence::DummyProgressUpdateSink dummy;
    dummy.SetProgress(0.5);
    dummy.SetProgress(-3.0);
    ProgressRange intoDummy(&dummy, 0.0, 1.0);
    intoDummy.SetProgress(1.0);

    // Deleting through the base pointer never deletes the parent.
    RecordingSink parent;
    // The parent lives on the stack, so a range that deleted it would break the SetProgress call
    // after the reset.
    std::unique_ptr<ProgressUpdateSink> owned(new ProgressRange(&parent, 0.0, 0.5));
    owned->SetProgress(1.0);
    owned.reset();
    parent.SetProgress(0.9);
    EXPECT_EQ(parent.values, (std::vector<double>{0.5, 0.9}));
}

} // namespace
} // namespace didora
