// The stage whose cell tasks share one preparation: per chunk, or per render
// keyed by the render's context, so a render never reads a value another
// render made on the same stage.

#include "effects/framework/PreparedCellRenderStage.h"
#include "effects/framework/RenderPipeline.h"
#include "effects/framework/parameters/RenderContext.h"
#include "image/core/Image.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace didora
