#pragma once
// One cell of a Chrome render: the source copied into the cell, then shaded
// from the bevel fields of the chunk (ChromeFields: the bevel's distance and
// height fields over the chunk), which come from the render's values
// (ChromeRender: the reflection map, the measured bevel width, the light).
// The first task of the render makes the render's values, the first task of
// each chunk the chunk's fields; the others help and then only read them. A
// task made without its stage (as tests do) prepares both for itself, with
// the same result.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768).
//
// Threads: each task runs on one worker thread; cell tasks write only their
// own cell and read the fields, the source and the context.

#include "effects/Chrome/ChromeParameters.h"
#include "effects/Chrome/ChromePreparation.h"
#include "effects/framework/PreparedCellRenderStage.h"
#include "surfaces/ReflectionMapCache.h"

#include <boost/shared_ptr.hpp>

namespace didora::chrome {

/// The render's values as PrepareChromeFields takes them.
template <typename T>
using ChromeRenderPtr = boost::shared_ptr<const ChromeRender<T>>;

template <typename T>
class ChromeRenderStageTask
    : public PreparedCellTask<T, Settings, ChromeFields<T>, ChromeRenderPtr<T>, ReflectionMapCache> {
public:
    using ChromeRenderStageTask::PreparedCellTask::PreparedCellTask;

    /// False: Render copies the source into the cell itself, once the
    /// render's values and the chunk's fields are made, so the driver's copy
    /// would only be written over; and the chunk's pages are first touched
    /// once the preparation's working images are gone.
    static bool OutputStartsAsSource(const RenderContext<T>* context)
    {
        (void)context;
        return false;
    }

protected:
    /// Copies the source into the cell, then ShadeChromeCell (progress
    /// 0.5..1; before it the render's values and the chunk's fields are
    /// made, or waited for).
    void Render(const Settings& settings) override;
};

extern template class ChromeRenderStageTask<unsigned char>;
extern template class ChromeRenderStageTask<unsigned short>;

} // namespace didora::chrome
