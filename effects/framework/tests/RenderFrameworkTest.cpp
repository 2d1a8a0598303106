/*
 * Exercises the pieces that carry a render from stages to results. A stage splits its output into
 * cell tasks, ProcessTask runs a task and turns whatever it throws into a result code, and
 * CombineResults reduces the codes of many tasks to one. Further tests cover the abort flags that
 * running tasks poll, the progress that is weighted over chunks, and the pipeline's defaults and
 * chunk order. The final rendering abort flag is shared by all its testers, so a test that raises
 * it has to clear it again by constructing a new tester.
 */
#include "effects/framework/FinalRenderingAbort.h"
#include "effects/framework/FinalRenderingProgress.h"
#include "effects/framework/LowPriorityAbort.h"
#include "effects/framework/ProcessTask.h"
#include "effects/framework/RenderPipeline.h"
#include "effects/framework/RenderStage.h"
#include "effects/framework/RenderStageTaskProgress.h"
#include "effects/framework/TileRenderStageTask.h"
#include "effects/framework/core/AbortTester.h"
#include "effects/framework/core/RenderStatus.h"
#include "effects/framework/parameters/RenderContext.h"

#include <QtConcurrent>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>

namespace didora {
namespace {

/// A task whose Run does what the test says.
template <typename T>
class LambdaTask : public RenderStageTask<T> {
public:
    explicit LambdaTask(std::function<void()> body) : m_body(std::move(body)) {}
    void Run() override { m_body(); }

private:
    // Bodies in these tests often capture locals by reference. That holds because every run here
    // blocks until the task has ended.
    std::function<void()> m_body;
};

// Wraps the body in a task and runs it on the calling thread. The shared pointer owns the task,
// and an exception from the body comes back as a code.
template <typename T>
KWResult RunOne(std::function<void()> body)
{
    return ProcessTask<T>()(boost::shared_ptr<RenderStageTask<T>>(new LambdaTask<T>(std::move(body))));
}

template <typename T>
class ProcessTaskTest : public ::testing::Test {};
using SampleTypes = ::testing::Types<unsigned char, unsigned short>;
// Runs each typed test once for 8-bit and once for 16-bit samples.
TYPED_TEST_SUITE(ProcessTaskTest, SampleTypes);

// The codes are 0 for success, 1 for cancellation, -108 for lack of memory and -1 for anything
// else, including a thrown int and a null task pointer. No exception may leave ProcessTask, since
// worker threads call it too.
TYPED_TEST(ProcessTaskTest, EveryEndBecomesAResult)
{
    using T = TypeParam;
    EXPECT_EQ(RunOne<T>([] {}).Code(), 0);
    EXPECT_EQ(RunOne<T>([] { throw RenderAbortException(); }).Code(), 1);
    EXPECT_EQ(RunOne<T>([] { throw std::bad_alloc(); }).Code(), -108);
    EXPECT_EQ(RunOne<T>([] { throw RenderException(); }).Code(), -1);
    EXPECT_EQ(RunOne<T>([] { throw std::runtime_error("x"); }).Code(), -1);
    EXPECT_EQ(RunOne<T>([] { throw 42; }).Code(), -1);
    EXPECT_EQ(ProcessTask<T>()(boost::shared_ptr<RenderStageTask<T>>()).Code(), -1);
    // A base task does nothing and succeeds.
    EXPECT_EQ(ProcessTask<T>()(boost::shared_ptr<RenderStageTask<T>>(new RenderStageTask<T>())).Code(), 0);
}

TYPED_TEST(ProcessTaskTest, EngineStatusesRoundTripThroughExceptions)
{
    using T = TypeParam;
    struct Case {
        int32_t status;
        int32_t result;
    };
    // Only 0, 1 and -108 survive the trip through an exception. A status such as 5 or -2 is thrown
    // as a general RenderException and comes back as -1, so its own number is lost.
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{-108, -108}, Case{-1, -1}, Case{5, -1}, Case{-2, -1}}) {
        EXPECT_EQ(RunOne<T>([&] { ThrowOnRenderStatus(KWResult(c.status)); }).Code(), c.result) << c.status;
    }
}

TEST(RenderStatus, ThrowOnRenderStatusKinds)
{
    EXPECT_NO_THROW(ThrowOnRenderStatus(KWResult(0)));
    EXPECT_THROW(ThrowOnRenderStatus(KWResult(1)), RenderAbortException);
    EXPECT_THROW(ThrowOnRenderStatus(KWResult(5)), RenderException);
    // EXPECT_THROW would check just the type; catching by reference also gives access to the text
    // of the object thrown.
    try {
        ThrowOnRenderStatus(KWResult(-108));
        FAIL() << "no exception";
    } catch (const std::bad_alloc& e) {
        EXPECT_STREQ(e.what(), "bad allocation");
    }
    // A cancellation is a RenderException too, but a plain failure is no cancellation.
    try {
        // The handler for the cancellation must come first: it is the derived type, and the first
        // matching handler wins, so the general one would hide it.
        ThrowOnRenderStatus(KWResult(-2));
    } catch (const RenderAbortException&) {
        FAIL() << "failure reported as cancellation";
    } catch (const RenderException&) {
    }
}

TEST(RenderStatus, MappedReduceOverTasksGivesTheWorstCode)
{
    using Task = boost::shared_ptr<RenderStageTask<unsigned char>>;
    auto make = [](std::function<void()> f) { return Task(new LambdaTask<unsigned char>(std::move(f))); };
    struct Case {
        int failingIndex;
        std::function<void()> failure;
        int32_t expected;
    };
    // At most one of the 16 tasks fails in each case, and index -1 matches none. The failure has
    // to survive the reduction with the zeros of the others.
    const Case cases[] = {
        {-1, [] {}, 0},
        {3, [] { throw RenderAbortException(); }, 1},
        {5, [] { throw RenderException(); }, -1},
        {7, [] { throw std::bad_alloc(); }, -108},
    };
    for (const Case& c : cases) {
        std::vector<Task> tasks;
        for (int i = 0; i < 16; ++i)
            tasks.push_back(i == c.failingIndex ? make(c.failure) : make([] {}));
        // The reduction takes results in whatever order the workers finish, so CombineResults must
        // not depend on that order.
        const KWResult r = QtConcurrent::blockingMappedReduced<KWResult>(tasks, ProcessTask<unsigned char>(),
                                                                        CombineResults);
        EXPECT_EQ(r.Code(), c.expected);
    }
}

TEST(AbortTesters, FinalRenderingFlagAndDummy)
{
    // Raised before the tester exists, so the false below can only come from the constructor
    // clearing it.
    FinalRenderingAbort::aborted = true;
    FinalRenderingAbort tester; // construction clears the flag
    EXPECT_FALSE(tester.IsAborted());
    EXPECT_NO_THROW(tester.ThrowIfAborted());
    FinalRenderingAbort::aborted = true;
    EXPECT_TRUE(tester.IsAborted());
    EXPECT_THROW(tester.ThrowIfAborted(), RenderAbortException);
    AbortTester& asBase = tester;
    EXPECT_THROW(asBase.ThrowIfAborted(), RenderAbortException);
    // The flag belongs to the class and not to the object: constructing another tester also clears
    // the abort that the first one saw. A new tester must therefore not be made while a cancelled
    // render still has to notice its flag.
    FinalRenderingAbort next;
    EXPECT_FALSE(tester.IsAborted());

    DummyAbortTester dummy;
    EXPECT_FALSE(dummy.IsAborted());
    EXPECT_NO_THROW(dummy.ThrowIfAborted());
}

TEST(AbortTesters, WorkersSeeTheFlagRaisedMidway)
{
    // Must be constructed before the tasks start, because construction clears the flag they poll.
    FinalRenderingAbort tester;
    std::atomic<int> polls{0};
    auto task = [&](int) -> KWResult {
        return ProcessTask<unsigned char>()(boost::shared_ptr<RenderStageTask<unsigned char>>(
            new LambdaTask<unsigned char>([&] {
                while (true) {
                    // fetch_add returns the old value, so exactly one poll, the 1001st over all
                    // workers, sees 1000 and raises the flag. The loops have no other exit than
                    // the exception. A task that starts late, on a pool with fewer than four
                    // threads, finds the flag still up and stops at its first poll.
                    if (polls.fetch_add(1) == 1000)
                        FinalRenderingAbort::aborted = true;
                    tester.ThrowIfAborted();
                }
            })));
    };
    const QList<int> items{0, 1, 2, 3};
    const QList<KWResult> results = QtConcurrent::blockingMapped<QList<KWResult>>(items, std::function<KWResult(int)>(task));
    for (const KWResult& r : results)
        EXPECT_EQ(r.Code(), 1);
    // Constructed just to clear the shared flag for the tests that follow.
    FinalRenderingAbort reset;
}

TEST(ProgressAbortDelegates, LowPriorityAbort)
{
    LowPriorityAbort abort;
    ProgressAbortDelegate& d = abort;
    EXPECT_FALSE(d.IsAborted());
    d.SetProgress(0.5);
    d.SetBatchProgress(0.5);
    // The flag is set on the concrete object and read through the base reference, as code that
    // knows only the delegate interface would see it.
    abort.aborted = true;
    EXPECT_TRUE(d.IsAborted());
}

TEST(RenderProgress, TaskSinkStoresItsValue)
{
    RenderStageTaskProgress sink;
    // Exact comparison is fine here, since 0 and 0.25 have exact binary forms.
    EXPECT_EQ(sink.Value(), 0.0);
    ProgressUpdateSink& base = sink;
    base.SetProgress(0.25);
    EXPECT_EQ(sink.Value(), 0.25);

    RenderStageTask<unsigned short> task;
    // A task starts without a sink, so code that reports progress has to allow for a null pointer.
    EXPECT_FALSE(task.ProgressSink());
    boost::shared_ptr<ProgressUpdateSink> shared(new RenderStageTaskProgress());
    task.SetProgressSink(shared);
    EXPECT_EQ(task.ProgressSink(), shared);
}

TEST(RenderProgress, ChunksWeighByArea)
{
    // The areas are 30000 and 10000 of 40000 pixels, which gives the weights 0.75 and 0.25.
    FinalRenderingProgress p({Rect(0, 0, 300, 100), Rect(300, 0, 400, 100)});
    ASSERT_EQ(p.weights.size(), 2u);
    EXPECT_EQ(p.weights[0], 0.75);
    EXPECT_EQ(p.weights[1], 0.25);
    EXPECT_EQ(p.chunkCount, 2);
    EXPECT_EQ(p.scale, 1000);
    EXPECT_EQ(p.maximum, 0);
    p.SetProgress(0.5);
    // The position is (base + progress * weight) * scale: (0 + 0.5 * 0.75) * 1000 = 375. In the
    // second chunk the base is the weight already done, so half of it gives (0.75 + 0.5 * 0.25) *
    // 1000 = 875.
    EXPECT_EQ(p.maximum, 375);
    p.BeginChunk(1);
    EXPECT_EQ(p.base, 0.75);
    p.SetProgress(0.5);
    EXPECT_EQ(p.maximum, 875);
    p.SetProgress(1.0);
    EXPECT_EQ(p.maximum, 1000);
    // After the last chunk no weight is current; a stray report changes nothing.
    p.BeginChunk(2);
    p.SetProgress(0.5);
    EXPECT_EQ(p.maximum, 1000);
}

TEST(RenderProgress, NeverGoesBack)
{
    FinalRenderingProgress p({Rect(0, 0, 10, 10)});
    p.SetProgress(0.6);
    EXPECT_EQ(p.maximum, 600);
    // 0.4 alone would give 400, but the largest position reached is kept. NaN is ignored in the
    // same way, so a bad report cannot spoil the maximum.
    p.SetProgress(0.4);
    EXPECT_EQ(p.maximum, 600);
    p.SetProgress(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(p.maximum, 600);
    // A negative index is accepted and leaves the base at 0.
    p.BeginChunk(-3);
    EXPECT_EQ(p.base, 0.0);

    // Without chunks, or with a total area of zero, there is nothing to weigh by; reports must
    // leave the position at 0 and not produce a NaN.
    FinalRenderingProgress empty({});
    empty.SetProgress(0.5);
    EXPECT_EQ(empty.maximum, 0);
    FinalRenderingProgress zeroArea({Rect(0, 0, 0, 10)});
    zeroArea.SetProgress(1.0);
    EXPECT_EQ(zeroArea.maximum, 0);
}

// A minimal stage that leaves the split to CreateCellTasks and makes one tile task for each view
// it is handed. The tasks keep a plain pointer to the stage and to the context, so both must
// outlive them.
class CountingStage : public RenderStage<unsigned char> {
public:
    void CreateTasks(std::vector<boost::shared_ptr<RenderStageTask<unsigned char>>>& tasks, int threadCount,
                     RenderContext<unsigned char>* context) override
    {
        CreateCellTasks<unsigned char>(tasks, threadCount, context, [&](boost::shared_ptr<Image<unsigned char>> view) {
            return boost::shared_ptr<RenderStageTask<unsigned char>>(
                new TileRenderStageTask<unsigned char>(this, context, view));
        });
    }
};

TEST(RenderClasses, BaseStageAndPipelineDefaults)
{
    CountingStage stage;
    RenderContext<unsigned char> context;
    Rect result;
    stage.InputRectFor(Rect(0, 0, 10, 10), Rect(0, 0, 10, 10), &context, IntPoint(10, 10), result);
    EXPECT_EQ(result, Rect()); // the base reads no source
    EXPECT_EQ(stage.ExtraInputBuffer(PixelFormat(), &context), nullptr);
    EXPECT_EQ(stage.Weight(&context), 1.0);

    RenderPipeline<unsigned short> pipeline(nullptr);
    pipeline.Begin(1);
    pipeline.BuildStages(ParameterMap());
    EXPECT_TRUE(pipeline.Stages().empty());
    // Chunks are at most 1000 pixels on a side, so 2500 by 1200 gives three columns and two rows.
    // They run from left to right, starting with the row at the highest y, 200 to 1200. The
    // remainders fall to the last column, 500 wide, and to the last row, 200 high at y = 0.
    const std::vector<Rect> chunks = pipeline.SplitIntoChunks(Rect(0, 0, 2500, 1200), ParameterMap());
    ASSERT_EQ(chunks.size(), 6u);
    EXPECT_EQ(chunks[0], Rect(0, 200, 1000, 1200));
    EXPECT_EQ(chunks[2], Rect(2000, 200, 2500, 1200));
    EXPECT_EQ(chunks[5], Rect(2000, 0, 2500, 200));
}

TEST(RenderClasses, StagesAreSharedNotCopied)
{
    RenderPipeline<unsigned char> pipeline(nullptr);
    pipeline.stages.push_back(boost::shared_ptr<RenderStage<unsigned char>>(new CountingStage()));
    // Copying the list copies the shared pointers only, so both lists lead to the same stage
    // object.
    const RenderPipeline<unsigned char>::StageList copy = pipeline.Stages();
    ASSERT_EQ(copy.size(), 1u);
    EXPECT_EQ(copy[0].get(), pipeline.stages[0].get());
}

TEST(RenderClasses, TheCellsOfOneStageShareOneShelf)
{
    CountingStage stage;
    RenderContext<unsigned char> context;
    context.output.reset(new Image<unsigned char>(PixelFormat(), Rect(0, 0, 64, 48)));
    std::vector<boost::shared_ptr<RenderStageTask<unsigned char>>> first, second;
    stage.CreateTasks(first, 4, &context);
    // A second call on the same stage and context stands for another render: it gets a shelf of
    // its own, while the cells made by one call share theirs.
    stage.CreateTasks(second, 4, &context);
    ASSERT_EQ(first.size(), 4u);
    for (const auto& tasks : {first, second}) {
        ASSERT_TRUE(tasks[0]->shelf);
        for (const auto& task : tasks)
            EXPECT_EQ(task->shelf, tasks[0]->shelf);
    }
    EXPECT_NE(first[0]->shelf, second[0]->shelf); // another render's cells keep theirs apart
}

TEST(RenderClasses, CellTasksCoverTheOutputOnce)
{
    CountingStage stage;
    RenderContext<unsigned char> context;
    std::vector<boost::shared_ptr<RenderStageTask<unsigned char>>> tasks;
    stage.CreateTasks(tasks, 4, &context);
    EXPECT_TRUE(tasks.empty()); // no output image

    // An output large enough for a cell per thread, and small ones (a chunk
    // at a picture's corner can be that small) where the cells of a split
    // for 8 threads would coincide: every pixel still lies in one cell only.
    const struct {
        Rect bounds;
        bool cellPerThread;
    } outputs[] = {{Rect(10, 20, 110, 70), true},
                   {Rect(0, 0, 1, 1), false},
                   {Rect(5, 5, 7, 7), false},
                   {Rect(-3, 0, 1, 6), false},
                   {Rect(0, 0, 2, 40), false}};
    for (const auto& o : outputs) {
        context.output.reset(new Image<unsigned char>(PixelFormat(), o.bounds));
        for (int threads : {1, 3, 8, 0}) {
            SCOPED_TRACE(testing::Message() << testing::PrintToString(o.bounds) << ", " << threads << " threads");
            // A leftover null entry: if CreateTasks did not clear the list, the cast below would
            // give null and fail.
            tasks.push_back(boost::shared_ptr<RenderStageTask<unsigned char>>()); // cleared first
            stage.CreateTasks(tasks, threads, &context);
            if (o.cellPerThread) {
                // A thread count of 0 is treated as 1, so there is still one task to cover the
                // output.
                ASSERT_EQ(tasks.size(), static_cast<size_t>(std::max(1, threads)));
            }
            // The same image serves all four thread counts, so the marks of the previous round
            // have to go before cells are counted again.
            context.output->Fill(0);
            for (const auto& t : tasks) {
                auto* tile = dynamic_cast<TileRenderStageTask<unsigned char>*>(t.get());
                ASSERT_NE(tile, nullptr);
                ASSERT_TRUE(tile->tile);
                EXPECT_EQ(tile->stage, &stage);
                EXPECT_EQ(tile->context, &context);
                // Mark every sample of the cell through the view.
                const Rect& b = tile->tile->Bounds();
                for (int y = b.top; y < b.bottom; ++y)
                    for (int x = b.left; x < b.right; ++x)
                        for (int c = 0; c < 3; ++c)
                            tile->tile->PixelAddress(x, y)[c] += 1;
            }
            // A 0 would be a gap between cells and a 2 an overlap, where two threads could write
            // the same pixel.
            for (int y = o.bounds.top; y < o.bounds.bottom; ++y)
                for (int x = o.bounds.left; x < o.bounds.right; ++x)
                    ASSERT_EQ(context.output->PixelAddress(x, y)[0], 1) << x << "," << y;
        }
    }
}

TEST(RectDisjointCellCount, OneCellWhereTheSplitsCellsCouldMeet)
{
    EXPECT_EQ(Rect(0, 0, 100, 50).DisjointCellCount(8), 8);
    // The split is kept as long as both sides are at least as long as the count: 8 by 8 still
    // gives 8 cells, while a side of 7 falls back to one cell.
    EXPECT_EQ(Rect(0, 0, 8, 8).DisjointCellCount(8), 8);
    EXPECT_EQ(Rect(0, 0, 7, 100).DisjointCellCount(8), 1);
    EXPECT_EQ(Rect(0, 0, 100, 7).DisjointCellCount(8), 1);
    EXPECT_EQ(Rect(0, 0, 2, 2).DisjointCellCount(3), 1);
    EXPECT_EQ(Rect(0, 0, 100, 50).DisjointCellCount(0), 1);
    // 70000 * 70000 is 4,900,000,000, more than the 4,294,967,295 an unsigned 32-bit number holds,
    // so the answer is one cell although both sides are far longer than 4.
    EXPECT_EQ(Rect(0, 0, 70000, 70000).DisjointCellCount(4), 1); // area beyond 32 bits
}

} // namespace
} // namespace didora
