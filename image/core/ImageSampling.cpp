// Bilinear sampling of images at real coordinates. The edge rules are part of
// every effect's look: images with alpha fade to transparent outside their
// rect, images without alpha clamp to the edge, single-channel images read
// their outside value.

#include "image/core/Image.h"
#include "image/core/SingleChannelImage.h"

#include <cmath>

namespace didora {

namespace {

/// Stores an interpolated value: truncated toward zero for integer results.
template <typename Out, typename Acc>
inline Out Store(Acc v)
{
    return static_cast<Out>(v);
}

/// One bilinear sample of a multi-channel image into `out` (the image's
/// layout, alpha at sample colorChannels). Acc is the arithmetic precision
/// (double, or float for the single-precision samplers).
template <typename Acc, typename T, typename Out>
void SampleBilinearImpl(const Image<T>& image, Acc x, Acc y, Out* out)
{
    const Rect& r = image.Bounds();
    const int32_t spp = image.format.samplesPerPixel;
    if (image.format.hasAlpha) {
        const int32_t cc = image.format.colorChannels;
        // No neighbour inside the rect (NaN included): a transparent result,
        // exactly what the weighted sum below gives there.
        if (!(x >= static_cast<Acc>(r.left) - 1 && x < static_cast<Acc>(r.right) &&
              y >= static_cast<Acc>(r.top) - 1 && y < static_cast<Acc>(r.bottom))) {
            out[cc] = Out(0);
            return;
        }
        const Acc fxFloor = std::floor(x), fyFloor = std::floor(y);
        const int32_t ix = static_cast<int32_t>(fxFloor), iy = static_cast<int32_t>(fyFloor);
        const Acc fx = x - fxFloor, fy = y - fyFloor;
        const Acc one = 1;
        const Acc w00 = (one - fx) * (one - fy), w01 = (one - fx) * fy, w10 = fx * (one - fy), w11 = fx * fy;
        // Neighbours outside the rect are transparent: they contribute nothing.
        const T* p00 = nullptr;
        const T* p01 = nullptr;
        const T* p10 = nullptr;
        const T* p11 = nullptr;
        const bool x0 = ix >= r.left, x1 = ix + 1 < r.right;
        const bool y0 = iy >= r.top, y1 = iy + 1 < r.bottom;
        if (x0 && y0)
            p00 = image.PixelAddress(ix, iy);
        if (x0 && y1)
            p01 = image.PixelAddress(ix, iy + 1);
        if (x1 && y0)
            p10 = image.PixelAddress(ix + 1, iy);
        if (x1 && y1)
            p11 = image.PixelAddress(ix + 1, iy + 1);
        const Acc c00 = p00 ? w00 * p00[cc] : Acc(0);
        const Acc c01 = p01 ? w01 * p01[cc] : Acc(0);
        const Acc c10 = p10 ? w10 * p10[cc] : Acc(0);
        const Acc c11 = p11 ? w11 * p11[cc] : Acc(0);
        const Acc a = c00 + c01 + c10 + c11;
        out[cc] = Store<Out>(a);
        if (a == 0)
            return;
        for (int32_t i = 0; i < cc; ++i) {
            const Acc v = (p00 ? c00 * p00[i] : Acc(0)) + (p01 ? c01 * p01[i] : Acc(0)) +
                          (p10 ? c10 * p10[i] : Acc(0)) + (p11 ? c11 * p11[i] : Acc(0));
            out[i] = Store<Out>(v / a);
        }
        return;
    }

    if (r.IsEmpty()) {
        for (int32_t i = 0; i < spp; ++i)
            out[i] = Out(0);
        return;
    }
    // Clamp into [left, right - 0.01] x [top, bottom - 0.01]; NaN lands on the
    // right (bottom) edge.
    const Acc margin = static_cast<Acc>(0.01);
    const Acc maxX = static_cast<Acc>(r.right) - margin, maxY = static_cast<Acc>(r.bottom) - margin;
    x = x < static_cast<Acc>(r.left) ? static_cast<Acc>(r.left) : (x < maxX ? x : maxX);
    y = y < static_cast<Acc>(r.top) ? static_cast<Acc>(r.top) : (y < maxY ? y : maxY);
    const Acc fxFloor = std::floor(x), fyFloor = std::floor(y);
    const int32_t ix = static_cast<int32_t>(fxFloor), iy = static_cast<int32_t>(fyFloor);
    const Acc fx = x - fxFloor, fy = y - fyFloor;
    const Acc one = 1;
    const Acc w00 = (one - fx) * (one - fy), w01 = (one - fx) * fy, w10 = fx * (one - fy), w11 = fx * fy;
    const T* p00 = image.PixelAddress(ix, iy);
    const bool below = iy + 1 < r.bottom;
    const T* p01 = below ? p00 + image.rowStep : p00;
    const T* p10;
    const T* p11;
    if (ix + 1 < r.right) {
        p10 = p00 + image.pixelStep;
        p11 = below ? p00 + image.diagonalStep : p00;
    } else {
        p10 = p00;
        p11 = p01;
    }
    for (int32_t i = 0; i < spp; ++i)
        out[i] = Store<Out>(w00 * p00[i] + w01 * p01[i] + w10 * p10[i] + w11 * p11[i]);
}

} // namespace

template <typename T>
void Image<T>::SampleBilinear(const DoublePoint& point, Pixel<T>& result) const
{
    SampleBilinearImpl<double>(*this, point.x, point.y, result.data);
}

template <typename T>
void Image<T>::SampleBilinearDouble(const DoublePoint& point, Pixel<double>& result) const
{
    SampleBilinearImpl<double>(*this, point.x, point.y, result.data);
}

template <typename T>
void Image<T>::SampleBilinearToDouble(const DoublePoint& point, Pixel<double>& result) const
{
    SampleBilinearImpl<double>(*this, point.x, point.y, result.data);
}

template <typename T>
void Image<T>::SampleBilinearToFloat(float x, float y, Pixel<float>& result) const
{
    SampleBilinearImpl<float>(*this, x, y, result.data);
}

template <typename T>
T SingleChannelImage<T>::SampleBilinear(const DoublePoint& point) const
{
    const Rect& r = this->Bounds();
    const double x = point.x, y = point.y;
    // All four neighbours outside (NaN included) read the outside value.
    if (!(x >= r.left - 1.0 && x < static_cast<double>(r.right) && y >= r.top - 1.0 &&
          y < static_cast<double>(r.bottom)))
        return outsideValue;
    const double fxFloor = std::floor(x), fyFloor = std::floor(y);
    const int32_t ix = static_cast<int32_t>(fxFloor), iy = static_cast<int32_t>(fyFloor);
    const double fx = x - fxFloor, fy = y - fyFloor;
    T v00, v01, v10, v11;
    if (ix >= r.left && ix < r.right - 1 && iy >= r.top && iy < r.bottom - 1) {
        // All four inside: read them straight from the rows.
        const T* p = this->PixelAddress(ix, iy);
        v00 = p[0];
        v10 = p[this->pixelStep];
        v01 = p[this->rowStep];
        v11 = p[this->rowStep + this->pixelStep];
    } else {
        v00 = GetSample(ix, iy);
        v01 = GetSample(ix, iy + 1);
        v10 = GetSample(ix + 1, iy);
        v11 = GetSample(ix + 1, iy + 1);
    }
    if (v00 == v01 && v00 == v10 && v00 == v11)
        return v00;
    const double v = (v00 * (1.0 - fy) + v01 * fy) * (1.0 - fx) + (v10 * (1.0 - fy) + v11 * fy) * fx;
    return static_cast<T>(v);
}

template void Image<unsigned char>::SampleBilinear(const DoublePoint&, Pixel<unsigned char>&) const;
template void Image<unsigned short>::SampleBilinear(const DoublePoint&, Pixel<unsigned short>&) const;
template void Image<unsigned char>::SampleBilinearDouble(const DoublePoint&, Pixel<double>&) const;
template void Image<unsigned short>::SampleBilinearToDouble(const DoublePoint&, Pixel<double>&) const;
template void Image<unsigned char>::SampleBilinearToFloat(float, float, Pixel<float>&) const;
template void Image<unsigned short>::SampleBilinearToFloat(float, float, Pixel<float>&) const;
template unsigned char SingleChannelImage<unsigned char>::SampleBilinear(const DoublePoint&) const;
template unsigned short SingleChannelImage<unsigned short>::SampleBilinear(const DoublePoint&) const;
template float SingleChannelImage<float>::SampleBilinear(const DoublePoint&) const;

} // namespace didora
