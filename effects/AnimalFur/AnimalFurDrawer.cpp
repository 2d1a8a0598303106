// The pixel sink and the edge perturbers through which the Animal Fur coat
// patterns are painted.

#include "effects/AnimalFur/AnimalFurParameters.h"
#include "effects/AnimalFur/AnimalFurRenderStageTask.h"

#include "effects/framework/EffectTaskHelpers.h"
#include "image/core/Numeric.h"
#include "image/core/SampleTraits.h"

#include <algorithm>

namespace didora::animalfur {

namespace {

// The format is taken by value, so the caller's stays as it was. The sample count depends on the
// alpha flag and has to be updated after it, before a pixel is built from the format.
PixelFormat WithAlpha(PixelFormat f)
{
    f.hasAlpha = true;
    f.UpdateSamplesPerPixel();
    return f;
}

/// The tile size of the perturbers' fields: the output bounds rectangle's size.
template <typename T>
IntPoint PerturberExtent(const RenderContext<T>& context)
{
    return IntPoint(context.scaledSelectionRect.Width(), context.scaledSelectionRect.Height());
}

/// The field of the Leopard and Giraffe perturbers: cell size `cellSize`
/// (full-resolution pixels), amplitude factor * cellSize / pixel scale (output
/// pixels, written to `amplitude`), the seed of "Random Seed".
template <typename T>
boost::shared_ptr<NoiseField<double>> OneFieldPerturbation(const RenderContext<T>& context, const Settings& settings,
                                                           double cellSize, double factor, double& amplitude)
{
    // A cell of 40 full-resolution pixels, a factor of 0.5 and a scale of 2 give an amplitude of
    // 10 output pixels. The cell size itself is passed undivided, with the scale beside it.
    // `amplitude` must be set first, because the field's constructor takes it.
    const double scale = TaskPixelScale(context);
    amplitude = factor * cellSize / scale;
    return boost::shared_ptr<NoiseField<double>>(
        new NoiseField<double>(DoublePoint(cellSize, cellSize), amplitude, AnimalFurSeed(settings, 0), scale,
                               settings.seamless, PerturberExtent(context), true));
}

} // namespace

// ---------------------------------------------------------------------------
// Drawer

template <typename T>
AnimalFurRenderStageTask<T>::Drawer::Drawer(Image<T>* image, const Pixel<T>& drawingColour, bool wrapAround)
    : target(image), colour(WithAlpha(drawingColour.format)), composite(WithAlpha(drawingColour.format)),
      wrap(wrapAround), view(image->format)
{
    // `colour` has an alpha sample even when the drawing colour has none; DrawPixel sets that
    // sample on each call, so an alpha copied here has no effect. `image` must not be null, since
    // its format is read in the initialiser list.
    colour.SetColor(drawingColour);
}

// Blends the drawing colour into one image pixel, with the coverage as its alpha. Each call
// changes the members `colour`, `composite` and `view`, so one Drawer must not be used by two
// threads at once. Drawing the same pixel twice blends twice.
template <typename T>
void AnimalFurRenderStageTask<T>::Drawer::DrawPixel(const IntPoint& p, double coverage)
{
    constexpr int32_t kMax = SampleTraits<T>::kMax;
    double c = coverage;
    // Written as a negated comparison so that NaN also becomes 0; converting NaN to an integer
    // below would be undefined. The conversion then truncates: with a kMax of 255, a coverage of
    // 0.5 gives an alpha of 127.
    if (!(c > 0.0))
        c = 0.0;
    else if (c > 1.0)
        c = 1.0;
    *colour.AlphaSample() = static_cast<T>(static_cast<int32_t>(c * kMax));

    int32_t x = p.x;
    int32_t y = p.y;
    if (wrap) {
        // The coordinates are wrapped relative to the rectangle's corner, which need not be 0.
        // With left 10 and width 100, x = 5 gives -5, then 95, then 105, the same place one width
        // further on. The rectangle must not be empty, as its sides are the divisors. Without
        // `wrap` the point is used as it comes.
        const Rect& r = target->Bounds();
        x = PositiveModulo(x - r.left, r.Width()) + r.left;
        y = PositiveModulo(y - r.top, r.Height()) + r.top;
    }
    // `view` refers to the image's own samples, so reading it gives the present pixel and SetColor
    // on it writes to the image.
    view.data = target->PixelAddress(x, y);

    // The composite starts as the image pixel, so a transparent result (both
    // alphas 0) keeps the pixel's own colour instead of whatever an earlier
    // call left: what a pixel becomes must not depend on which other pixels
    // the task happened to draw before it.
    composite.SetColor(view);
    // The result goes into `composite`, not straight into `view`, so the backdrop stays unchanged
    // while it is being read.
    composite.CompositeOver(colour, view);
    view.SetColor(composite); // the image's alpha (the selection) is never written
}

// ---------------------------------------------------------------------------
// Perturbers

template <typename T>
AnimalFurRenderStageTask<T>::Perturber::Perturber(const Context& context, const Settings& settings, double spacing,
                                                  double radius, double fullResolutionRadius)
{
    // Sums two noise fields: a fine one that follows the spot radius and a broad one that follows
    // the pattern spacing. Cell sizes are built from full-resolution lengths, while the amplitudes
    // follow `radius`, so offsets come out in the unit of `radius`.
    const int32_t v = settings.patternVariation;
    const int32_t seed = AnimalFurSeed(settings, 0);
    const bool tileable = settings.seamless;
    const IntPoint extent = PerturberExtent(context);
    const double scale = TaskPixelScale(context);

    const double c1 = 1.5 * fullResolutionRadius;
    // Grows with the variation up to 60 and then stays level: for radius 10 it is 3 at variation
    // 50 and 3.6 from 60 on.
    const double a1 = 0.006 * radius * std::min(60, v);
    fine.reset(new NoiseField<double>(DoublePoint(c1, c1), a1, seed, scale, tileable, extent, true));

    // The variation is kept to 0..100, so the factor runs from 20 down to 3 and stays positive; at
    // 50 it is 11.5 spacings. More variation thus means smaller broad cells.
    const double c2 = (20.0 - 0.17 * v) * spacing;
    // Zero up to a variation of 30, so that only the fine field moves the edge there. For radius
    // 10 and variation 50 it is 1.6.
    const double a2 = 0.008 * radius * std::max(0, v - 30);
    // Another seed than the fine field's, so that the two do not repeat the same noise.
    broad.reset(
        new NoiseField<double>(DoublePoint(c2, c2), a2, AnimalFurSeed(settings, 23), scale, tileable, extent, true));
    // The sum of both amplitudes, 4.6 in the example of radius 10 and variation 50. A change to
    // either amplitude has to reach this bound too.
    maxOffset = a1 + a2;
}

template <typename T>
double AnimalFurRenderStageTask<T>::Perturber::Offset(const IntPoint& p)
{
    // The same sum as in OffsetsAlongRow; the two must change together, or an edge would depend on
    // which one a caller uses.
    return fine->ValueAtPixel(p) + broad->ValueAtPixel(p);
}

template <typename T>
void AnimalFurRenderStageTask<T>::Perturber::OffsetsAlongRow(int32_t x0, int32_t y, int32_t n, double* out)
{
    // The fine values go straight into `out` and the broad ones through this fixed buffer, which
    // avoids an allocation per row. A row of 600 is done in runs of 256, 256 and 88. `out` needs
    // room for `n` values; with `n` at 0 nothing is written.
    double broadValues[256];
    for (int32_t i = 0; i < n; i += 256) {
        const int32_t m = std::min<int32_t>(256, n - i);
        fine->ValuesAlongRow(x0 + i, y, m, out + i);
        broad->ValuesAlongRow(x0 + i, y, m, broadValues);
        for (int32_t k = 0; k < m; ++k)
            out[i + k] += broadValues[k];
    }
}

template <typename T>
AnimalFurRenderStageTask<T>::LeopardPerturber::LeopardPerturber(const Context& context, const Settings& settings,
                                                                double cellSize, double amplitudeFactor)
{
    // The helper writes the field's amplitude into `maxOffset`, so the stated bound and the field
    // come from the same number.
    field = OneFieldPerturbation(context, settings, cellSize, amplitudeFactor, maxOffset);
}

template <typename T>
AnimalFurRenderStageTask<T>::GiraffePerturber::GiraffePerturber(const Context& context, const Settings& settings,
                                                                double cellSize, double amplitudeFactor)
{
    // `maxDisplacement` is the amplitude of one component. Both components can be large at once,
    // so the vector's length can exceed it by a factor of up to the square root of 2.
    field = OneFieldPerturbation(context, settings, cellSize, amplitudeFactor, maxDisplacement);
}

template <typename T>
Vector2<double> AnimalFurRenderStageTask<T>::GiraffePerturber::Displacement(const IntPoint& p)
{
    // The second component reads the same field far away, so the two are
    // uncorrelated; 64-bit sums keep extreme coordinates defined.
    const IntPoint q(static_cast<int32_t>(std::min<int64_t>(INT32_MAX, static_cast<int64_t>(p.x) + 30000)),
                     static_cast<int32_t>(std::min<int64_t>(INT32_MAX, static_cast<int64_t>(p.y) + 30000)));
    // For p = (100, 50) the second value is read at (30100, 30050). DisplacementsAlongRow uses the
    // same distance, and the two must stay equal.
    return Vector2<double>(field->ValueAtPixel(p), field->ValueAtPixel(q));
}

template <typename T>
void AnimalFurRenderStageTask<T>::GiraffePerturber::DisplacementsAlongRow(int32_t x0, int32_t y, int32_t n,
                                                                          Vector2<double>* out)
{
    // Rows whose far reads would saturate go pixel by pixel.
    if (static_cast<int64_t>(x0) + n - 1 + 30000 > INT32_MAX || static_cast<int64_t>(y) + 30000 > INT32_MAX) {
        // Displacement clamps the far coordinate for each pixel, which a run of consecutive
        // coordinates cannot express.
        for (int32_t i = 0; i < n; ++i)
            out[i] = Displacement(IntPoint(x0 + i, y));
        return;
    }
    // Two buffers, because `out` interleaves the components while the field delivers one plain run
    // of values per read.
    double first[256];
    double second[256];
    for (int32_t i = 0; i < n; i += 256) {
        const int32_t m = std::min<int32_t>(256, n - i);
        field->ValuesAlongRow(x0 + i, y, m, first);
        // The plain int sums cannot overflow here: the test above has sent rows that come too
        // close to INT32_MAX down the other path.
        field->ValuesAlongRow(x0 + i + 30000, y + 30000, m, second);
        for (int32_t k = 0; k < m; ++k)
            out[i + k] = Vector2<double>(first[k], second[k]);
    }
}

// The template bodies are in a .cpp file, so other translation units can only link to what is
// instantiated here. A new member defined above needs a line for each sample type, in this block
// and in the one for unsigned short.
template AnimalFurRenderStageTask<unsigned char>::Drawer::Drawer(Image<unsigned char>*, const Pixel<unsigned char>&,
                                                                 bool);
template void AnimalFurRenderStageTask<unsigned char>::Drawer::DrawPixel(const IntPoint&, double);
template AnimalFurRenderStageTask<unsigned char>::Perturber::Perturber(const RenderContext<unsigned char>&,
                                                                       const Settings&, double, double, double);
template double AnimalFurRenderStageTask<unsigned char>::Perturber::Offset(const IntPoint&);
template void AnimalFurRenderStageTask<unsigned char>::Perturber::OffsetsAlongRow(int32_t, int32_t, int32_t, double*);
template AnimalFurRenderStageTask<unsigned char>::LeopardPerturber::LeopardPerturber(
    const RenderContext<unsigned char>&, const Settings&, double, double);
template AnimalFurRenderStageTask<unsigned char>::GiraffePerturber::GiraffePerturber(
    const RenderContext<unsigned char>&, const Settings&, double, double);
template Vector2<double> AnimalFurRenderStageTask<unsigned char>::GiraffePerturber::Displacement(const IntPoint&);
template void AnimalFurRenderStageTask<unsigned char>::GiraffePerturber::DisplacementsAlongRow(int32_t, int32_t,
                                                                                               int32_t,
                                                                                               Vector2<double>*);
// The same list for 16-bit samples.
template AnimalFurRenderStageTask<unsigned short>::Drawer::Drawer(Image<unsigned short>*, const Pixel<unsigned short>&,
                                                                  bool);
template void AnimalFurRenderStageTask<unsigned short>::Drawer::DrawPixel(const IntPoint&, double);
template AnimalFurRenderStageTask<unsigned short>::Perturber::Perturber(const RenderContext<unsigned short>&,
                                                                        const Settings&, double, double, double);
template double AnimalFurRenderStageTask<unsigned short>::Perturber::Offset(const IntPoint&);
template void AnimalFurRenderStageTask<unsigned short>::Perturber::OffsetsAlongRow(int32_t, int32_t, int32_t, double*);
template AnimalFurRenderStageTask<unsigned short>::LeopardPerturber::LeopardPerturber(
    const RenderContext<unsigned short>&, const Settings&, double, double);
template AnimalFurRenderStageTask<unsigned short>::GiraffePerturber::GiraffePerturber(
    const RenderContext<unsigned short>&, const Settings&, double, double);
template Vector2<double> AnimalFurRenderStageTask<unsigned short>::GiraffePerturber::Displacement(const IntPoint&);
template void AnimalFurRenderStageTask<unsigned short>::GiraffePerturber::DisplacementsAlongRow(int32_t, int32_t,
                                                                                                int32_t,
                                                                                                Vector2<double>*);

} // namespace didora::animalfur
