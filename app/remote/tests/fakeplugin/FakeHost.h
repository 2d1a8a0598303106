#pragma once
// The host document of the fake plug-in: an image, an optional shape mask
// and the output written by the server, each in the host's sample depth.

#include "image/core/KWImageBuffer.h"

#include <cstdint>
#include <memory>
#include <string>

namespace didora::fakeplugin {

struct FakeHost {
    std::unique_ptr<KWImageBuffer> image;
    std::unique_ptr<KWImageBuffer> mask;   ///< one channel, host depth; null: no mask
    std::unique_ptr<KWImageBuffer> output; ///< shaped like `image`
    int colorModel = 0;
    int colorChannels = 3;
    bool transparency = false;

    /// A deterministic picture: every sample differs with x, y and channel.
    void MakePattern(int width, int height, int bytesPerSample, int channels);
    /// Samples from a file of packed rows (width * bytesPerSample * channels).
    bool LoadRaw(const std::string& path, int width, int height, int bytesPerSample, int channels);
    /// A mask over `bounds`: 0 outside a centred ellipse, full inside; or
    /// with `full` full everywhere.
    void MakeMask(const Rect& bounds, bool full = false);
    /// The output as packed rows.
    bool DumpOutput(const std::string& path) const;
};

} // namespace didora::fakeplugin
