#pragma once
// Small fixtures shared by the blur tests: image factories for every image
// kind, random fills, copies, sample-wise comparison, and progress and abort
// recorders.

#include "effects/framework/core/AbortTester.h"
#include "image/core/Image.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/SampleTraits.h"
#include "image/core/SingleChannelImage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace didora {
namespace blurtest {

template <class ImageT>
struct KindInfo;

template <typename T>
struct KindInfo<Image<T>> {
    using Sample = T;
    static std::vector<PixelFormat> Formats()
    {
        return {PixelFormat(ColorModelRGB, 3, true), PixelFormat(ColorModelRGB, 3, false),
                PixelFormat(ColorModelGray, 1, true)};
    }
    static Image<T> Make(const PixelFormat& format, const Rect& r) { return Image<T>(format, r); }
    static const char* Name() { return sizeof(T) == 1 ? "Image<uchar>" : "Image<ushort>"; }
};

template <typename T>
struct KindInfo<SingleChannelImage<T>> {
    using Sample = T;
    static std::vector<PixelFormat> Formats() { return {PixelFormat::SingleChannel()}; }
    static SingleChannelImage<T> Make(const PixelFormat&, const Rect& r) { return SingleChannelImage<T>(r); }
    static const char* Name() { return "SingleChannelImage"; }
};

/// Sample c of pixel (x, y).
template <class ImageT>
auto& At(ImageT& image, int x, int y, int c = 0)
{
    return image.PixelAddress(x, y)[c];
}

/// Calls fn(x, y, c) for every stored sample.
template <class ImageT, typename Fn>
void ForEachSample(const ImageT& image, Fn fn)
{
    const Rect b = image.Bounds();
    for (int y = b.top; y < b.bottom; ++y)
        for (int x = b.left; x < b.right; ++x)
            for (int c = 0; c < image.format.samplesPerPixel; ++c)
                fn(x, y, c);
}

/// Random samples over the whole range of T (0..1 for real samples).
template <class ImageT>
void FillRandom(ImageT& image, uint32_t seed)
{
    using T = typename ImageT::SampleType;
    std::mt19937 rng(seed);
    ForEachSample(image, [&](int x, int y, int c) {
        if constexpr (SampleTraits<T>::kIsInteger)
            At(image, x, y, c) = static_cast<T>(rng() % (SampleTraits<T>::kMax + 1));
        else
            At(image, x, y, c) = static_cast<T>(std::uniform_real_distribution<double>(0.0, 1.0)(rng));
    });
}

template <class ImageT>
void FillConstant(ImageT& image, typename ImageT::SampleType value)
{
    ForEachSample(image, [&](int x, int y, int c) { At(image, x, y, c) = value; });
}

template <class ImageT>
ImageT CopyOf(const ImageT& image)
{
    ImageT copy = KindInfo<ImageT>::Make(image.format, image.Bounds());
    ForEachSample(image, [&](int x, int y, int c) { At(copy, x, y, c) = image.PixelAddress(x, y)[c]; });
    return copy;
}

/// Empty when the two images hold the same samples bit for bit, else where
/// they first differ.
template <class ImageT>
std::string FirstDifference(const ImageT& a, const ImageT& b)
{
    std::string where;
    ForEachSample(a, [&](int x, int y, int c) {
        const auto va = a.PixelAddress(x, y)[c];
        const auto vb = b.PixelAddress(x, y)[c];
        if (where.empty() && !(va == vb)) {
            std::ostringstream s;
            s.precision(17);
            s << "(" << x << ", " << y << ") sample " << c << ": " << +va << " vs " << +vb;
            where = s.str();
        }
    });
    return where;
}

/// Records every progress value.
class RecordingSink : public ProgressUpdateSink {
public:
    void SetProgress(double fraction) override { values.push_back(fraction); }
    std::vector<double> values;
};

/// Reports cancellation from its (abortAfter + 1)-th question on; counts the
/// questions. A negative abortAfter never cancels.
class CountingAbortTester : public AbortTester {
public:
    explicit CountingAbortTester(int abortAfterCalls = -1) : abortAfter(abortAfterCalls) {}
    bool IsAborted() override
    {
        ++calls;
        return abortAfter >= 0 && calls > abortAfter;
    }
    int abortAfter;
    int calls = 0;
};

} // namespace blurtest
} // namespace didora
