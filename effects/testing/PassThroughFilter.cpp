/*
 * Copies the source image to the output unchanged, or complemented, and can end in a chosen
 * failure so that tests can exercise error handling. BuildStages reads both choices from the
 * parameters and creates a single stage, which makes one task per cell. Each task copies its cell
 * row by row and then passes the outcome code to ThrowRenderOutcome.
 */
#include "effects/testing/PassThroughFilter.h"

#include "effects/framework/RenderStage.h"
#include "effects/framework/TileRenderStageTask.h"
#include "effects/framework/core/AbortTester.h"
#include "effects/framework/core/RenderException.h"
#include "effects/framework/parameters/RenderContext.h"
#include "image/core/Image.h"

#include <cstring>
#include <limits>
#include <new>

namespace didora {

namespace {

template <typename T>
class PassThroughTask : public TileRenderStageTask<T> {
public:
    PassThroughTask(RenderStage<T>* stage, RenderContext<T>* context, boost::shared_ptr<Image<T>> cell, int32_t outcome,
                    bool complement)
        : TileRenderStageTask<T>(stage, context, std::move(cell)), m_outcome(outcome), m_complement(complement)
    {
    }

    void Run() override
    {
        RenderContext<T>* ctx = this->context;
        Image<T>& cell = *this->tile;
        // A cell may reach past the source; only the overlap is written.
        const Rect r = Rect::Intersection(cell.Bounds(), ctx->source ? ctx->source->Bounds() : Rect());
        const int32_t rows = r.Height();
        // Whole pixels are copied as raw bytes, so source and cell must share the same pixel
        // layout.
        const size_t rowBytes = static_cast<size_t>(r.Width()) * static_cast<size_t>(cell.buffer.pixelBytes);
        for (int32_t y = r.top; y < r.bottom; ++y) {
            // Checked on each row, so an abort takes effect without finishing the cell.
            ctx->abortTester->ThrowIfAborted();
            std::memcpy(cell.PixelAddress(r.left, y), ctx->source->PixelAddress(r.left, y), rowBytes);
            if (m_complement) {
                T* row = cell.PixelAddress(r.left, y);
                // Runs over samples, not pixels, so every channel is complemented, alpha included.
                // With unsigned char, 200 becomes 55.
                for (size_t i = 0; i < rowBytes / sizeof(T); ++i)
                    row[i] = static_cast<T>(std::numeric_limits<T>::max() - row[i]);
            }
            if (this->progressSink)
                this->progressSink->SetProgress(static_cast<double>(y - r.top + 1) / rows);
        }
        // Comes after the copy, so a chosen failure strikes when the cell's pixels are written and
        // its progress has reached 1.
        ThrowRenderOutcome(m_outcome);
    }

private:
    int32_t m_outcome;
    bool m_complement;
};

template <typename T>
class PassThroughStage : public RenderStage<T> {
public:
    PassThroughStage(int32_t outcome, bool complement) : m_outcome(outcome), m_complement(complement) {}

    void CreateTasks(std::vector<boost::shared_ptr<RenderStageTask<T>>>& tasks, int threadCount,
                     RenderContext<T>* context) override
    {
        CreateCellTasks(tasks, threadCount, context, [this, context](boost::shared_ptr<Image<T>> view) {
            return boost::shared_ptr<RenderStageTask<T>>(
                new PassThroughTask<T>(this, context, view, m_outcome, m_complement));
        });
    }
    void InputRectFor(const Rect& chunk, const Rect&, RenderContext<T>*, const IntPoint&, Rect& result) override
    {
        // Each output pixel depends on the one input pixel at the same place, so no margin is
        // needed.
        result = chunk;
    }

private:
    int32_t m_outcome;
    bool m_complement;
};

} // namespace

// Codes without a case, 0 among them, return normally, and the task then counts as finished.
void ThrowRenderOutcome(int32_t outcome)
{
    switch (outcome) {
    case 1:
        throw RenderAbortException();
    case -1:
        throw RenderException();
    case -108:
        throw std::bad_alloc();
    default:
        break;
    }
}

template <typename T>
void PassThroughRenderPipeline<T>::BuildStages(const ParameterMap& parameters)
{
    this->stages.clear();
    const int32_t outcome = ParameterValueAsInt(parameters, PassThroughFilter::kOutcomeCode);
    // Fails before any stage exists, whereas other codes travel with the stage and act inside the
    // tasks.
    if (outcome == PassThroughFilter::kOutOfMemoryInSetUp)
        throw std::bad_alloc();
    this->stages.push_back(boost::shared_ptr<RenderStage<T>>(
        new PassThroughStage<T>(outcome, ParameterValueAsBool(parameters, PassThroughFilter::kComplementCode))));
}

// The template's body is visible only here, so each sample type in use needs its own instantiation
// to link.
template class PassThroughRenderPipeline<unsigned char>;
template class PassThroughRenderPipeline<unsigned short>;

} // namespace didora
