/*
 * Renders one cell of the wood effect in two passes and merges the result with the source. Render
 * cuts the effect area to the cell and builds the pattern and the colour ramp, then ModelPass
 * fills two float images with the colour value and height of each pixel. ShadePass turns these
 * into ramp colours, optional seam darkening and relief lighting and writes the output samples.
 * Pass 1 must finish before pass 2 starts, because shading a pixel also reads the height in the
 * row below. The merge comes last and runs even when the effect area misses the cell.
 */
#include "effects/Wood/WoodRenderStageTask.h"

#include "effects/Wood/WoodPattern.h"
#include "effects/framework/EffectTaskHelpers.h"
#include "effects/framework/parameters/SizeUnits.h"
#include "engines/LightSource.h"
#include "engines/LightingModel.h"
#include "image/core/Numeric.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/ShelfImage.h"
#include "image/core/SingleChannelImage.h"
#include "surfaces/SurfaceShading.h"

#include <algorithm>
#include <type_traits>

namespace didora::wood {

namespace {

/// out = a + (b - a) t for every colour sample (the ramp colours have no alpha).
void Lerp(double t, const Pixel<double>& a, const Pixel<double>& b, Pixel<double>& out)
{
    // The count comes from out, so a and b need at least as many colour channels. out may be the
    // same pixel as a, as in the seam step, since each sample is read before it is written.
    const int32_t n = out.format.colorChannels;
    for (int32_t i = 0; i < n; ++i)
        out.data[i] = a.data[i] + (b.data[i] - a.data[i]) * t;
}

/// Pass 1 over `rows`: S and H of every pixel.
template <bool Boards, bool Knots>
void ModelPass(const WoodPattern& pattern, const Rect& rows, SingleChannelImage<float>& color,
               SingleChannelImage<float>& height, AbortTester& abortTester, ProgressUpdateSink& sink)
{
    const double total = static_cast<double>(rows.Area());
    for (int32_t y = rows.top; y < rows.bottom; ++y) {
        abortTester.ThrowIfAborted();
        // One start address per row is enough: both images are made with the bounds of rows, and
        // the samples of a row are stepped through one by one.
        float* s = color.SampleAddress(rows.left, y);
        float* h = height.SampleAddress(rows.left, y);
        for (int32_t x = rows.left; x < rows.right; ++x) {
            const WoodSample v = pattern.Evaluate<Boards, Knots>(x, y);
            *s++ = v.color;
            *h++ = v.height;
        }
        // Pass 1 fills the first half of the progress: its last row gives 0.5, where ShadePass
        // carries on.
        sink.SetProgress(0.5 * static_cast<double>(y - rows.top + 1) * rows.Width() / total);
    }
}

// The stops of the ramp: pulp at S = 0, bark at 1, dark at 2, with black as the target of the seam
// darkening.
struct Ramp {
    Pixel<double> pulp;
    Pixel<double> bark;
    Pixel<double> dark;
    Pixel<double> black;
};

/// Pass 2 over `rw`: colour ramp, seams, relief lighting, output.
template <typename T, bool Seams>
void ShadePass(const Settings& settings, const WoodPattern& pattern, const Ramp& ramp,
               const SingleChannelImage<float>& color, const SingleChannelImage<float>& height, double gain,
               Image<T>& output, const Rect& rw, AbortTester& abortTester, ProgressUpdateSink& sink)
{
    // A fixed white light from the upper right.
    const LightingModel model(LightingModel::DefaultText(45.0, 60.0, 15.0, 50.0));
    const LightSource<double> light(model, output.format);
    const PixelFormat& format = output.format;
    ShadingColors shading(light, format);
    Pixel<double> working(format);
    Pixel<double> c(ramp.pulp.format);
    Pixel<T> out(format);

    const double seams = settings.darkenSeams / 100.0;
    const double contrast = settings.contrast;
    const double total = static_cast<double>(rw.Area());
    BrickCell board;
    for (int32_t y = rw.top; y < rw.bottom; ++y) {
        abortTester.ThrowIfAborted();
        for (int32_t x = rw.left; x < rw.right; ++x) {
            // S = 0.25 lies a quarter of the way from pulp to bark, S = 1.25 a quarter of the way
            // from bark to dark, and values above 2 stay at dark.
            const double v = *color.SampleAddress(x, y);
            if (v <= 1.0)
                Lerp(v, ramp.pulp, ramp.bark, c);
            else
                Lerp(ClampDouble(v - 1.0, 0.0, 1.0), ramp.bark, ramp.dark, c);
            if (Seams) {
                // The board extents turn the joint distances into pixels, and the nearer joint
                // counts. With darkenSeams = 25 the reach is 1.25 pixels: on the joint the colour
                // moves 25% towards black, at 0.625 pixels 12.5%, and from 1.25 pixels on not at
                // all.
                pattern.BoardAt(x, y, board);
                // 1 on the joint, falling to 0 about 1 + seams pixels away.
                const double t =
                    1.0 - std::min(pattern.boardX * board.jointDistanceX, pattern.boardY * board.jointDistanceY) /
                              (1.0 + seams);
                Lerp(ClampDouble(t, 0.0, 1.0) * seams, c, ramp.black, c);
            }
            working.SetColor(c);
            working.SetOpaque();

            // The slopes are central differences: 0.4 on the left and 0.6 on the right give 0.1
            // times the gain. This reads one pixel beyond rw on each side, which is why the images
            // are larger than rw.
            const float h = *height.SampleAddress(x, y);
            const double gx =
                static_cast<double>((*height.SampleAddress(x + 1, y) - *height.SampleAddress(x - 1, y)) * 0.5f) * gain;
            const double gy =
                static_cast<double>((*height.SampleAddress(x, y + 1) - *height.SampleAddress(x, y - 1)) * 0.5f) * gain;
            // Low parts get the larger ambient factor: at contrast 25 it is 1.046875 for height 0
            // and 1 for height 1.
            const double ambient = 1.0 + 0.75 * 0.0025 * contrast * (1.0 - h);
            ShadeAndHighlightPixel(working, shading.highlight, shading.shadow, ambient, Vector2<double>(gx, gy),
                                   gx * gx + gy * gy, light, 1.0);
            // With out.data pointing at the output pixel, the conversion writes straight into the
            // cell.
            out.data = output.PixelAddress(x, y);
            ToSamples(working, out);
            out.SetOpaque();
        }
        sink.SetProgress(0.5 + 0.5 * static_cast<double>(y - rw.top + 1) * rw.Width() / total);
    }
}

} // namespace

template <typename T>
void WoodRenderStageTask<T>::Render(const Settings& settings)
{
    const RenderContext<T>& context = this->Context();
    AbortTester& abortTester = this->Abort();
    ProgressUpdateSink& sink = this->Progress();
    Image<T>& output = this->Cell();
    const Rect rw = Rect::Intersection(context.scaledSelectionRect, output.Bounds());

    if (!rw.IsEmpty()) {
        WoodArea area;
        area.reference = context.referenceRect;
        area.full = context.selectionRect;
        area.render = context.scaledSelectionRect;
        area.pixelScale = this->PixelScale();
        const WoodPattern pattern(settings, area);

        const PixelFormat rampFormat(output.format.colorModel, output.format.colorChannels, false);
        Ramp ramp{Pixel<double>(rampFormat), Pixel<double>(rampFormat), Pixel<double>(rampFormat),
                  Pixel<double>(rampFormat)};
        settings.pulpColor.ToPixelDouble(ramp.pulp);
        settings.barkColor.ToPixelDouble(ramp.bark);
        for (int32_t i = 0; i < rampFormat.colorChannels; ++i) {
            // The dark stop lies as far beyond bark as bark lies from pulp: samples of 0.9 and 0.7
            // give 0.5, while 0.9 and 0.4 give -0.1, clamped to 0.
            ramp.dark.data[i] =
                ClampDouble(ramp.pulp.data[i] + 2.0 * (ramp.bark.data[i] - ramp.pulp.data[i]), 0.0, 1.0);
            ramp.black.data[i] = 0.0;
        }

        const Rect rows = rw.Inflated(1);
        ShelfImage<SingleChannelImage<float>> colorImage(this->Shelf(), PixelFormat::SingleChannel(), rows);
        ShelfImage<SingleChannelImage<float>> heightImage(this->Shelf(), PixelFormat::SingleChannel(), rows);
        SingleChannelImage<float>& color = *colorImage;
        SingleChannelImage<float>& height = *heightImage;
        // Boards and knots are fixed for the whole cell, so the choice is made once here instead
        // of at every pixel.
        if (settings.boards)
            pattern.UsesKnots() ? ModelPass<true, true>(pattern, rows, color, height, abortTester, sink)
                                : ModelPass<true, false>(pattern, rows, color, height, abortTester, sink);
        else
            pattern.UsesKnots() ? ModelPass<false, true>(pattern, rows, color, height, abortTester, sink)
                                : ModelPass<false, false>(pattern, rows, color, height, abortTester, sink);

        const float g =
            AdaptiveToPixels(context.referenceRect, static_cast<float>(area.pixelScale), 0.01f, FivePixelsOf500());
        // Contrast moves the gain from 0.5 at 0 to g at 100; with g = 2.5, a contrast of 25 gives
        // 1.
        const double gain = (g - 0.5) * (settings.contrast / 100.0) + 0.5;
        // At a darkening of 0 the seam step would leave the colour unchanged, so the variant
        // without the board lookup gives the same picture.
        if (settings.boards && settings.darkenSeams > 0)
            ShadePass<T, true>(settings, pattern, ramp, color, height, gain, output, rw, abortTester, sink);
        else
            ShadePass<T, false>(settings, pattern, ramp, color, height, gain, output, rw, abortTester, sink);
    }
    MergeCellWithSource(context, output);
}

// The header declares both instantiations extern and Render is defined only here, so other
// translation units need these two to link.
template class WoodRenderStageTask<unsigned char>;
template class WoodRenderStageTask<unsigned short>;

} // namespace didora::wood
