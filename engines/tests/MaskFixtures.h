#pragma once
// Small synthetic masks and recording helpers for the contour, distance and
// labelling tests.

#include "effects/framework/core/AbortTester.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/Rect.h"
#include "image/core/SingleChannelImage.h"

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace didora {
namespace testing_masks {

/// A mask over `bounds` filled with `value` (outside value 0).
template <typename T>
std::unique_ptr<SingleChannelImage<T>> MakeMask(const Rect& bounds, T value = T(0))
{
    std::unique_ptr<SingleChannelImage<T>> mask(new SingleChannelImage<T>(bounds));
    mask->outsideValue = T(0);
    for (int y = bounds.top; y < bounds.bottom; ++y)
        for (int x = bounds.left; x < bounds.right; ++x)
            *mask->SampleAddress(x, y) = value;
    return mask;
}

template <typename T>
void Set(SingleChannelImage<T>& mask, int x, int y, T value)
{
    *mask.SampleAddress(x, y) = value;
}

template <typename T>
T Get(const SingleChannelImage<T>& mask, int x, int y)
{
    return *mask.SampleAddress(x, y);
}

/// Fills every pixel with f(x, y).
template <typename T>
void FillWith(SingleChannelImage<T>& mask, const std::function<T(int, int)>& f)
{
    const Rect b = mask.Bounds();
    for (int y = b.top; y < b.bottom; ++y)
        for (int x = b.left; x < b.right; ++x)
            *mask.SampleAddress(x, y) = f(x, y);
}

/// Fraction of pixel (x, y) covered by the shape inside(px, py), measured on
/// an n x n grid of sub-samples centred on the pixel's point.
inline double Coverage(const std::function<bool(double, double)>& inside, int x, int y, int n = 16)
{
    int hits = 0;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            if (inside(x - 0.5 + (i + 0.5) / n, y - 0.5 + (j + 0.5) / n))
                ++hits;
    return static_cast<double>(hits) / (n * n);
}

/// Records every progress value.
class RecordingSink : public ProgressUpdateSink {
public:
    void SetProgress(double fraction) override { values.push_back(fraction); }
    std::vector<double> values;
};

/// Aborts from the n-th question on (n = 0: at once).
class CountingAbortTester : public AbortTester {
public:
    explicit CountingAbortTester(int abortAt) : m_abortAt(abortAt) {}
    bool IsAborted() override { return m_asked++ >= m_abortAt; }
    int asked() const { return m_asked; }

private:
    int m_abortAt;
    int m_asked = 0;
};

} // namespace testing_masks
} // namespace didora
