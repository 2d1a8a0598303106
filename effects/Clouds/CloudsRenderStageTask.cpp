/*
 * Draws one cell of clouds and merges it with the source. Render turns the setting into fixed
 * geometry, fetches the noise field that the tasks share, and tabulates X by column and the
 * angle-dependent values by row. The row loop then turns position into density, density into
 * opacity and colour, and writes the result over the sky or over what the cell holds. Cloud mode
 * and alpha are settled as template arguments before the loops start. The pass structure only
 * points at data owned by Render, so it must be filled before the rows run and not outlive the
 * call.
 */
#include "effects/Clouds/CloudsRenderStageTask.h"

#include "effects/framework/EffectTaskHelpers.h"
#include "image/core/Numeric.h"
#include "image/core/Pixel.h"
#include "image/core/SampleTraits.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace didora::clouds {

namespace {

constexpr double kRightAngle = 1.570796327;

/// The constants of one render that every pixel reads.
struct CloudsGeometry {
    double slope = 0.0;        ///< v = 100 / (101 - 0.6 'CLes')
    double offset = 0.0;       ///< w = 0.5 - (0.95 - 'CLco' / 100) v
    double puff = 0.0;         ///< P, the puff size
    bool perspective = false;  ///< 'CLpe' and not 'CLst'
    bool haze = false;         ///< 'CLhp' >= 1 and 'CLpe'
    bool gradient = false;     ///< 'CLgp' >= 1 and 'CLpe'
    double hazeDivisor = 1.0;  ///< h = 'CLhp' / 32
    double gradientDivisor = 1.0; ///< q = 'CLgp' / 8
    double cloudHeight = 0.0;  ///< L = 10 'CLhe'
    double focal = 1.0;        ///< M = 250 / tan('CLfv' / 2)
    double angleOffset = 0.0;  ///< a0 = (90 - 'CLel' - 'CLfv' / 2) in radians
};

// Expects a Settings that went through Read: its limits on 'CLes' and 'CLfv' keep the slope's
// divisor positive and the tangent finite and above zero.
CloudsGeometry MakeGeometry(const Settings& s)
{
    CloudsGeometry g;
    // Sharpness steepens the ramp from density to opacity: 50 gives 100 / 71 = 1.41, and the upper
    // limit of 168 gives 100 / 0.2 = 500, almost a hard edge.
    g.slope = 100.0 / (101.0 - s.edgeSharpness * 0.6);
    // The offset pins the ramp to 0.5 at density 0.95 - 'CLco' / 100, whatever the slope. Coverage
    // 30 with sharpness 50 gives -0.415, so opacity is 0 up to density 0.295 and 0.5 at 0.65.
    g.offset = 0.5 - (0.95 - s.coverage / 100.0) * g.slope;
    g.puff = s.puffSize;
    g.perspective = s.perspective && !s.seamless;
    // These two follow 'CLpe' as stored, not the perspective above.
    g.haze = s.haze >= 1 && s.perspective;
    g.gradient = s.skyGradient >= 1 && s.perspective;
    // May be 0 or negative when 'CLhp' is below 1; the haze flag then keeps MakeRow from dividing
    // by it. The gradient divisor relies on its own flag in the same way.
    g.hazeDivisor = s.haze * 0.03125;
    g.gradientDivisor = s.skyGradient * 0.125;
    const double K = s.elevation + s.fieldOfView * 0.5;
    g.cloudHeight = s.cloudHeight * 10.0;
    // The view is 500 units wide, so this distance puts its half of 250 at half the field of view:
    // 45 degrees gives 250 / 0.414 = 603.6. The factor is pi / 360, halving and converting to
    // radians at once.
    g.focal = 250.0 / std::tan(s.fieldOfView * 0.008726646261111111);
    // Places the view's lower edge 'CLel' degrees above the horizon. With elevation 4 and field of
    // view 45 the centre lies 63.5 degrees from the zenith, the upper edge 41 and the lower edge
    // 86.
    g.angleOffset = (90.0 - K) * 0.017453292522222223;
    return g;
}

/// What a row shares in perspective: the ray's angle from the zenith decides
/// whether the row is drawn, where it meets the cloud plane, the haze and the
/// sky's blend.
struct CloudsRow {
    bool drawn = true;
    double Y = 0.0;
    double opacity = 1.0; ///< the haze factor of the clouds
    double skyBlend = 0.0;
};

// Flat renders pass theta 0, which counts as the zenith. Haze and gradient can therefore still act
// when perspective is asked for together with seamless: haze 100 then gives each row the opacity 1
// - 0.9^32 = 0.966.
CloudsRow MakeRow(const CloudsGeometry& g, double theta, double Y)
{
    CloudsRow row;
    if (theta > kRightAngle || theta < -kRightAngle) {
        row.drawn = false;
        return row;
    }
    row.Y = Y;
    const double W = std::fabs(theta / kRightAngle);
    // 1 at the zenith and 0 at the horizon, equal on both sides of the zenith. At the horizon the
    // haze factor becomes 0, hiding the clouds, and the sky blend becomes 1, the pure horizon
    // colour.
    const double nearness = 1.0 - ClampDouble(W, 0.0, 1.0);
    if (g.haze)
        row.opacity = 1.0 - std::pow(0.9, nearness * 100.0 / g.hazeDivisor);
    if (g.gradient)
        row.skyBlend = std::pow(0.94, nearness * 100.0 / g.gradientDivisor);
    return row;
}

enum class DensityKind { None, Fluffy, Wispy, Puffy };

// Returns a density in 0..1. The None kind never touches the field, which is null in that case,
// and yields 0.
template <DensityKind Kind>
double Density(const FBMField<double>* field, double P, double X, double Y)
{
    double V = 0.0;
    if constexpr (Kind == DensityKind::Fluffy) {
        V = field->ValueAtPoint(DoublePoint(X, Y)) * 0.5 + 0.5;
    } else if constexpr (Kind == DensityKind::Wispy) {
        // Two extra samples, half a puff and a whole puff away, serve as the x and y displacement
        // of the final lookup. With P = 100, a = 0.5 and b = -0.4 the noise is read at (X + 15, Y
        // - 12).
        const double a = field->ValueAtPoint(DoublePoint(X + 0.5 * P, Y + 0.5 * P));
        const double b = field->ValueAtPoint(DoublePoint(X + P, Y + P));
        V = field->ValueAtPoint(DoublePoint(X + 0.3 * P * a, Y + 0.3 * P * b)) * 0.5 + 0.5;
    } else if constexpr (Kind == DensityKind::Puffy) {
        V = field->ValueAtPoint(DoublePoint(X, Y));
    } else {
        (void)field;
        (void)P;
        (void)X;
        (void)Y;
    }
    return ClampDouble(V, 0.0, 1.0);
}

/// Everything one cell's pixel pass reads.
template <typename T>
struct CloudsPass {
    // The pointers are borrowed: geometry, field, cell and column table must stay alive while rows
    // are drawn.
    const CloudsGeometry* g = nullptr;
    const FBMField<double>* field = nullptr;
    Image<T>* cell = nullptr;
    const std::vector<double>* columnX = nullptr; ///< X per column of the cell
    double base[Pixel<T>::kMaxSamples] = {};      ///< colour samples of the base colour
    double edge[Pixel<T>::kMaxSamples] = {};
    bool sky = false;
    Pixel<T> zenith;
    Pixel<T> horizon;
};

/// The clouds of one row of the cell over the sky (or the source it holds).
template <typename T, DensityKind Kind, bool HasAlpha>
void RenderRow(const CloudsPass<T>& pass, const CloudsRow& row, int32_t y)
{
    constexpr double kMax = SampleTraits<T>::kMax;
    Image<T>& cell = *pass.cell;
    const PixelFormat& format = cell.format;
    const int32_t channels = format.colorChannels;
    const int32_t first = format.FirstColorIndex();
    const int32_t alphaIndex = format.AlphaIndex();
    const int32_t samples = format.samplesPerPixel;
    const CloudsGeometry& g = *pass.g;

    // The sky depends on the row's angle alone, so one blended pixel serves the whole row.
    Pixel<T> sky(format);
    if (pass.sky)
        LerpPixels(row.skyBlend, pass.zenith, pass.horizon, sky);

    const Rect& bounds = cell.Bounds();
    T* out = cell.PixelAddress(bounds.left, y);
    for (int32_t x = bounds.left; x < bounds.right; ++x, out += cell.pixelStep) {
        // The sky replaces all samples, alpha included, before the cloud is blended, so the code
        // below sees an opaque sky instead of the earlier content.
        if (pass.sky)
            std::copy(sky.data, sky.data + samples, out);
        const double X = (*pass.columnX)[static_cast<size_t>(x - bounds.left)];
        const double V = Density<Kind>(pass.field, g.puff, X, row.Y);
        // The ramp is clamped before haze scales it, so haze also thins fully opaque clouds. At
        // density 0 the offset alone decides: coverage 100 with sharpness 50 still leaves opacity
        // 0.57.
        const double alpha = row.opacity * ClampDouble(g.slope * V + g.offset, 0.0, 1.0);
        T* colour = out + first;
        if (!HasAlpha) {
            for (int32_t i = 0; i < channels; ++i) {
                // Density 1 gives the base colour and density 0 the edge colour. With base 210 and
                // edge 255, density 0.25 gives 243.75.
                const double c = (pass.base[i] * V + pass.edge[i] * (1.0 - V)) / kMax * kMax;
                colour[i] = static_cast<T>(CloudsOverOpaqueSample(c, alpha, colour[i], kMax));
            }
        } else {
            // The share of the old pixel that still shows through the cloud; together with the
            // cloud's opacity it forms the new alpha.
            const double under = out[alphaIndex] / kMax * (1.0 - alpha);
            const double A = alpha + under;
            // Cloud and old pixel are both fully transparent: skipping avoids a division by zero
            // and leaves the samples as they are.
            if (!(A > 0.0))
                continue;
            for (int32_t i = 0; i < channels; ++i) {
                const double c = (pass.base[i] * V + pass.edge[i] * (1.0 - V)) / kMax * kMax;
                // Colours are weighted by their share of the new alpha, so the colour of a fully
                // transparent pixel drops out: a cloud of 210 over it is written as 211, with the
                // same added one as in the opaque case.
                const double v = std::floor((c * alpha + colour[i] * under) / A + 1.0);
                colour[i] = static_cast<T>(ClampDouble(v, 0.0, kMax));
            }
            // Alpha gets no added one and the cast truncates: 0.5 is stored as 127 in 8 bits.
            out[alphaIndex] = static_cast<T>(ClampDouble(A, 0.0, 1.0) * kMax);
        }
    }
}

template <typename T, DensityKind Kind, bool HasAlpha>
void RenderRows(const CloudsPass<T>& pass, const std::vector<CloudsRow>& rows, AbortTester& abort,
                ProgressUpdateSink& progress)
{
    const Rect& bounds = pass.cell->Bounds();
    const double height = bounds.Height();
    for (int32_t y = bounds.top; y < bounds.bottom; ++y) {
        abort.ThrowIfAborted();
        const CloudsRow& row = rows[static_cast<size_t>(y - bounds.top)];
        if (row.drawn)
            RenderRow<T, Kind, HasAlpha>(pass, row, y);
        // Rows that are not drawn count too, so progress reaches 1 at the last row.
        progress.SetProgress((y - bounds.top + 1) / height);
    }
}

template <typename T, DensityKind Kind>
void RenderRowsOfKind(const CloudsPass<T>& pass, const std::vector<CloudsRow>& rows, AbortTester& abort,
                      ProgressUpdateSink& progress)
{
    if (pass.cell->format.hasAlpha)
        RenderRows<T, Kind, true>(pass, rows, abort, progress);
    else
        RenderRows<T, Kind, false>(pass, rows, abort, progress);
}

template <typename T>
void ColorSamples(const KWColor& color, const PixelFormat& outputFormat, double* samples)
{
    // Alpha is dropped from the format so that the conversion yields colour samples only, matching
    // the index used in RenderRow.
    PixelFormat format = outputFormat;
    format.hasAlpha = false;
    const Pixel<T> pixel = ColorToPixel<T>(color, format);
    for (int32_t i = 0; i < format.colorChannels && i < Pixel<T>::kMaxSamples; ++i)
        samples[i] = pixel.ColorSamples()[i];
}

template <typename T>
Pixel<T> SkyPixel(const KWColor& color, const PixelFormat& format)
{
    Pixel<T> pixel(format);
    // Filling with the maximum first makes the sky opaque where the format has alpha; the colour
    // is set afterwards.
    pixel.Fill(static_cast<T>(SampleTraits<T>::kMax));
    const Pixel<T> colour = ColorToPixel<T>(color, format);
    pixel.SetColor(colour);
    return pixel;
}

} // namespace

template <typename T>
boost::shared_ptr<const FBMField<double>> MakeCloudsNoise(const Settings& s, const RenderContext<T>& context)
{
    const double scale = TaskPixelScale(context);
    const Rect& selection = context.scaledSelectionRect;
    // The tile is measured in full-resolution pixels while lookups use render pixels: a 100 x 60
    // selection at scale 2 gives a 200 x 120 tile, which repeats after 100 x 60 render pixels.
    const IntPoint tile(SaturatingToInt(selection.Width() * scale), SaturatingToInt(selection.Height() * scale));
    const bool perspective = s.perspective && !s.seamless;
    // In perspective the lookup points come from the fixed 500-unit view, which is already
    // independent of the render scale, so the field must not scale them again.
    const double u = perspective ? 1.0 : scale;
    const DoublePoint cells(s.puffSize, s.puffSize);
    if (s.mode == kModePuffy)
        return boost::make_shared<TurbulenceField<double>>(cells, 1.0, s.seed, 0.5, u, s.seamless, tile, true);
    if (s.mode == kModeFluffy || s.mode == kModeWispy)
        return boost::make_shared<FBMField<double>>(cells, 1.0, s.seed, 0.5, u, s.seamless, tile, true);
    return nullptr;
}

template <typename T>
void CloudsRenderStageTask<T>::Render(const Settings& s)
{
    const RenderContext<T>& context = this->Context();
    Image<T>& cell = this->Cell();
    const CloudsGeometry g = MakeGeometry(s);

    const std::shared_ptr<const CloudsNoise> noise = this->Prepared().Get([&](const auto& parallelFor) {
        (void)parallelFor;
        // The field is wrapped in a structure, so a mode without noise still counts as prepared,
        // with a null field inside. The local pointer keeps the field alive while the pass uses
        // its raw address.
        return std::make_shared<const CloudsNoise>(CloudsNoise{MakeCloudsNoise<T>(s, context)});
    });
    const boost::shared_ptr<const FBMField<double>>& field = noise->field;

    CloudsPass<T> pass;
    pass.g = &g;
    pass.field = field.get();
    pass.cell = &cell;
    ColorSamples<T>(s.baseColor, cell.format, pass.base);
    ColorSamples<T>(s.edgeColor, cell.format, pass.edge);
    pass.sky = s.drawSky;
    pass.zenith = SkyPixel<T>(s.zenithColor, cell.format);
    pass.horizon = SkyPixel<T>(s.horizonColor, cell.format);

    // The ray of a pixel: its column gives X, its row the angle (and so Y,
    // the haze and the sky).
    const Rect& bounds = cell.Bounds();
    const Rect& sel = context.scaledSelectionRect;
    const double N = 250.0;
    const double L = g.cloudHeight;
    const double M = g.focal;
    std::vector<double> columnX(static_cast<size_t>(bounds.Width()));
    std::vector<CloudsRow> rows(static_cast<size_t>(bounds.Height()));
    // At least 1, so an empty selection cannot cause a division by zero; the 64-bit subtraction
    // cannot overflow.
    const double selectionWidth = std::max<int64_t>(1, static_cast<int64_t>(sel.right) - sel.left);
    const double selectionHeight = std::max<int64_t>(1, static_cast<int64_t>(sel.bottom) - sel.top);
    for (int32_t x = bounds.left; x < bounds.right; ++x) {
        double X = x;
        if (g.perspective) {
            const int64_t view = (static_cast<int64_t>(x) - sel.left) * 500;
            // The column alone sets X, so one table serves all rows. The quotient is a
            // floating-point one because selectionWidth is a double. With cloud height 65 and
            // field of view 45 the left edge gives -250 * 650 / 603.6 + 250 = -19.2.
            X = ((view / selectionWidth) - N) * L / M + N;
        }
        columnX[static_cast<size_t>(x - bounds.left)] = X;
    }
    for (int32_t y = bounds.top; y < bounds.bottom; ++y) {
        double theta = 0.0;
        double Y = y;
        if (g.perspective) {
            const int64_t view = (static_cast<int64_t>(y) - sel.top) * 500;
            theta = std::atan2((view / selectionHeight) - N, M) + g.angleOffset;
            // The distance along the cloud plane grows quickly toward the horizon: at height 650
            // an angle of 41 degrees gives 565 and 86 degrees about 9295. Angles beyond 90 degrees
            // are dropped by MakeRow.
            Y = std::tan(theta) * L;
        }
        rows[static_cast<size_t>(y - bounds.top)] = MakeRow(g, theta, Y);
    }
    pass.columnX = &columnX;

    // The null test has to come first, since the other kinds read the field. The last branch can
    // only be the puffy mode, because MakeCloudsNoise makes a field for just three modes.
    if (!field)
        RenderRowsOfKind<T, DensityKind::None>(pass, rows, this->Abort(), this->Progress());
    else if (s.mode == kModeFluffy)
        RenderRowsOfKind<T, DensityKind::Fluffy>(pass, rows, this->Abort(), this->Progress());
    else if (s.mode == kModeWispy)
        RenderRowsOfKind<T, DensityKind::Wispy>(pass, rows, this->Abort(), this->Progress());
    else
        RenderRowsOfKind<T, DensityKind::Puffy>(pass, rows, this->Abort(), this->Progress());

    MergeCellWithSource(context, cell);
}

// The template bodies live in this source file, so other files can link only against the two
// depths instantiated here; a further sample type needs its own lines.
template boost::shared_ptr<const FBMField<double>> MakeCloudsNoise<unsigned char>(const Settings&,
                                                                                   const RenderContext<unsigned char>&);
template boost::shared_ptr<const FBMField<double>> MakeCloudsNoise<unsigned short>(
    const Settings&, const RenderContext<unsigned short>&);
template class CloudsRenderStageTask<unsigned char>;
template class CloudsRenderStageTask<unsigned short>;

} // namespace didora::clouds
