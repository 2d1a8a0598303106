// The stage whose cell tasks share one preparation: per chunk, or per render
// keyed by the render's context, so a render never reads a value another
// render made on the same stage; with a render value beside a chunk value,
// and a cache the pipeline keeps.

#include "effects/framework/PreparedCellRenderStage.h"
#include "effects/framework/RenderPipeline.h"
#include "effects/framework/parameters/RenderContext.h"
#include "image/core/Image.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

namespace didora {
namespace {

struct NoSettings {
    static NoSettings Read(const ParameterMap&) { return NoSettings(); }
};

template <typename T>
class RecordingTask : public PreparedCellTask<T, NoSettings, int> {
public:
    using PreparedCellTask<T, NoSettings, int>::PreparedCellTask;
    const void* PreparationAddress() const { return &this->Prepared(); }

protected:
    void Render(const NoSettings&) override {}
};

struct TwoRenders {
    TwoRenders()
    {
        for (RenderContext<unsigned char>* c : {&first, &second})
            c->output.reset(new Image<unsigned char>(PixelFormat(ColorModelRGB, 3, true), Rect(0, 0, 40, 40)));
    }
    RenderPipeline<unsigned char> pipeline{nullptr};
    RenderContext<unsigned char> first;
    RenderContext<unsigned char> second;
    /// Every task made, kept alive so that no preparation's address is reused.
    std::vector<boost::shared_ptr<RenderStageTask<unsigned char>>> tasks;

    /// The preparations the tasks of one CreateTasks call hold.
    template <PreparationScope Scope>
    std::set<const void*> PreparationsOf(PreparedCellRenderStage<unsigned char, RecordingTask, Scope>& stage,
                                         RenderContext<unsigned char>& context)
    {
        std::vector<boost::shared_ptr<RenderStageTask<unsigned char>>> made;
        stage.CreateTasks(made, 4, &context);
        EXPECT_EQ(made.size(), 4u);
        std::set<const void*> held;
        for (const auto& task : made) {
            held.insert(static_cast<RecordingTask<unsigned char>*>(task.get())->PreparationAddress());
            tasks.push_back(task);
        }
        return held;
    }
};

TEST(PreparedCellRenderStageTest, ARenderKeepsItsPreparationAcrossChunksAndNeverSharesAnother)
{
    TwoRenders r;
    PreparedCellRenderStage<unsigned char, RecordingTask, PreparationScope::Render> stage(&r.pipeline);
    const std::set<const void*> chunk1 = r.PreparationsOf(stage, r.first);
    ASSERT_EQ(chunk1.size(), 1u);
    EXPECT_EQ(r.PreparationsOf(stage, r.first), chunk1);
    // Another render reaching the same stage gets a value of its own ...
    const std::set<const void*> other = r.PreparationsOf(stage, r.second);
    ASSERT_EQ(other.size(), 1u);
    EXPECT_NE(*other.begin(), *chunk1.begin());
    // ... and so does the first render when it comes back (its old value may be gone).
    EXPECT_NE(r.PreparationsOf(stage, r.first), other);
}

TEST(PreparedCellRenderStageTest, EveryChunkGetsItsOwnPreparationInChunkScope)
{
    TwoRenders r;
    PreparedCellRenderStage<unsigned char, RecordingTask, PreparationScope::Chunk> stage(&r.pipeline);
    const std::set<const void*> chunk1 = r.PreparationsOf(stage, r.first);
    ASSERT_EQ(chunk1.size(), 1u);
    const std::set<const void*> chunk2 = r.PreparationsOf(stage, r.first);
    ASSERT_EQ(chunk2.size(), 1u);
    EXPECT_NE(*chunk1.begin(), *chunk2.begin());
}

TEST(PreparedCellRenderStageTest, ARenderScopedPreparationIsLetGoWithTheRendersLastChunk)
{
    TwoRenders r;
    PreparedCellRenderStage<unsigned char, RecordingTask, PreparationScope::Render> stage(&r.pipeline);
    r.first.chunkCount = 2;
    r.first.chunkIndex = 0;
    const std::set<const void*> chunk1 = r.PreparationsOf(stage, r.first);
    r.first.chunkIndex = 1;
    EXPECT_EQ(r.PreparationsOf(stage, r.first), chunk1);
    // The stage keeps nothing of a finished render: a later call makes anew.
    r.first.chunkIndex = 0;
    EXPECT_NE(r.PreparationsOf(stage, r.first), chunk1);
}

/// A task whose preparation reads a work area beyond the chunk and which
/// draws full-width strips.
template <typename T>
class WorkAreaTask : public PreparedCellTask<T, NoSettings, int> {
public:
    using WorkAreaTask::PreparedCellTask::PreparedCellTask;
    static Rect PreparationInputRect(const RenderContext<T>* context)
    {
        (void)context;
        return Rect(0, 0, 100, 60);
    }
    static std::vector<Rect> SplitOutput(const Rect& bounds, int count) { return bounds.SplitIntoStrips(count); }

protected:
    void Render(const NoSettings&) override
    {
        this->Prepared().Get([](const auto&) { return std::make_shared<const int>(1); });
    }
};

TEST(PreparedCellRenderStageTest, TheWorkAreaIsReadUntilThePreparationIsMadeAndTasksDrawTheirOwnParts)
{
    TwoRenders r;
    const ParameterMap map;
    r.first.parameters = &map;
    const Rect chunk(90, 50, 120, 80); // partly outside the work area
    const Rect united(0, 0, 120, 80);
    const auto asked = [&](RenderStage<unsigned char>& stage, RenderContext<unsigned char>& context) {
        Rect result;
        stage.InputRectFor(chunk, Rect(), &context, IntPoint(200, 100), result);
        return result;
    };
    const auto runChunk = [&](RenderStage<unsigned char>& stage, RenderContext<unsigned char>& context) {
        std::vector<boost::shared_ptr<RenderStageTask<unsigned char>>> made;
        stage.CreateTasks(made, 4, &context);
        EXPECT_EQ(made.size(), 4u);
        for (const auto& task : made) {
            const Rect part = static_cast<TileRenderStageTask<unsigned char>*>(task.get())->tile->Bounds();
            EXPECT_EQ(part.left, 0);
            EXPECT_EQ(part.right, 40);
            task->Run();
        }
    };

    PreparedCellRenderStage<unsigned char, WorkAreaTask, PreparationScope::Render> render(&r.pipeline);
    EXPECT_EQ(asked(render, r.first), united);
    runChunk(render, r.first);
    // Made: the render's later chunks read their own input only ...
    EXPECT_EQ(asked(render, r.first), chunk);
    // ... while another render reaching the stage still has to make its own.
    EXPECT_EQ(asked(render, r.second), united);

    // In chunk scope every chunk makes its own preparation.
    PreparedCellRenderStage<unsigned char, WorkAreaTask, PreparationScope::Chunk> perChunk(&r.pipeline);
    runChunk(perChunk, r.first);
    EXPECT_EQ(asked(perChunk, r.first), united);
}

/// What a pipeline keeps between renders.
struct Kept {
    int loads = 0;
};

template <typename T>
class TwoLevelTask : public PreparedCellTask<T, NoSettings, int, long, Kept> {
public:
    using TwoLevelTask::PreparedCellTask::PreparedCellTask;
    const void* ChunkAddress() const { return &this->Prepared(); }
    const void* RenderAddress() const { return &this->RenderPrepared(); }
    Kept* Cache() const { return this->KeptCache(); }

protected:
    void Render(const NoSettings&) override {}
};

struct Held {
    std::set<const void*> chunk;
    std::set<const void*> render;
    std::set<Kept*> caches;
};

TEST(PreparedCellRenderStageTest, ARenderValueServesEveryChunkOfItsRenderAndIsLetGoAfterTheLast)
{
    TwoRenders r;
    Kept kept;
    PreparedCellRenderStage<unsigned char, TwoLevelTask> stage(&r.pipeline, &kept);
    const auto tasksOf = [&](RenderContext<unsigned char>& context, int chunk, int chunks) {
        context.chunkIndex = chunk;
        context.chunkCount = chunks;
        std::vector<boost::shared_ptr<RenderStageTask<unsigned char>>> made;
        stage.CreateTasks(made, 4, &context);
        EXPECT_EQ(made.size(), 4u);
        Held held;
        for (const auto& task : made) {
            const auto* t = static_cast<TwoLevelTask<unsigned char>*>(task.get());
            held.chunk.insert(t->ChunkAddress());
            held.render.insert(t->RenderAddress());
            held.caches.insert(t->Cache());
            r.tasks.push_back(task); // no address is reused
        }
        EXPECT_EQ(held.chunk.size(), 1u);
        EXPECT_EQ(held.render.size(), 1u);
        EXPECT_EQ(held.caches, std::set<Kept*>{&kept});
        return held;
    };
    const Held first = tasksOf(r.first, 0, 3);
    const Held second = tasksOf(r.first, 1, 3);
    const Held last = tasksOf(r.first, 2, 3);
    const Held again = tasksOf(r.first, 0, 3);
    const Held other = tasksOf(r.second, 0, 2);

    // Every chunk its own chunk value ...
    EXPECT_NE(first.chunk, second.chunk);
    EXPECT_NE(second.chunk, last.chunk);
    // ... one render value for the chunks of a render ...
    EXPECT_EQ(first.render, second.render);
    EXPECT_EQ(last.render, first.render);
    // ... none kept after its last chunk, and another render's own.
    EXPECT_NE(again.render, first.render);
    EXPECT_NE(other.render, again.render);
}

TEST(PreparedCellRenderStageTest, SharedFromBoostKeepsTheObjectAliveAndSharesIt)
{
    boost::shared_ptr<const int> made(new int(7));
    const std::weak_ptr<const int> watch = [&] {
        const std::shared_ptr<const int> shared = SharedFromBoost(made);
        EXPECT_EQ(shared.get(), made.get());
        made.reset();
        EXPECT_EQ(*shared, 7); // the boost pointer let go: the std one keeps it
        return std::weak_ptr<const int>(shared);
    }();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(SharedFromBoost(boost::shared_ptr<const int>()), nullptr);
}

} // namespace
} // namespace didora
