// The strand renderer of the Animal Fur task.

#include "effects/AnimalFur/AnimalFurRenderStageTask.h"

#include "effects/framework/parameters/EffectValueHelpers.h"
#include "image/core/Numeric.h"
#include "image/core/SampleTraits.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include <immintrin.h>

namespace didora::animalfur {

namespace {

/// Whether the processor runs TraceStepsFourAtATime.
bool TraceFourAtATimeAvailable()
{
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
}

/// The steps of TraceLines for up to four centre lines side by side in the
/// lanes of vector registers: lines[j] (j < count) holds its first point and
/// gets `steps` more, point k = point k - 1 + d step, d becoming
/// Normalize(d + pull) between two steps, with the same operations lane by
/// lane (a product and a sum, no fused multiply-add; the square root and
/// divisions are exact, so the same bits).
__attribute__((target("avx2"))) void TraceStepsFourAtATime(int32_t count, const DoublePoint* first,
                                                           const Vector2<double>* directions, double step, double pullX,
                                                           double pullY, size_t steps, std::vector<DoublePoint>* lines)
{
    // Lanes past `count` repeat line 0 and are not written.
    const auto lane = [&](int32_t j) { return j < count ? j : 0; };
    __m256d px = _mm256_setr_pd(first[lane(0)].x, first[lane(1)].x, first[lane(2)].x, first[lane(3)].x);
    __m256d py = _mm256_setr_pd(first[lane(0)].y, first[lane(1)].y, first[lane(2)].y, first[lane(3)].y);
    __m256d dx =
        _mm256_setr_pd(directions[lane(0)].x, directions[lane(1)].x, directions[lane(2)].x, directions[lane(3)].x);
    __m256d dy =
        _mm256_setr_pd(directions[lane(0)].y, directions[lane(1)].y, directions[lane(2)].y, directions[lane(3)].y);
    const __m256d stepV = _mm256_set1_pd(step);
    const __m256d pullXV = _mm256_set1_pd(pullX);
    const __m256d pullYV = _mm256_set1_pd(pullY);
    const __m256d tiny = _mm256_set1_pd(1e-10);
    const __m256d one = _mm256_set1_pd(1.0);
    DoublePoint* out[4] = {};
    for (int32_t j = 0; j < count; ++j) {
        lines[j].resize(steps + 1);
        out[j] = lines[j].data();
    }
    for (size_t k = 1; k <= steps; ++k) {
        px = _mm256_add_pd(px, _mm256_mul_pd(dx, stepV));
        py = _mm256_add_pd(py, _mm256_mul_pd(dy, stepV));
        // (x0, y0, x2, y2) and (x1, y1, x3, y3): each line's point in a half,
        // stored as the point's two fields.
        static_assert(sizeof(DoublePoint) == 2 * sizeof(double), "a point is its x and y");
        const __m256d even = _mm256_unpacklo_pd(px, py);
        const __m256d odd = _mm256_unpackhi_pd(px, py);
        _mm_storeu_pd(&out[0][k].x, _mm256_castpd256_pd128(even));
        if (count > 1)
            _mm_storeu_pd(&out[1][k].x, _mm256_castpd256_pd128(odd));
        if (count > 2)
            _mm_storeu_pd(&out[2][k].x, _mm256_extractf128_pd(even, 1));
        if (count > 3)
            _mm_storeu_pd(&out[3][k].x, _mm256_extractf128_pd(odd, 1));
        if (k == steps)
            break;
        // Normalize(d + pull): below 1e-10 (not NaN) the direction (1, 0).
        dx = _mm256_add_pd(dx, pullXV);
        dy = _mm256_add_pd(dy, pullYV);
        const __m256d length = _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy)));
        const __m256d shortV = _mm256_cmp_pd(length, tiny, _CMP_LT_OQ);
        dx = _mm256_blendv_pd(_mm256_div_pd(dx, length), one, shortV);
        dy = _mm256_blendv_pd(_mm256_div_pd(dy, length), _mm256_setzero_pd(), shortV);
    }
}

} // namespace

template <typename T>
void AnimalFurRenderStageTask<T>::StrandRenderer::Setup(Image<T>* layer, bool wrapAround, const Rect& wrapArea,
                                                        const LightSource<double>& light, double stiffnessPercent,
                                                        double shadowPercent, double hairLength, double widthTenths,
                                                        double softnessTenths, const Vector2<double>& mainDirection)
{
    constexpr double kMax = SampleTraits<T>::kMax;
    target = layer;
    wrap = wrapAround;
    wrapRect = wrapArea;
    specularExponent = light.specularExponent;
    brightnessFactor = light.brightnessFactor;
    Vector2<double> l(light.lightVector.x, light.lightVector.y);
    Normalize(l);
    lightX = l.x;
    lightY = l.y;
    stiffness = stiffnessPercent * 0.01;
    step = 1.0;
    width = widthTenths * 0.1;
    softness = softnessTenths * 0.1;
    rootFade = 0.3 * hairLength;
    shadeLength = 0.7 * hairLength;
    shadow = shadowPercent * 0.01;
    tipFade = 0.2 * hairLength;
    length = hairLength;
    const double pull = step * 0.1 * (1.0 - stiffness) * 55.0 / hairLength;
    pullX = mainDirection.x * pull;
    pullY = mainDirection.y * pull;

    highlightPixel = Pixel<T>(light.highlightColor.format);
    const double* h = light.highlightColor.data;
    for (int32_t i = 0; i < highlightPixel.format.samplesPerPixel && i < Pixel<T>::kMaxSamples; ++i)
        highlightPixel.data[i] = static_cast<T>(Clamp01(h[i]) * kMax);
}

template <typename T>
typename AnimalFurRenderStageTask<T>::StrandRenderer::VertexShade
AnimalFurRenderStageTask<T>::StrandRenderer::ShadeAt(size_t i) const
{
    constexpr int32_t kMax = SampleTraits<T>::kMax;
    const double c = (static_cast<double>(i) + 0.5) * step;
    VertexShade v;
    v.a = ClampDouble(c / shadeLength, 0.0, 1.0);
    v.brightness = 1.0 - shadow + shadow * v.a;
    // Pixel::ScaleBrightness's clamp and rounding of its factor.
    const double f = v.brightness > 0.0 ? (v.brightness < 1.0 ? v.brightness : 1.0) : 0.0;
    v.brightnessScale = static_cast<int32_t>(std::floor(kMax * f + 0.5));
    v.rootFade = ClampDouble(c / rootFade, 0.0, 1.0);
    v.tipFade = ClampDouble((length - c) / tipFade, 0.0, 1.0);
    return v;
}

template <typename T>
Rect AnimalFurRenderStageTask<T>::StrandRenderer::Trace(const DoublePoint& root, const Vector2<double>& direction)
{
    TraceLines(1, &root, &direction, &points, &origin);
    vertices.clear();
    return Box(points, origin);
}

template <typename T>
void AnimalFurRenderStageTask<T>::StrandRenderer::TraceLines(int32_t count, const DoublePoint* roots,
                                                             const Vector2<double>* directions,
                                                             std::vector<DoublePoint>* lines, IntPoint* origins) const
{
    // Centre line: unit steps from the root, bending toward the main
    // direction after every step; 1 + ceil(length / step) points. They are
    // kept relative to the root's pixel, so that a strand rounds alike
    // wherever it grows (the fill takes that pixel as its origin). Every
    // strand takes as many steps, so the lines are made side by side, a step
    // of each in turn: each line's own sums are the same, and the square
    // roots and divisions of different lines overlap.
    count = std::min(count, kTraceLanes);
    DoublePoint p[kTraceLanes];
    Vector2<double> d[kTraceLanes];
    for (int32_t j = 0; j < count; ++j) {
        origins[j] = IntPoint(FloorToInt(roots[j].x), FloorToInt(roots[j].y));
        p[j] = DoublePoint(roots[j].x - origins[j].x, roots[j].y - origins[j].y);
        d[j] = directions[j];
        lines[j].clear();
        lines[j].push_back(p[j]);
    }
    if (!(length > 0.0))
        return;
    if (TraceFourAtATimeAvailable() && count > 0) {
        // The steps the loop below takes: the sums of s alone decide them.
        size_t steps = 0;
        for (double s = 0.0;;) {
            ++steps;
            s += step;
            if (!(s < length))
                break;
        }
        TraceStepsFourAtATime(count, p, d, step, pullX, pullY, steps, lines);
        return;
    }
    double s = 0.0;
    for (;;) {
        for (int32_t j = 0; j < count; ++j) {
            p[j] = DoublePoint(p[j].x + d[j].x * step, p[j].y + d[j].y * step);
            lines[j].push_back(p[j]);
        }
        s += step;
        if (!(s < length))
            break;
        for (int32_t j = 0; j < count; ++j) {
            d[j] = Vector2<double>(d[j].x + pullX, d[j].y + pullY);
            Normalize(d[j]);
        }
    }
}

template <typename T>
Rect AnimalFurRenderStageTask<T>::StrandRenderer::Box(const std::vector<DoublePoint>& line, const IntPoint& at) const
{
    if (line.size() < 2)
        return Rect(); // fewer than two vertices draw nothing
    if (wrap)
        return Rect(INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2);
    // The quads' corners lie within half the width of the centre line; the
    // box is a pixel wider on every side.
    double minX = line[0].x, maxX = minX, minY = line[0].y, maxY = minY;
    for (const DoublePoint& p : line) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    const double reach = width / 2.0 + 1.0;
    const double limit = 1e9;
    const auto bound = [&](double v) { return static_cast<int32_t>(std::min(std::max(v, -limit), limit)); };
    const Rect box(bound(std::floor(minX - reach) + at.x), bound(std::floor(minY - reach) + at.y),
                   bound(std::ceil(maxX + reach) + 1.0 + at.x), bound(std::ceil(maxY + reach) + 1.0 + at.y));
    // NaN anywhere: a box that meets every layer, so the fill decides.
    if (!(minX - reach <= maxX + reach) || !(minY - reach <= maxY + reach))
        return Rect(INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2);
    return box;
}

template <typename T>
void AnimalFurRenderStageTask<T>::StrandRenderer::PrepareShading()
{
    // What shading reads of a vertex's place, made once for strands alike.
    const double fields[6] = {step, shadeLength, shadow, rootFade, tipFade, length};
    if (std::equal(fields, fields + 6, shadingFields))
        return;
    // A strand's centre line has 1 + ceil(length / step) points.
    shading.clear();
    std::copy(fields, fields + 6, shadingFields);
    const double most = std::ceil(length / step) + 2.0;
    if (most > 0.0) {
        const size_t count = static_cast<size_t>(std::min(most, 65536.0));
        shading.reserve(count);
        for (size_t i = 0; i < count; ++i)
            shading.push_back(ShadeAt(i));
    }
}

template <typename T>
void AnimalFurRenderStageTask<T>::StrandRenderer::ShadeColour(Pixel<T>& v, size_t i, int64_t highlight,
                                                              bool fadeAlpha) const
{
    constexpr int32_t kMax = SampleTraits<T>::kMax;
    const VertexShade place = i < shading.size() ? shading[i] : ShadeAt(i);
    if (v.format.colorModel == ColorModelRGB) {
        // Pixel::ScaleBrightness of RGB samples, with its integer scale made once.
        const int32_t rgbChannels = std::min(v.format.colorChannels, 3);
        T* samples = v.ColorSamples();
        for (int32_t k = 0; k < rgbChannels; ++k)
            samples[k] = static_cast<T>(place.brightnessScale * static_cast<int32_t>(samples[k]) / kMax);
    } else {
        v.ScaleBrightness(place.brightness);
    }
    if (highlight != 0) {
        const T* h = highlightPixel.ColorSamples();
        T* samples = v.ColorSamples();
        const int32_t channels = v.format.colorChannels;
        for (int32_t k = 0; k < channels; ++k) {
            const int64_t s = samples[k];
            samples[k] = static_cast<T>(s + highlight * (static_cast<int64_t>(h[k]) - s) / kMax);
        }
    }
    if (fadeAlpha && v.format.hasAlpha) {
        T& alpha = *v.AlphaSample();
        alpha = static_cast<T>(ClampDouble(place.rootFade * alpha + 0.5, 0.0, kMax));
        alpha = static_cast<T>(ClampDouble(place.tipFade * alpha + 0.5, 0.0, kMax));
    }
}

template <typename T>
void AnimalFurRenderStageTask<T>::StrandRenderer::Fill(const Pixel<T>& colour)
{
    constexpr int32_t kMax = SampleTraits<T>::kMax;
    vertices.clear();
    firstVertex = 0;
    // A strand that draws nothing is an empty strip of the record.
    const auto drawsNothing = [&] {
        if (record) {
            record->BeginStrip(origin);
            record->EndStrip();
        }
    };
    if (points.size() < 2) {
        drawsNothing();
        return;
    }
    const size_t count = points.size();
    // A vertex's highlight share a bf |n . l|^e (a <= 1) truncates to 0 of
    // kMax when |n . l|^e < 1 / (bf kMax); below 0.99 times the e-th root of
    // that bound it does so with room for the roundings of both powers.
    // Made once for strands alike.
    if (!(highlightFields[0] == brightnessFactor && highlightFields[1] == specularExponent)) {
        highlightFields[0] = brightnessFactor;
        highlightFields[1] = specularExponent;
        cutoff = -1.0;
        highlightShare = HighlightShare();
        if (brightnessFactor > 0.0 && specularExponent >= 1.0 && std::isfinite(specularExponent)) {
            cutoff = 0.99 * std::pow(1.0 / (brightnessFactor * kMax), 1.0 / specularExponent);
            highlightShare = HighlightShare(specularExponent, cutoff, brightnessFactor, kMax);
        }
    }
    // The quads that may land in the layer: quad i (vertices i - 1 and i) has
    // its corners within half the width of its two centre points, so one
    // whose two points lie beyond the same side of the layer by more than
    // that and the pixel its box is rounded out to lands nowhere. Only the
    // quads from the first to the last that may land get vertices.
    size_t firstQuad = 1;
    size_t lastQuad = count - 1;
    if (!wrap) {
        const Rect& b = target->Bounds();
        const double reach = width / 2.0 + 2.0;
        const double left = static_cast<double>(b.left) - origin.x - reach;
        const double right = static_cast<double>(b.right) - origin.x + reach;
        const double top = static_cast<double>(b.top) - origin.y - reach;
        const double bottom = static_cast<double>(b.bottom) - origin.y + reach;
        const auto beyond = [&](size_t i) {
            const DoublePoint& p = points[i - 1];
            const DoublePoint& q = points[i];
            return (p.x < left && q.x < left) || (p.x > right && q.x > right) || (p.y < top && q.y < top) ||
                   (p.y > bottom && q.y > bottom);
        };
        while (firstQuad <= lastQuad && beyond(firstQuad))
            ++firstQuad;
        if (firstQuad > lastQuad) {
            drawsNothing();
            return;
        }
        while (beyond(lastQuad))
            --lastQuad;
    }
    firstVertex = firstQuad - 1;
    normals.resize(count);
    for (size_t i = firstVertex; i <= lastQuad; ++i) {
        const DoublePoint& prev = points[i == 0 ? 0 : i - 1];
        const DoublePoint& next = points[i + 1 < count ? i + 1 : i];
        Vector2<double> n(next.y - prev.y, -(next.x - prev.x));
        Normalize(n);
        normals[i] = n;
        const DoublePoint& p = points[i];
        const double half = width / 2.0;
        const DoublePoint left(p.x + n.x * half, p.y + n.y * half);
        const DoublePoint right(p.x - n.x * half, p.y - n.y * half);
        vertices.emplace_back(left, right, colour);
    }
    PrepareShading();
    // A quad takes the colour of its first vertex, shaded as the fill
    // reaches a quad that lands in the layer; the fill passes the others
    // over, and their vertices keep theirs unshaded. The last vertex goes
    // with the last quad. Below the cut-off the highlight adds nothing.
    const auto highlightAt = [&](size_t i) -> int64_t {
        const Vector2<double>& n = normals[i];
        const double facing = std::fabs(n.x * lightX + n.y * lightY);
        if (facing < cutoff)
            return 0;
        const double a = i < shading.size() ? shading[i].a : ShadeAt(i).a;
        return highlightShare(facing, a * brightnessFactor);
    };
    const auto shade = [&](DidoraRasterize::StripVertex<T>& vertex, size_t local) {
        const size_t i = firstVertex + local;
        const int64_t highlight = highlightAt(i);
        if (highlights)
            highlights->push_back(static_cast<T>(highlight));
        ShadeColour(vertex.color, i, highlight);
        if (i + 2 == count)
            ShadeColour(vertices[count - 1 - firstVertex].color, count - 1, highlightAt(count - 1));
    };
    DidoraRasterize::FillQuadStrip(*target, vertices, softness, wrap, wrapRect, origin, shade, firstVertex > 0,
                                   DidoraRasterize::StripRows::Chosen, record);
}

template <typename T>
void AnimalFurRenderStageTask<T>::StrandRenderer::DrawStrand(const Pixel<T>& colour, const DoublePoint& root,
                                                             const Vector2<double>& direction)
{
    const Rect box = Trace(root, direction);
    if (points.size() < 2 || Rect::Intersection(box, target->Bounds()).IsEmpty())
        return;
    Fill(colour);
}

template void AnimalFurRenderStageTask<unsigned char>::StrandRenderer::Setup(Image<unsigned char>*, bool, const Rect&,
                                                                             const LightSource<double>&, double, double,
                                                                             double, double, double,
                                                                             const Vector2<double>&);
template void AnimalFurRenderStageTask<unsigned char>::StrandRenderer::DrawStrand(const Pixel<unsigned char>&,
                                                                                  const DoublePoint&,
                                                                                  const Vector2<double>&);
template Rect AnimalFurRenderStageTask<unsigned char>::StrandRenderer::Trace(const DoublePoint&,
                                                                             const Vector2<double>&);
template void AnimalFurRenderStageTask<unsigned char>::StrandRenderer::TraceLines(int32_t, const DoublePoint*,
                                                                                  const Vector2<double>*,
                                                                                  std::vector<DoublePoint>*,
                                                                                  IntPoint*) const;
template Rect AnimalFurRenderStageTask<unsigned char>::StrandRenderer::Box(const std::vector<DoublePoint>&,
                                                                           const IntPoint&) const;
template void AnimalFurRenderStageTask<unsigned char>::StrandRenderer::Fill(const Pixel<unsigned char>&);
template void AnimalFurRenderStageTask<unsigned short>::StrandRenderer::Setup(Image<unsigned short>*, bool, const Rect&,
                                                                              const LightSource<double>&, double,
                                                                              double, double, double, double,
                                                                              const Vector2<double>&);
template void AnimalFurRenderStageTask<unsigned short>::StrandRenderer::DrawStrand(const Pixel<unsigned short>&,
                                                                                   const DoublePoint&,
                                                                                   const Vector2<double>&);
template Rect AnimalFurRenderStageTask<unsigned short>::StrandRenderer::Trace(const DoublePoint&,
                                                                              const Vector2<double>&);
template void AnimalFurRenderStageTask<unsigned short>::StrandRenderer::TraceLines(int32_t, const DoublePoint*,
                                                                                   const Vector2<double>*,
                                                                                   std::vector<DoublePoint>*,
                                                                                   IntPoint*) const;
template Rect AnimalFurRenderStageTask<unsigned short>::StrandRenderer::Box(const std::vector<DoublePoint>&,
                                                                            const IntPoint&) const;
template void AnimalFurRenderStageTask<unsigned short>::StrandRenderer::Fill(const Pixel<unsigned short>&);

} // namespace didora::animalfur
