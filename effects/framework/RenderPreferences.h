#pragma once
// The user's preferences that decide how a render draws, read once per
// render on the thread that starts it and handed to the render's tasks as
// values: tasks on worker threads never open the settings store.
//
// A stage that needs them derives from RenderPreferencesHolder as well: the
// stages are built by the pipeline's BuildStages, which runs on the thread
// that starts the render, so the holder reads them there, once per render.
// Its tasks read them through PreferencesOfStage.

#include <cstdint>

namespace didora {

struct RenderPreferences {
    /// "FilterDialog"/"Output On New Layer" (0, 1 or 2; default 1): 2 lets the
    /// effect put its result on a layer of its own.
    int32_t outputOnNewLayer = 1;

    /// The preferences as the settings store holds them now. Reads the
    /// per-user store: call it on the thread that starts a render.
    static RenderPreferences Read();
};

/// "FilterDialog"/"Output On New Layer" as an int (1 when absent or not a
/// number).
int32_t OutputOnNewLayerPreference();

/// The preferences read when the holder was made.
class RenderPreferencesHolder {
public:
    RenderPreferencesHolder() : preferences(RenderPreferences::Read()) {}
    virtual ~RenderPreferencesHolder() = default;

    const RenderPreferences preferences;
};

/// The preferences the task's stage read, or the defaults for a task made
/// without such a stage.
template <typename Stage>
RenderPreferences PreferencesOfStage(const Stage* stage)
{
    const auto* holder = dynamic_cast<const RenderPreferencesHolder*>(stage);
    return holder ? holder->preferences : RenderPreferences();
}

} // namespace didora
