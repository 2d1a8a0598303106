#pragma once
// One full-width strip of an Icicles render (RenderIciclesStrip), drawn from
// the render's IciclesPrepared record (PrepareIcicles), which the first task
// of the render makes and every other task only reads. A task made without
// its stage (as tests do) prepares for itself from a source over
// IciclesSourceRect, with the same result.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768).
//
// Threads: a task writes only its own strip; the record is read-only once
// made. Cancellation throws RenderAbortException; lack of memory
// std::bad_alloc.

#include "effects/Icicles/IciclesParameters.h"
#include "effects/Icicles/IciclesRenderState.h"
#include "effects/framework/PreparedCellRenderStage.h"
#include "effects/framework/parameters/RenderContext.h"
#include "image/core/Rect.h"

#include <vector>

namespace didora::icicles {

template <typename T>
class IciclesRenderStageTask : public PreparedCellTask<T, Settings, IciclesPrepared<T>> {
public:
    using IciclesRenderStageTask::PreparedCellTask::PreparedCellTask;

    /// IciclesSourceRect: what the record is made from.
    static Rect PreparationInputRect(const RenderContext<T>* context);
    /// Rect::SplitIntoStrips(bounds, count): full-width strips.
    static std::vector<Rect> SplitOutput(const Rect& bounds, int count) { return bounds.SplitIntoStrips(count); }

protected:
    /// Renders the strip from the context's source and the render's record
    /// (progress 0..0.5 while the record is made, the strip after it);
    /// without a source nothing is written.
    void Render(const Settings& settings) override;
};

extern template class IciclesRenderStageTask<unsigned char>;
extern template class IciclesRenderStageTask<unsigned short>;

} // namespace didora::icicles
