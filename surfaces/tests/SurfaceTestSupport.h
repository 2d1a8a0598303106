#pragma once
// Small synthetic fixtures for the surface tests: masks, float images and
// abort testers.

#include "effects/framework/core/AbortTester.h"
#include "image/core/SingleChannelImage.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>

namespace didora {
namespace testing_support {

/// A mask over `bounds` whose samples come from `value(x, y)`.
template <typename T>
std::unique_ptr<SingleChannelImage<T>> MakeMask(const Rect& bounds, const std::function<T(int32_t, int32_t)>& value)
{
    auto mask = std::make_unique<SingleChannelImage<T>>(bounds);
    mask->outsideValue = 0;
    for (int32_t y = bounds.top; y < bounds.bottom; ++y)
        for (int32_t x = bounds.left; x < bounds.right; ++x)
            *mask->SampleAddress(x, y) = value(x, y);
    return mask;
}

/// A disc of radius r around (cx, cy): full inside, 0 outside.
template <typename T>
std::unique_ptr<SingleChannelImage<T>> DiscMask(const Rect& bounds, double cx, double cy, double r, T full)
{
    return MakeMask<T>(bounds, [=](int32_t x, int32_t y) {
        const double dx = x - cx, dy = y - cy;
        return std::sqrt(dx * dx + dy * dy) <= r ? full : T(0);
    });
}

inline std::unique_ptr<SingleChannelImage<float>> FloatImage(const Rect& bounds, float value)
{
    auto image = std::make_unique<SingleChannelImage<float>>(bounds);
    image->Fill(value);
    return image;
}

/// Cancels from the n-th question on.
class CountdownAbortTester : public AbortTester {
public:
    explicit CountdownAbortTester(int n) : m_left(n) {}
    bool IsAborted() override { return --m_left < 0; }

private:
    int m_left;
};

} // namespace testing_support
} // namespace didora
