/*
 * Renders one cell of the weave. Render fetches the shared preparation, then walks the affected
 * area in bands: PaintStrands fills two temporary images with the strands' colours, and WeaveArea
 * asks the pattern about each pixel and stacks gap, lower strand and upper strand into the cell.
 * Merging with the source comes last, after all bands are written.
 */
#include "effects/Weave/WeaveRenderStageTask.h"

#include "effects/framework/EffectTaskHelpers.h"
#include "image/core/Numeric.h"
#include "image/core/Pixel.h"
#include "image/core/SampleTraits.h"
#include "image/core/ShelfImage.h"

#include <algorithm>
#include <cstring>

namespace didora::weave {

namespace {

constexpr int32_t kBandRows = 64;

/// How the gaps are filled.
enum class Gaps { Color, Image, Transparent };

// The sample count comes from the destination pixel's format, so the image read must use the same
// sample layout.
template <typename T>
void Load(Pixel<T>& pixel, const T* samples)
{
    std::memcpy(pixel.data, samples, sizeof(T) * static_cast<size_t>(pixel.format.samplesPerPixel));
}

/// The pattern over `area` of the cell (see the header).
template <typename T>
void WeaveArea(const PreparedWeave<T>& prepared, const Settings& settings, const RenderContext<T>& context,
               double scale, const Rect& area, const Image<T>& vertical, const Image<T>& horizontal, Image<T>& cell,
               AbortTester& abort, ProgressUpdateSink& progress)
{
    const Image<T>& source = *context.source;
    const PixelFormat& f = cell.format;
    const int32_t maximum = SampleTraits<T>::kMax;
    // Image is also the fallback: a transparent fill in a format without alpha shows the source.
    Gaps gaps = Gaps::Image;
    if (settings.gapFill.mode == kLayerFillMode0)
        gaps = Gaps::Color;
    else if (settings.gapFill.mode == kLayerFillMode1 && f.hasAlpha)
        gaps = Gaps::Transparent;
    Pixel<T> gap = ColorToPixel<T>(settings.gapFill.color0, f);
    // Black is opaque like the strands, so shading towards it changes colour and not alpha.
    Pixel<T> black(f);
    black.SetColorSamples(0);
    black.SetOpaque();
    const bool keepSourceAlpha = settings.RibbonsFromImage();
    Pixel<T> U(f), X(f), Y(f), S(f);
    const WeavePattern& pattern = prepared.pattern;
    const int64_t rows = area.Height();
    for (int32_t y = area.top; y < area.bottom; ++y) {
        abort.ThrowIfAborted();
        // Loop coordinates are render pixels and the pattern wants full-resolution ones: at scale
        // 2, row 10 asks for row 20.
        const int32_t Yf = RoundToInt(y * scale);
        for (int32_t x = area.left; x < area.right; ++x) {
            StrandSample V, H;
            pattern.At(RoundToInt(x * scale), Yf, V, H);
            Load(X, vertical.PixelAddress(x, y));
            Load(Y, horizontal.PixelAddress(x, y));
            // Any alpha in the painted colours is dropped here; coverage takes its place further
            // down.
            X.SetOpaque();
            Y.SetOpaque();
            LerpPixels(V.shade, X, black, X);
            LerpPixels(H.shade, Y, black, Y);
            // Equal heights leave the vertical strand on top, which also decides the flat
            // patterns, where both are 1.
            const bool horizontalOnTop = H.height > V.height;
            if (gaps == Gaps::Color)
                U = gap;
            else
                Load(U, source.PixelAddress(x, y));
            // Without alpha, coverage itself is the blend weight. The lower strand must go first
            // so that the upper one hides it.
            if (!f.hasAlpha) {
                if (horizontalOnTop) {
                    LerpPixels(V.coverage, U, X, U);
                    LerpPixels(H.coverage, U, Y, U);
                } else {
                    LerpPixels(H.coverage, U, Y, U);
                    LerpPixels(V.coverage, U, X, U);
                }
            } else {
                *X.AlphaSample() = static_cast<T>(Clamp01(V.coverage) * maximum);
                *Y.AlphaSample() = static_cast<T>(Clamp01(H.coverage) * maximum);
                // The alphas just set hold coverage, truncated: with a maximum of 255, half
                // coverage is stored as 127.
                const Pixel<T>& lower = horizontalOnTop ? X : Y;
                const Pixel<T>& upper = horizontalOnTop ? Y : X;
                if (gaps == Gaps::Transparent) {
                    // A clear gap still needs a colour under its zero alpha; the lower strand's
                    // keeps the source colour out of it.
                    U = lower;
                    *U.AlphaSample() = 0;
                }
                U.CompositeOver(lower, U);
                U.CompositeOver(upper, U);
                // Strands coloured from the image take over its alpha, so a half-transparent
                // source stays so under a ribbon. Pixels no strand touches keep the alpha of the
                // gap fill.
                if (keepSourceAlpha && V.coverage + H.coverage > 0.0)
                    *U.AlphaSample() = source.PixelAddress(x, y)[f.AlphaIndex()];
            }
            std::memcpy(cell.PixelAddress(x, y), U.data, sizeof(T) * static_cast<size_t>(f.samplesPerPixel));
        }
        // The first 0.7 of the band's range is left to PaintStrands, which gets the same sink
        // before this.
        progress.SetProgress(0.7 + 0.3 * static_cast<double>(y - area.top + 1) / static_cast<double>(rows));
    }
}

} // namespace

template <typename T>
void WeaveRenderStageTask<T>::Render(const Settings& settings)
{
    const RenderContext<T>& context = this->Context();
    Image<T>& cell = this->Cell();
    AbortTester& abort = this->Abort();
    ProgressUpdateSink& sink = this->Progress();
    const double scale = this->PixelScale();

    abort.ThrowIfAborted();
    // The builder captures by reference and uses this task's scale and abort tester. The shared
    // pointer keeps the result alive while the bands are drawn.
    const std::shared_ptr<const PreparedWeave<T>> prepared = this->Prepared().Get(
        [&](const typename PreparedCellTask<T, Settings, PreparedWeave<T>>::Preparation::ParallelFor& parallelFor) {
            return MakePreparedWeave<T>(settings, context, scale, abort, parallelFor);
        });
    // No preparation gives an empty area, which also guards the dereferences below.
    const Rect area = prepared ? Rect::Intersection(prepared->area, cell.Bounds()) : Rect();
    if (!area.IsEmpty() && context.source) {
        // The strands' colours are made for a band of rows at a time, so a
        // cell holds two small images instead of two as large as itself.
        PixelFormat straight = prepared->vertical->format;
        // WeaveArea makes these colours opaque, and premultiplied ones would come out darkened by
        // their old alpha.
        straight.alphaStraight = 1;
        const double rows = area.Height();
        // An area of 150 rows is done as 64, 64 and 22.
        for (int32_t top = area.top; top < area.bottom; top += kBandRows) {
            const Rect band(area.left, top, area.right, std::min(area.bottom, top + kBandRows));
            // Rows is a double, so the fractions survive: the second of those bands covers about
            // 0.43 to 0.85.
            ProgressRange part(&sink, (top - area.top) / rows, (band.bottom - area.top) / rows);
            ShelfImage<Image<T>> verticalImage(this->Shelf(), straight, band);
            ShelfImage<Image<T>> horizontalImage(this->Shelf(), straight, band);
            Image<T>& vertical = *verticalImage;
            Image<T>& horizontal = *horizontalImage;
            PaintStrands(*prepared, context, band, vertical, horizontal, abort, part);
            WeaveArea(*prepared, settings, context, scale, band, vertical, horizontal, cell, abort, part);
        }
    }
    // This runs even when nothing was drawn, so a cell outside the prepared area is merged too.
    MergeCellWithSource(context, cell);
    sink.SetProgress(1.0);
}

// The template body lives here, so a further sample type needs its own line or it will not link.
template class WeaveRenderStageTask<unsigned char>;
template class WeaveRenderStageTask<unsigned short>;

} // namespace didora::weave
