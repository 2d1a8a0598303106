#pragma once
// A three-stage test effect for the preview's tests. Stage 0 reads the
// source over its area and writes it, every colour sample raised by 'STad'
// (clamped to 255), into the output; stages 1 and 2 read nothing and raise
// the output's colour samples by 'STad' again. Without failures a pass gives
// the source raised by 3 x 'STad'.
//
// Faults the setting can ask for: every task of stage 'STfs' (-1: none)
// throws the code 'STfc' (-108 out of memory, -1 failure, 1 cancellation)
// after its work. Every task of stage 'STsl' (-1: none) waits, polling the
// abort flag, until ReleaseSlowStages is called (or the pass is cancelled);
// with 'STsk' 1 or 2 only in passes of that kind (1 low, 2 full resolution).
// Every pass records the context it ran with in LastContexts.

#include "effects/framework/EffectFilter.h"
#include "effects/framework/RenderPipeline.h"
#include "effects/framework/parameters/RenderContext.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

#include <atomic>
#include <vector>

namespace didora {

template <typename T>
class StagedTestPipeline : public RenderPipeline<T> {
public:
    explicit StagedTestPipeline(Filter* owner) : RenderPipeline<T>(owner) {}
    void BuildStages(const ParameterMap& parameters) override;
};

class StagedTestFilter : public EffectFilter<StagedTestPipeline> {
public:
    static constexpr int32_t kEffectCode = FourCC("lmST");
    static constexpr const char* kDisplayName = QT_TRANSLATE_NOOP("QObject", "Staged Test");
    static constexpr int32_t kAddCode = FourCC("STad");
    static constexpr int32_t kFailStageCode = FourCC("STfs");
    static constexpr int32_t kFailCodeCode = FourCC("STfc");
    static constexpr int32_t kSlowStageCode = FourCC("STsl");
    static constexpr int32_t kSlowKindCode = FourCC("STsk");

    void DeclareParameters() override {}
    QString InternalName() const override { return QStringLiteral("StagedTest"); }
};

/// What a pass of the staged effect saw: its context's rectangles and kind,
/// and the output area its first stage rendered. Written on the UI thread
/// (stage set-up), read by the tests.
struct StagedPassRecord {
    Rect scaledFilterRect;
    Rect scaledSelectionRect;
    Rect outputArea;
    int32_t purpose = 0;
    double inverseScale = 0.0;
    bool settled = false;
};
std::vector<StagedPassRecord>& LastContexts();

/// Lets the tasks of a slow stage finish.
void ReleaseSlowStages();
/// Makes slow stages wait again (the start state).
void HoldSlowStages();
/// How many tasks of a slow stage are waiting now.
int WaitingSlowTasks();

extern template class StagedTestPipeline<unsigned char>;
extern template class StagedTestPipeline<unsigned short>;

} // namespace didora
