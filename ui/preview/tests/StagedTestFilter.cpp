/*
 * Builds a three-stage pipeline for tests, with results that are easy to predict: stage 0 copies
 * the source pixels into a cell, and each stage then adds a fixed amount to the colour channels.
 * Parameters can pick one stage to end with a failure code and one to wait at a gate. The gate and
 * the count of waiting tasks are shared by all pipelines in the process, so a test closes the gate
 * before it renders and opens it when the held tasks may go on. Stage 0 also records the context
 * of a pass, which tests read back through LastContexts().
 */
#include "ui/preview/tests/StagedTestFilter.h"

#include "effects/framework/RenderStage.h"
#include "effects/framework/TileRenderStageTask.h"
#include "effects/framework/core/AbortTester.h"
#include "effects/framework/core/RenderException.h"
#include "effects/testing/PassThroughFilter.h"
#include "image/core/Image.h"

#include <QThread>

#include <algorithm>
#include <new>

namespace didora {

namespace {

std::atomic<bool> g_released{false};
std::atomic<int> g_waiting{0};

template <typename T>
class StagedTask : public TileRenderStageTask<T> {
public:
    StagedTask(RenderStage<T>* stage, RenderContext<T>* context, boost::shared_ptr<Image<T>> cell, bool readsSource,
               int add, int failure, bool slow, int slowKind)
        : TileRenderStageTask<T>(stage, context, std::move(cell)), m_readsSource(readsSource), m_add(add),
          m_failure(failure), m_slow(slow), m_slowKind(slowKind)
    {
    }

    void Run() override
    {
        RenderContext<T>* ctx = this->context;
        // A slowKind of 0 holds passes of every purpose; another value holds only passes whose
        // purpose equals it.
        if (m_slow && (m_slowKind == 0 || m_slowKind == ctx->purpose)) {
            ++g_waiting;
            while (!g_released.load()) {
                // An abort must end the wait too, or a cancelled render would hang until the gate
                // opens. The count drops before the throw, since the decrement after the loop is
                // then skipped.
                if (ctx->abortTester->IsAborted()) {
                    --g_waiting;
                    throw RenderAbortException();
                }
                QThread::usleep(200);
            }
            --g_waiting;
        }
        Image<T>& cell = *this->tile;
        const Rect r = cell.Bounds();
        const int channels = cell.format.colorChannels;
        const int first = cell.format.FirstColorIndex();
        for (int32_t y = r.top; y < r.bottom; ++y) {
            ctx->abortTester->ThrowIfAborted();
            for (int32_t x = r.left; x < r.right; ++x) {
                T* out = cell.PixelAddress(x, y);
                // Later stages skip the copy and add to what the cell already holds.
                if (m_readsSource) {
                    const T* in = ctx->source->PixelAddress(x, y);
                    std::copy(in, in + cell.format.samplesPerPixel, out);
                }
                // The copy took every sample, but only colour channels are raised. The sum is made
                // in int, so an 8-bit 250 plus 10 is capped at 255 instead of wrapping to 4.
                for (int c = first; c < first + channels; ++c)
                    out[c] = static_cast<T>(std::min(255, int(out[c]) + m_add));
            }
        }
        // Raised after the loop, so a failing stage has already written its whole cell.
        ThrowRenderOutcome(m_failure);
    }

private:
    bool m_readsSource;
    int m_add;
    int m_failure;
    bool m_slow;
    int m_slowKind;
};

template <typename T>
class StagedStage : public RenderStage<T> {
public:
    StagedStage(int index, int add, int failure, bool slow, int slowKind)
        : m_index(index), m_add(add), m_failure(failure), m_slow(slow), m_slowKind(slowKind)
    {
    }

    void CreateTasks(std::vector<boost::shared_ptr<RenderStageTask<T>>>& tasks, int threadCount,
                     RenderContext<T>* context) override
    {
        // Only stage 0 records, so the three stages of a pass don't leave three entries.
        if (m_index == 0 && context->output) {
            StagedPassRecord record;
            record.scaledFilterRect = context->scaledFilterRect;
            record.scaledSelectionRect = context->scaledSelectionRect;
            record.outputArea = context->output->Bounds();
            record.purpose = context->purpose;
            record.inverseScale = context->inverseScale;
            record.settled = context->settled;
            LastContexts().push_back(record);
        }
        CreateCellTasks(tasks, threadCount, context, [this, context](boost::shared_ptr<Image<T>> view) {
            return boost::shared_ptr<RenderStageTask<T>>(
                new StagedTask<T>(this, context, view, m_index == 0, m_add, m_failure, m_slow, m_slowKind));
        });
    }

    // Stage 0 reads just the pixels it writes, with no margin; the other stages leave the result
    // as the caller set it.
    void InputRectFor(const Rect& chunk, const Rect&, RenderContext<T>*, const IntPoint&, Rect& result) override
    {
        if (m_index == 0)
            result = chunk;
    }

private:
    int m_index;
    int m_add;
    int m_failure;
    bool m_slow;
    int m_slowKind;
};

} // namespace

// The list grows from pass to pass; callers clear it through the returned reference.
std::vector<StagedPassRecord>& LastContexts()
{
    static std::vector<StagedPassRecord> records;
    return records;
}

// The gate stays open for tasks that arrive later, until HoldSlowStages() closes it.
void ReleaseSlowStages()
{
    g_released.store(true);
}

void HoldSlowStages()
{
    g_released.store(false);
}

int WaitingSlowTasks()
{
    return g_waiting.load();
}

template <typename T>
void StagedTestPipeline<T>::BuildStages(const ParameterMap& parameters)
{
    // Stages are rebuilt from the parameters on each call. An absent stage parameter becomes -1,
    // which matches no index; fail stage 1 with code 5 gives the stages 0, 5 and 0.
    this->stages.clear();
    const int add = ParameterValueAsInt(parameters, StagedTestFilter::kAddCode);
    const int failStage = parameters.contains(StagedTestFilter::kFailStageCode)
                              ? ParameterValueAsInt(parameters, StagedTestFilter::kFailStageCode)
                              : -1;
    const int failCode = ParameterValueAsInt(parameters, StagedTestFilter::kFailCodeCode);
    const int slowStage = parameters.contains(StagedTestFilter::kSlowStageCode)
                              ? ParameterValueAsInt(parameters, StagedTestFilter::kSlowStageCode)
                              : -1;
    const int slowKind = ParameterValueAsInt(parameters, StagedTestFilter::kSlowKindCode);
    for (int i = 0; i < 3; ++i)
        this->stages.push_back(boost::shared_ptr<RenderStage<T>>(
            new StagedStage<T>(i, add, i == failStage ? failCode : 0, i == slowStage, slowKind)));
}

// BuildStages is defined in this source file, so a further sample type needs its own instantiation
// here to link.
template class StagedTestPipeline<unsigned char>;
template class StagedTestPipeline<unsigned short>;

} // namespace didora
