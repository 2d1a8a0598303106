#pragma once
// The one process-wide colour conversion. The host side decides how colours
// move between models (so that colours in the host document's model convert
// the way the host converts them); the effect framework installs the function
// once at start-up, before any colour is converted, and it stays for the life
// of the process.

#include <atomic>
#include <cstdint>

namespace didora {

/// (source model, four source components, target model, four output
/// components). Must fill the output components the target model uses (RGB
/// output 0..255 per component) and be callable from any thread. A host may
/// leave the output untouched for a pair of models it does not convert.
using ColorConversionFunction = void (*)(int32_t sourceModel, const int16_t* source, int32_t targetModel,
                                         int16_t* target);

/// Null until the effect framework installs it.
extern std::atomic<ColorConversionFunction> ColorConversionHook;

/// Every conversion of the image core goes through here: clears all four
/// output components, then calls the hook. A pair the host does not convert
/// (or a hook that is not installed yet) therefore reads as zeros rather than
/// as whatever the caller's buffer held. `source` and `target` must not overlap.
void ConvertColorThroughHook(int32_t sourceModel, const int16_t source[4], int32_t targetModel, int16_t target[4]);

} // namespace didora
