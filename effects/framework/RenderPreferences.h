#pragma once
// The user's preferences that decide how a render draws, read once per
// render on the thread that starts it and handed to the render's tasks as
// values: tasks on worker threads never open the settings store.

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

} // namespace didora
