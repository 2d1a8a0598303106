#pragma once
// The six colours most recently picked in any colour control of the program,
// newest first: one list shared by every live colour control, kept in the
// per-user settings (group "ColorHistory", keys "0" to "5", each a KWColor
// text form).
//
// The first control made while no list exists loads it from the settings;
// the last control destroyed releases it (Acquire and Release count the live
// controls). Every addition is written through at once. Stored texts are
// outside input: a text that does not parse leaves the grey default
// (RGB 192, 192, 192), components outside their model's ranges are taken at
// the nearest end. UI thread only.

#include "image/core/KWColor.h"

namespace didora {

class ColorHistory {
public:
    static constexpr int kSize = 6;

    /// One more live control; loads the list when none is held.
    static void Acquire();
    /// One control fewer; the last one releases the list.
    static void Release();
    /// Whether a list is held.
    static bool IsLoaded();

    /// Entry 0 (newest) to 5; the default colour while no list is held or
    /// for an index outside 0..5.
    static KWColor Entry(int index);
    /// Puts `color` first, drops the oldest entry and writes all six. A colour
    /// already in the list is added again.
    static void Add(const KWColor& color);
};

} // namespace didora
