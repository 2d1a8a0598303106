// A cancelled render must stop within a few rows wherever it is: the long
// passes of the engines ask their tester as they go, not only between
// passes. Each pass below runs on an image large enough that the old
// between-passes questions never reached the count at which the tester
// starts to say "cancelled".

#include "engines/ContourIterator.h"
#include "engines/MultirateGaussianBlur.h"
#include "engines/SelectionMaskForRect.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace didora {
namespace {

/// Says "cancelled" from its `from`-th question on (never with from 0) and
/// counts the questions, from any thread.
class CountingTester : public AbortTester {
public:
    explicit CountingTester(int from) : m_from(from) {}
    bool IsAborted() override
    {
        const int n = ++asked;
        return m_from > 0 && n >= m_from;
    }
    std::atomic<int> asked{0};

private:
    int m_from;
};

struct LongPass {
    std::string name;
    std::function<void(AbortTester&)> run;
};

std::vector<LongPass> LongPasses()
{
    return {
        {"multirate blur of 512 x 512",
         [](AbortTester& abort) {
             SingleChannelImage<float> image(Rect(0, 0, 512, 512));
             image.Fill(1.0f);
             MultirateGaussianBlur blur;
             blur.Init(6.0f, 6.0f, Rect(64, 64, 448, 448), 0);
             blur.Apply(image, abort, nullptr, 0.0, 1.0);
         }},
        {"multirate blur on four threads",
         [](AbortTester& abort) {
             SingleChannelImage<float> image(Rect(0, 0, 512, 512));
             image.Fill(1.0f);
             MultirateGaussianBlur blur;
             blur.Init(6.0f, 6.0f, Rect(64, 64, 448, 448), 0);
             blur.threads = 4;
             blur.Apply(image, abort, nullptr, 0.0, 1.0);
         }},
        {"contour walk over a uniform mask",
         [](AbortTester& abort) {
             SingleChannelImage<unsigned char> mask(Rect(0, 0, 256, 512));
             mask.Fill(255);
             ContourIterator<unsigned char> cells(mask, 127);
             cells.abort = &abort;
             cells.BeginRect(mask.Bounds());
             while (cells.IsValid())
                 cells.Advance();
         }},
        {"fully selected mask of 4096 rows",
         [](AbortTester& abort) { SelectionMaskForRect(nullptr, Rect(0, 0, 64, 4096), &abort); }},
    };
}

TEST(Cancellation, LongPassesAskAsTheyGoAndStopWhenCancelled)
{
    constexpr int kCancelAt = 12;
    for (const LongPass& pass : LongPasses()) {
        SCOPED_TRACE(pass.name);
        CountingTester never(0);
        pass.run(never);
        EXPECT_GT(never.asked.load(), 4 * kCancelAt);

        CountingTester cancelling(kCancelAt);
        EXPECT_THROW(pass.run(cancelling), RenderAbortException);
        // Stopped soon after the first question that said so (helpers
        // already under way ask once more each).
        EXPECT_LT(cancelling.asked.load(), never.asked.load() / 2);
    }
}

} // namespace
} // namespace didora
