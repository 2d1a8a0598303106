// End-to-end renders of Animal Fur through the real tile drivers: every coat
// pattern gives the same bytes whatever the thread count and chunking.

#include "effects/AnimalFur/tests/AnimalFurTestSupport.h"
#include "effects/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

namespace didora {
namespace {

using furtest::DefaultFurParameters;
using furtest::MakeFurFilter;

struct PatternCase {
    const char* name;
    int32_t pattern;
};

const PatternCase kPatterns[] = {
    {"original", kFurPatternOriginal}, {"cheetah", kFurPatternCheetah}, {"dalmatian", kFurPatternDalmatian},
    {"giraffe", kFurPatternGiraffe},   {"leopard", kFurPatternLeopard}, {"tiger", kFurPatternTiger},
    {"zebra", kFurPatternZebra},
};

class AnimalFurRenderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureRenderTestApplication(); }
};

TEST_F(AnimalFurRenderTest, EveryPatternIsIndependentOfThreadsAndChunks)
{
    for (const PatternCase& c : kPatterns) {
        SCOPED_TRACE(c.name);
        ParameterMap map = DefaultFurParameters();
        map[kFurPatternType] = c.pattern;
        RenderInvarianceOptions options;
        options.withMask = true;
        options.smallChunkEdge = 75; // four chunks of the 150 x 110 picture
        const RenderInvarianceReport report = CheckRenderInvariance(MakeFurFilter(), map, options);
        EXPECT_TRUE(report.Identical()) << report.Describe();
    }
}

} // namespace
} // namespace didora
