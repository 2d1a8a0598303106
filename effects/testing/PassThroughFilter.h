#pragma once
// A test effect whose output is its source: one stage reads the chunk itself
// and one task per cell copies the source into the cell, row by row,
// reporting progress and polling cancellation per row. For tests and
// benchmarks of the render drivers, final-render loops and previews; never
// part of the program's effect set.
//
// The setting may ask for an outcome (kOutcomeCode, an integer): 0 copies;
// 1 cancels, -1 fails, -108 runs out of memory, each thrown from every task
// after its copy; kOutOfMemoryInSetUp runs out of memory while the stages are
// built (outside every task, so the failure leaves the tile driver). Any
// other value copies. A true kComplementCode writes each sample's complement
// in place of the copy, for tests that need a render that changes pixels.

#include "effects/framework/EffectFilter.h"
#include "effects/framework/RenderPipeline.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora {

template <typename T>
class PassThroughRenderPipeline : public RenderPipeline<T> {
public:
    explicit PassThroughRenderPipeline(Filter* owner) : RenderPipeline<T>(owner) {}
    /// One pass-through stage.
    void BuildStages(const ParameterMap& parameters) override;
};

class PassThroughFilter : public EffectFilter<PassThroughRenderPipeline> {
public:
    static constexpr int32_t kEffectCode = FourCC("lmPT");
    static constexpr const char* kDisplayName = QT_TRANSLATE_NOOP("QObject", "Pass Through");
    /// The outcome the test asks for (see the top of this header).
    static constexpr int32_t kOutcomeCode = FourCC("PTrs");
    /// The outcome that makes building the stages throw std::bad_alloc.
    static constexpr int32_t kOutOfMemoryInSetUp = 2108;
    /// True: every sample becomes its complement (maximum - value).
    static constexpr int32_t kComplementCode = FourCC("PTcm");

    /// Registers nothing.
    void DeclareParameters() override {}
    /// "PassThrough".
    QString InternalName() const override { return QStringLiteral("PassThrough"); }
};

/// Ends a task the way an outcome asks: 1 throws RenderAbortException, -1
/// RenderException, -108 std::bad_alloc; any other code returns.
void ThrowRenderOutcome(int32_t outcome);

extern template class PassThroughRenderPipeline<unsigned char>;
extern template class PassThroughRenderPipeline<unsigned short>;

} // namespace didora
