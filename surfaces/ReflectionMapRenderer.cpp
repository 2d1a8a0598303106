/*
 * Computes, for a pixel of a height surface, where its normal hits a sphere around the work area,
 * and paints the environment map's colour found there over the target. The constructor fixes the
 * geometry. Shade then asks LevelForPoint how far the lookup moves between neighbours, samples two
 * pyramid levels through SampleLevel and composites their blend. Position-dependent coordinates go
 * through a cache that even const calls fill, so one renderer must not be shared between threads.
 * RememberOnly, LendMemory and TakeMemory each invalidate that cache.
 */
#include "surfaces/ReflectionMapRenderer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

namespace didora {

namespace {

/// The most points whose map coordinates a renderer remembers.
constexpr int64_t kLargestRemembered = int64_t(1) << 26;

// Pixel positions are whole numbers, so the centre is the mean of the first and last pixel: left 0
// and width 5 give 2, width 4 gives 1.5.
template <typename T>
void CentreOf(const Rect& r, T& cx, T& cy)
{
    cx = static_cast<T>(r.left) + static_cast<T>(r.Width() - 1) * static_cast<T>(0.5);
    cy = static_cast<T>(r.top) + static_cast<T>(r.Height() - 1) * static_cast<T>(0.5);
}

/// The colour channels a renderer writes: the output's, within what a pixel holds.
int32_t ColourChannels(const PixelFormat& f)
{
    return std::max(1, std::min(5, f.colorChannels));
}

} // namespace

template <typename T>
ReflectionMapRenderer<T>::ReflectionMapRenderer(T strength_, const PreparedReflectionMap& map_,
                                                const PixelFormat& outputFormat_, const Rect& referenceRect,
                                                const Rect& sampleRect_, T heightScale_,
                                                const SingleChannelImage<T>& heightField_, T flatness)
    : strength(strength_),
      outputFormat(outputFormat_),
      heightScale(heightScale_),
      heightField(&heightField_),
      sampleRect(sampleRect_),
      map(&map_)
{
    outputFormat.UpdateSamplesPerPixel();
    // With an empty level list the centre and radius stay 0; Shade returns before it would use
    // them.
    if (!map_.levels.empty() && map_.levels.front()) {
        const Rect b = map_.levels.front()->Bounds();
        CentreOf(b, mapCenterX, mapCenterY);
        mapRadius = static_cast<T>(std::min(b.Width(), b.Height())) * static_cast<T>(0.5);
    }

    float referenceX = 0.0f, referenceY = 0.0f;
    CentreOf(sampleRect, sampleCenterX, sampleCenterY);
    CentreOf(referenceRect, referenceX, referenceY);
    // MapCoordinate adds this offset after subtracting the sample centre, which leaves the
    // position relative to the reference centre.
    offsetX = sampleCenterX - referenceX;
    offsetY = sampleCenterY - referenceY;

    // At least 1 for every flatness, so the normal's length in MapCoordinate cannot be zero. The
    // comparison also turns a NaN flatness into 0.
    normalZ = std::sqrt(flatness > T(0) ? flatness : T(0)) + T(1);

    // A 100 x 60 reference with height scale 10 gives a = 52, b = 32, h = 12 and a radius of
    // sqrt(3872), about 62.2.
    const float a = std::ceil(static_cast<float>(referenceRect.Width()) * 0.5f) + 2.0f;
    const float b = std::ceil(static_cast<float>(referenceRect.Height()) * 0.5f) + 2.0f;
    const float h = static_cast<float>(heightScale) + 2.0f;
    sphereRadius = std::sqrt(a * a + b * b + h * h);
    // The negated comparison catches NaN too. MapCoordinate divides by this radius, so it must be
    // positive and finite.
    if (!(sphereRadius > 0.0f) || !std::isfinite(sphereRadius))
        sphereRadius = 1.0f;

    // Cells are far below this; a larger rectangle computes every lookup.
    const Rect grown = sampleRect.Inflated(1);
    // The extra pixel on each side holds the neighbours that LevelForPoint looks up for pixels on
    // the border.
    if (!grown.IsEmpty() && grown.Area() <= kLargestRemembered)
        m_cacheRect = grown;
}

template <typename T>
void ReflectionMapRenderer<T>::RememberOnly(const Rect& area)
{
    const Rect kept = Rect::Intersection(sampleRect.Inflated(1), area.Inflated(1));
    // An empty rectangle contains no point, which switches remembering off. Clearing the flag is
    // essential: stored positions depend on the rectangle's origin and width, so old entries would
    // be read for the wrong points.
    m_cacheRect = !kept.IsEmpty() && kept.Area() <= kLargestRemembered ? kept : Rect();
    m_coordinatesMade = false;
}

template <typename T>
void ReflectionMapRenderer<T>::LendMemory(std::vector<T>&& memory)
{
    // The old values do not matter, because the first remembered lookup overwrites the whole
    // buffer with NaN; only the capacity is reused.
    m_coordinates = std::move(memory);
    m_coordinatesMade = false;
}

template <typename T>
std::vector<T> ReflectionMapRenderer<T>::TakeMemory()
{
    // A lookup after this call builds a new buffer instead of indexing the vector that was moved
    // away.
    m_coordinatesMade = false;
    return std::move(m_coordinates);
}

template <typename T>
void ReflectionMapRenderer<T>::PositionCoordinate(int32_t x, int32_t y, T& mx, T& my) const
{
    if (!m_cacheRect.ContainsPoint(IntPoint(x, y))) {
        MapCoordinate(x, y, true, mx, my);
        return;
    }
    if (!m_coordinatesMade) {
        m_coordinates.assign(static_cast<size_t>(m_cacheRect.Area()) * 2, std::numeric_limits<T>::quiet_NaN());
        m_coordinatesMade = true;
    }
    // Row by row, two values per point. With a cache rectangle at left 9, top 19 and width 12,
    // point (10, 21) starts at (2 * 12 + 1) * 2 = 50.
    T* stored = &m_coordinates[(static_cast<size_t>(y - m_cacheRect.top) * static_cast<size_t>(m_cacheRect.Width()) +
                                static_cast<size_t>(x - m_cacheRect.left)) *
                               2];
    // NaN marks a point not computed yet. A coordinate that really comes out as NaN is merely
    // computed again each time.
    if (std::isnan(stored[0]) || std::isnan(stored[1])) {
        MapCoordinate(x, y, true, stored[0], stored[1]);
    }
    mx = stored[0];
    my = stored[1];
}

template <typename T>
T ReflectionMapRenderer<T>::Height(int32_t x, int32_t y) const
{
    return heightField->GetValue(IntPoint(x, y));
}

template <typename T>
void ReflectionMapRenderer<T>::MapCoordinate(int32_t x, int32_t y, bool positionDependent, T& mx, T& my) const
{
    // The neighbours' heights are needed too, and LevelForPoint calls this for the adjacent
    // pixels, so shading one pixel reads heights up to two pixels away.
    const T hL = Height(x - 1, y), hR = Height(x + 1, y);
    const T hU = Height(x, y - 1), hD = Height(x, y + 1);
    const T h = Height(x, y);

    // Central differences: heights 2 on the left and 6 on the right give nx = -2, so the normal
    // leans towards the lower side.
    T nx = -(hR - hL) / T(2);
    T ny = -(hD - hU) / T(2);
    T nz = normalZ;
    const T length = std::sqrt(nx * nx + ny * ny + nz * nz);
    nx /= length;
    ny /= length;
    nz /= length;

    T px = T(0), py = T(0);
    if (positionDependent) {
        px = static_cast<T>(x) - static_cast<T>(sampleCenterX) + static_cast<T>(offsetX);
        py = static_cast<T>(y) - static_cast<T>(sampleCenterY) + static_cast<T>(offsetY);
    }
    const T pz = h;
    const T C = static_cast<T>(sphereRadius);
    // Solves |p + t * n| = C for the unit normal n, taking the larger root. For p = (30, 0, 0), an
    // upright normal and C = 50, G is 0 and t is 40. The max keeps the root defined when p lies
    // outside the sphere and the line misses it.
    const T G = px * nx + py * ny + pz * nz;
    const T t = std::sqrt(std::max(T(0), G * G - (px * px + py * py + pz * pz) + C * C)) - G;
    // Scales the sphere's radius to the map's, so a hit on the sphere lands within mapRadius of
    // the map centre.
    const T scale = mapRadius / C;
    mx = (px + t * nx) * scale + mapCenterX;
    my = (py + t * ny) * scale + mapCenterY;
}

template <typename T>
T ReflectionMapRenderer<T>::LevelForPoint(int32_t x, int32_t y, int32_t levelCount) const
{
    if (levelCount < 1)
        return T(0);
    T cx, cy;
    PositionCoordinate(x, y, cx, cy);
    const int32_t nxs[4] = {x - 1, x + 1, x, x};
    const int32_t nys[4] = {y, y, y - 1, y + 1};
    T m = T(0);
    for (int k = 0; k < 4; ++k) {
        T ax, ay;
        PositionCoordinate(nxs[k], nys[k], ax, ay);
        const T dx = ax - cx, dy = ay - cy;
        m = std::max(m, std::sqrt(dx * dx + dy * dy));
    }
    if (!(m > T(0)))
        return T(0);
    // A step of one map pixel or less stays at level 0. With m = 4 and 8 levels this is 2 / 8 =
    // 0.25, which Shade multiplies by 7 to get 1.75: levels 1 and 2, blended at 0.75.
    const T v = std::log(m) / static_cast<T>(0.6931472f) / static_cast<T>(levelCount);
    if (!(v > T(0)))
        return T(0);
    return v < T(1) ? v : T(1);
}

template <typename T>
void ReflectionMapRenderer<T>::SampleLevel(const Image<unsigned char>& level, T x, T y, T* colour) const
{
    // Zeroed first: a sample that lands only on transparent pixels leaves
    // its colour unwritten.
    Pixel<T> sample(level.format);
    if constexpr (std::is_same<T, float>::value)
        level.SampleBilinearToFloat(x, y, sample);
    else
        level.SampleBilinearDouble(DoublePoint(x, y), sample);

    const int32_t have = std::max(1, std::min(5, level.format.colorChannels));
    const int32_t wanted = ColourChannels(outputFormat);
    const T* c = sample.ColorSamples();
    for (int32_t i = 0; i < wanted; ++i)
        colour[i] = c[std::min(i, have - 1)];
}

template <typename T>
void ReflectionMapRenderer<T>::Shade(Pixel<T>& target, int32_t x, int32_t y, T weight, bool positionDependent) const
{
    if (!map || map->levelCount < 1 || map->levels.empty())
        return;
    const int32_t levelCount = map->levelCount;
    const int32_t lastLevel = static_cast<int32_t>(map->levels.size()) - 1;

    const T lambda = LevelForPoint(x, y, levelCount) * static_cast<T>(levelCount - 1);
    // Levels too small to hold a pixel (the last halvings of a tiny map) are
    // replaced by the nearest smaller level that has pixels.
    auto usable = [&](int32_t k) {
        // The clamp is needed because levelCount and the size of the level list are separate
        // values. The walk down stops at level 0 without testing it, hence the check of both
        // levels below.
        k = std::max(0, std::min(lastLevel, k));
        while (k > 0 && (!map->levels[static_cast<size_t>(k)] || map->levels[static_cast<size_t>(k)]->Bounds().IsEmpty()))
            --k;
        return k;
    };
    const int32_t lo = usable(static_cast<int32_t>(std::floor(lambda)));
    const int32_t hi = usable(static_cast<int32_t>(std::ceil(lambda)));
    const Image<unsigned char>* levelLo = map->levels[static_cast<size_t>(lo)].get();
    const Image<unsigned char>* levelHi = map->levels[static_cast<size_t>(hi)].get();
    if (!levelLo || !levelHi || levelLo->Bounds().IsEmpty() || levelHi->Bounds().IsEmpty())
        return;

    T mx, my;
    if (positionDependent)
        PositionCoordinate(x, y, mx, my);
    else
        MapCoordinate(x, y, false, mx, my);

    // Uses the level really chosen, not the one asked for, so the coordinate fits the image being
    // sampled: 200 at level 2 becomes 50.
    const float powLo = std::ldexp(1.0f, lo);
    const float powHi = std::ldexp(1.0f, hi);
    T cLo[Pixel<T>::kMaxSamples] = {};
    T cHi[Pixel<T>::kMaxSamples] = {};
    SampleLevel(*levelLo, mx / static_cast<T>(powLo), my / static_cast<T>(powLo), cLo);
    SampleLevel(*levelHi, mx / static_cast<T>(powHi), my / static_cast<T>(powHi), cHi);

    const int32_t channels = ColourChannels(outputFormat);
    Pixel<T> reflection(PixelFormat(outputFormat.colorModel, channels, true));
    // When lo was moved down, the difference can exceed 1, and the clamp then takes hi alone. A
    // whole lambda makes both levels equal and the blend 0.
    const T blend = std::max(T(0), std::min(T(1), lambda - static_cast<T>(lo)));
    T* out = reflection.ColorSamples();
    for (int32_t i = 0; i < channels; ++i)
        out[i] = (cLo[i] + (cHi[i] - cLo[i]) * blend) / T(255);
    *reflection.AlphaSample() = strength * weight;
    target.CompositeOver(reflection, target);
}

// The member bodies are visible only here, and the header declares these two instantiations
// extern; another type would need its own line in both places.
template class ReflectionMapRenderer<float>;
template class ReflectionMapRenderer<double>;

} // namespace didora
