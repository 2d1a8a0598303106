#pragma once
// One cell of a Texture Noise render: the four noise fields of the setting,
// built by the task itself, move every pixel of the cell inside the
// selection rectangle in hue, saturation and brightness and scale its
// opacity; the cell is then merged with the source through the selection
// (or the layer's transparency). A CMYK source is copied unchanged.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768); the two
// instantiations differ only in the channel maximum M.
//
// Seams: the noise at a pixel depends only on the setting, the pixel scale,
// the selection rectangles (full resolution: the tile period; render scale:
// the rotation centre) and the pixel's render coordinates, so cells, chunks
// and preview tiles join without seams.
//
// Threads: a task runs on one worker thread, owns its fields (cellular
// fields may not be sampled from two threads) and writes only its own cell.

#include "effects/TextureNoise/TextureNoiseParameters.h"
#include "effects/framework/CellTask.h"
#include "engines/NoiseField.h"
#include "image/core/PixelFormat.h"
#include "image/core/Rect.h"

#include <cstdint>
#include <memory>

namespace didora::texturenoise {

/// The noise field of a texture code (one of the six): cell size `cell` in
/// full-resolution pixels, divided by the pixel scale `scale`; tileable with
/// the period `period` when `tileable`; the two fractal patterns with
/// `persistence`, the lattice patterns with the quintic fade.
std::unique_ptr<NoiseField<double>> MakeTextureField(int32_t texture, const DoublePoint& cell, double amplitude,
                                                     int32_t seed, double persistence, double scale, bool tileable,
                                                     const IntPoint& period);

template <typename T>
class TextureNoiseRenderStageTask : public CellTask<T, Settings> {
public:
    using CellTask<T, Settings>::CellTask;

    /// The colour work for one pixel: `source` (a pixel of `sourceFormat`,
    /// the image's or the solid colour) moved by the noise values nh, ns,
    /// nb and no into `output` (a pixel of `outputFormat`). Samples are read
    /// as value / M and written as trunc(clamp(v, 0, 1) x M). RGB sources
    /// (Rgb = true): hue + nh wrapped into [0, 1); saturation s + 5 ns s
    /// below 0.2, else s + ns; value + nb. Other models: every colour sample
    /// + nb. With alpha: alpha (no + 1) x the source's alpha. Colour and
    /// alpha samples sit where each format puts them.
    template <bool Rgb>
    static void ApplyNoiseToPixel(const T* source, const PixelFormat& sourceFormat, T* output,
                                  const PixelFormat& outputFormat, double nh, double ns, double nb, double no);

protected:
    /// Renders the cell (progress 0..1 by rows of the walk), then merges it.
    /// Throws RenderAbortException when cancelled (asked at every row),
    /// std::bad_alloc when memory runs out.
    void Render(const Settings& settings) override;
};

extern template class TextureNoiseRenderStageTask<unsigned char>;
extern template class TextureNoiseRenderStageTask<unsigned short>;

} // namespace didora::texturenoise
