/*
 * Checks the render test helpers themselves: image comparison, generated images, rendering with
 * chosen chunks and threads, and the invariance check. To prove that the last one can fail, a
 * small effect is defined whose output depends on how the work is divided. Its mode travels in the
 * parameter map to the pipeline, which builds one stage; the stage makes a task for each cell, and
 * the task stamps a number into the pixels. A pass-through filter serves as the well-behaved
 * counterpart and, with an outcome parameter, as a failing render.
 */
#include "effects/framework/EffectFilter.h"
#include "effects/framework/RenderStage.h"
#include "effects/framework/TileRenderStageTask.h"
#include "effects/testing/FakeHostAdapter.h"
#include "effects/testing/PassThroughFilter.h"
#include "effects/testing/RenderTestSupport.h"
#include "image/core/FourCC.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <cstring>

namespace didora {
namespace {

const PixelFormat kRgba(ColorModelRGB, 3, true);
// Mode() stores the mode under this key and BuildStages reads it back; the filter declares no
// parameter for it.
const int32_t kModeCode = FourCC("Tmod");

/// Effects that break invariance on purpose: mode 1 stamps the chunk index
/// into the first sample of every pixel, mode 2 the number of cells, mode 3
/// nothing at all (pass-through).
template <typename T>
class StampTask : public TileRenderStageTask<T> {
public:
    StampTask(RenderStage<T>* s, RenderContext<T>* c, boost::shared_ptr<Image<T>> cell, int mode, int cells)
        : TileRenderStageTask<T>(s, c, std::move(cell)), m_mode(mode), m_cells(cells)
    {
    }
    void Run() override
    {
        Image<T>& cell = *this->tile;
        // The chunk index changes with the chunk layout and the cell count with the thread count,
        // so each mode breaks exactly one kind of invariance.
        const T stamp = static_cast<T>(m_mode == 1 ? this->context->chunkIndex : m_cells);
        for (int32_t y = cell.Bounds().top; y < cell.Bounds().bottom; ++y)
            for (int32_t x = cell.Bounds().left; x < cell.Bounds().right; ++x)
                if (m_mode == 1 || m_mode == 2)
                    *cell.PixelAddress(x, y) = stamp;
    }

private:
    int m_mode;
    int m_cells;
};

template <typename T>
class StampStage : public RenderStage<T> {
public:
    explicit StampStage(int mode) : m_mode(mode) {}
    void CreateTasks(std::vector<boost::shared_ptr<RenderStageTask<T>>>& tasks, int threadCount,
                     RenderContext<T>* ctx) override
    {
        // The callback runs for each cell view and hands the task threadCount as its number of
        // cells, which is the value mode 2 stamps. It captures by reference, so it must not be
        // kept beyond this call.
        CreateCellTasks(tasks, threadCount, ctx, [&](boost::shared_ptr<Image<T>> view) {
            return boost::shared_ptr<RenderStageTask<T>>(new StampTask<T>(this, ctx, view, m_mode, threadCount));
        });
    }
    void InputRectFor(const Rect& chunk, const Rect&, RenderContext<T>*, const IntPoint&, Rect& result) override
    {
        // A stamped pixel needs no neighbours, so the input is the chunk itself without a margin.
        result = chunk;
    }

private:
    int m_mode;
};

template <typename T>
class StampPipeline : public RenderPipeline<T> {
public:
    explicit StampPipeline(Filter* owner) : RenderPipeline<T>(owner) {}
    void BuildStages(const ParameterMap& parameters) override
    {
        // Stages from an earlier build are dropped first; otherwise rendering again with another
        // mode would run the old stamp as well.
        this->stages.clear();
        this->stages.push_back(
            boost::shared_ptr<RenderStage<T>>(new StampStage<T>(ParameterValueAsInt(parameters, kModeCode))));
    }
};

class StampFilter : public EffectFilter<StampPipeline> {
public:
    void DeclareParameters() override {}
    QString InternalName() const override { return QStringLiteral("Stamp"); }
};

ParameterMap Mode(int mode)
{
    ParameterMap map;
    map.insert(kModeCode, mode);
    return map;
}

TEST(RenderTestSupport, ComparesDownToTheWorstSample)
{
    const boost::shared_ptr<KWImageBuffer> a = MakeTestImage(20, 10, 2, kRgba, 7);
    const boost::shared_ptr<KWImageBuffer> b = MakeTestImage(20, 10, 2, kRgba, 7);
    EXPECT_TRUE(CompareImages(*a, *b).Identical());
    EXPECT_EQ(CompareImages(*a, *b).Describe(), "identical");

    *b->At<uint16_t>(3, 4, 2) = static_cast<uint16_t>(*a->At<uint16_t>(3, 4, 2) ^ 0x100);
    *b->At<uint16_t>(9, 1, 0) = static_cast<uint16_t>(*a->At<uint16_t>(9, 1, 0) ^ 0x1);
    // The flipped bits differ by 256 at (3, 4) and by 1 at (9, 1). The smaller one comes first in
    // row order, so the reported position must belong to the largest difference, not to the first
    // found.
    const ImageComparison d = CompareImages(*a, *b);
    EXPECT_TRUE(d.comparable);
    EXPECT_EQ(d.maxDifference, 256);
    EXPECT_EQ(d.x, 3);
    EXPECT_EQ(d.y, 4);
    EXPECT_EQ(d.channel, 2);
    EXPECT_EQ(d.differingSamples, 2);
    // The tolerance is inclusive: a difference of 256 is within 256.
    EXPECT_TRUE(d.Within(256));
    EXPECT_FALSE(d.Within(255));
    EXPECT_NE(d.Describe().find("(3, 4) channel 2"), std::string::npos);

    const boost::shared_ptr<KWImageBuffer> other = MakeTestImage(20, 11, 2, kRgba, 7);
    EXPECT_FALSE(CompareImages(*a, *other).comparable);
    EXPECT_FALSE(CompareImages(*a, *MakeTestImage(20, 10, 1, kRgba, 7)).Identical());
}

TEST(RenderTestSupport, TestImagesSpanTheRange)
{
    for (int32_t bytes : {1, 2}) {
        const boost::shared_ptr<KWImageBuffer> img = MakeTestImage(33, 17, bytes, kRgba, 5);
        const uint32_t max = bytes == 2 ? 32768 : 255;
        // The extremes start at the wrong ends, so both ends of the range must really occur in the
        // image for the checks below to pass.
        uint32_t lo = max, hi = 0;
        for (int32_t y = 0; y < 17; ++y)
            for (int32_t x = 0; x < 33; ++x)
                for (int32_t c = 0; c < 4; ++c) {
                    const uint32_t v = bytes == 2 ? *img->At<uint16_t>(x, y, c) : *img->At<uint8_t>(x, y, c);
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                }
        EXPECT_EQ(lo, 0u);
        EXPECT_EQ(hi, max);
        EXPECT_TRUE(CompareImages(*img, *MakeTestImage(33, 17, bytes, kRgba, 5)).Identical());
        EXPECT_FALSE(CompareImages(*img, *MakeTestImage(33, 17, bytes, kRgba, 6)).Identical());
    }
    const boost::shared_ptr<KWImageBuffer> mask = MakeEllipseMask(Rect(10, 10, 50, 30), 1, 4.0);
    // (30, 20) is the centre of the ellipse and fully selected; the corner of its bounding
    // rectangle lies outside the curve.
    EXPECT_EQ(*mask->At<uint8_t>(30, 20), 255);
    EXPECT_EQ(*mask->At<uint8_t>(10, 10), 0);
}

TEST(RenderTestSupport, RendersWithTheRequestedChunksAndCells)
{
    const boost::shared_ptr<Filter> stamp(new StampFilter);
    const boost::shared_ptr<KWImageBuffer> source = MakeTestImage(64, 40, 1, kRgba, 2);
    const int poolSize = QThreadPool::globalInstance()->maxThreadCount();

    RenderTestOptions o;
    o.chunkEdge = 32; // 2 x 2 chunks, the bottom row first
    RenderTestResult r = RenderForTest(stamp, source, kRgba, Mode(1), o);
    ASSERT_EQ(r.result.Code(), 0);
    // The four image corners fall into four different chunks, so their stamps show the order:
    // bottom left 0, bottom right 1, top left 2, top right 3.
    EXPECT_EQ(*r.output->At<uint8_t>(0, 39), 0);
    EXPECT_EQ(*r.output->At<uint8_t>(63, 39), 1);
    EXPECT_EQ(*r.output->At<uint8_t>(0, 0), 2);
    EXPECT_EQ(*r.output->At<uint8_t>(63, 0), 3);
    // The stamp goes into channel 0 only, so channel 1 still shows the source.
    EXPECT_EQ(*r.output->At<uint8_t>(5, 5, 1), *source->At<uint8_t>(5, 5, 1));

    o.threads = 6;
    r = RenderForTest(stamp, source, kRgba, Mode(2), o);
    ASSERT_EQ(r.result.Code(), 0);
    // Six threads give a cell count of 6, which proves that the option reached the stage.
    EXPECT_EQ(*r.output->At<uint8_t>(10, 10), 6);
    EXPECT_EQ(QThreadPool::globalInstance()->maxThreadCount(), poolSize); // restored

    // A failed render reports its code; unwritten chunks stay zero.
    const boost::shared_ptr<Filter> pass(new PassThroughFilter);
    ParameterMap fail;
    fail.insert(PassThroughFilter::kOutcomeCode, -1);
    r = RenderForTest(pass, source, kRgba, fail, o);
    EXPECT_EQ(r.result.Code(), -1);
    EXPECT_EQ(*r.output->At<uint8_t>(0, 0), 0);
}

TEST(RenderTestSupport, InvarianceCheckPassesAndCatchesFaults)
{
    const RenderInvarianceReport pass = CheckRenderInvariance(boost::shared_ptr<Filter>(new PassThroughFilter), {});
    EXPECT_TRUE(pass.Identical()) << pass.Describe();

    RenderInvarianceOptions masked;
    masked.withMask = true;
    masked.selection = Rect(10, 5, 120, 90);
    const RenderInvarianceReport withMask =
        CheckRenderInvariance(boost::shared_ptr<Filter>(new PassThroughFilter), {}, masked);
    EXPECT_TRUE(withMask.Identical()) << withMask.Describe();

    const boost::shared_ptr<Filter> stamp(new StampFilter);
    const RenderInvarianceReport chunks = CheckRenderInvariance(stamp, Mode(1));
    EXPECT_FALSE(chunks.Identical());
    // In this row of comparisons, second index 0 varies only the threads and 1 only the chunks.
    // Mode 1 must therefore fail at 1, and mode 2 below the other way round.
    EXPECT_TRUE(chunks.comparisons[0][0].Identical()); // threads alone change nothing
    EXPECT_FALSE(chunks.comparisons[0][1].Identical());
    EXPECT_FALSE(chunks.comparisons[1][1].Identical());

    const RenderInvarianceReport cells = CheckRenderInvariance(stamp, Mode(2));
    EXPECT_FALSE(cells.comparisons[0][0].Identical());
    EXPECT_TRUE(cells.comparisons[0][1].Identical()); // chunks alone change nothing
    EXPECT_NE(cells.Describe().find("many threads, one chunk"), std::string::npos);

    ParameterMap fail;
    // A failing render must not count as invariant, even though every variant fails in the same
    // way.
    fail.insert(PassThroughFilter::kOutcomeCode, -108);
    EXPECT_FALSE(CheckRenderInvariance(boost::shared_ptr<Filter>(new PassThroughFilter), fail).Identical());
}

} // namespace
} // namespace didora
