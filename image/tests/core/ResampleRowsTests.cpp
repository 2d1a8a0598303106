/*
 * Checks that the vector forms used for resampling rows give the same results as plain scalar
 * code. Rounding is compared over a list of difficult floats, storing over the ends of the sample
 * range, and the horizontal and vertical filters over generated rows for several tap counts and
 * samples per pixel. The horizontal results must match bit for bit, so a kernel that adds its taps
 * in another order can fail here.
 */
#include "image/core/ResampleRows.h"
#include "image/core/ResizeKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace didora {
namespace {

using namespace resample_rows;

// Besides ordinary values, the list holds both zeros, numbers far outside the sample range,
// infinities and NaN, for which the vector and scalar forms must also agree.
std::vector<float> RoundingProbes()
{
    std::vector<float> v = {0.0f,
                            -0.0f,
                            0.5f,
                            -0.5f,
                            -1.0f,
                            -3.7f,
                            1.5f,
                            254.5f,
                            255.49998f,
                            255.5f,
                            32767.5f,
                            32768.4f,
                            40000.0f,
                            1e30f,
                            -1e30f,
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
    // Values on both sides of every half step, where rounding in single
    // precision alone would go wrong.
    for (int k = -2; k < 33000; k += (k < 300 ? 1 : 97)) {
        const float half = static_cast<float>(k) + 0.5f;
        v.push_back(half);
        v.push_back(std::nextafter(half, -1e9f));
        v.push_back(std::nextafter(half, 1e9f));
    }
    v.push_back(std::nextafter(0.5f, 0.0f)); // 0.49999997: + 0.5f rounds to 1 in float
    return v;
}

template <typename T>
void CheckRounding(int (*scalar)(double))
{
    const std::vector<float> probes = RoundingProbes();
    // The window moves by one probe at a time, so apart from the ends of the list each probe
    // passes through all four lanes.
    for (size_t i = 0; i + 4 <= probes.size(); ++i) {
        const Float4 v = {probes[i], probes[i + 1], probes[i + 2], probes[i + 3]};
        const Int4 r = RoundSamples4<T>(v);
        for (int lane = 0; lane < 4; ++lane)
            ASSERT_EQ(r[lane], scalar(static_cast<double>(probes[i + lane]))) << probes[i + lane];
    }
}

TEST(ResampleRows, VectorRoundingEqualsScalarRounding)
{
    CheckRounding<unsigned char>([](double v) { return static_cast<int>(RoundToByte(v)); });
    CheckRounding<unsigned short>([](double v) { return static_cast<int>(RoundToWord(v)); });
}

TEST(ResampleRows, StoreKeepsTheWholeRange)
{
    unsigned char bytes[4] = {};
    StoreSamples4(bytes, Int4{0, 1, 254, 255});
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 1);
    EXPECT_EQ(bytes[2], 254);
    EXPECT_EQ(bytes[3], 255);
    unsigned short words[4] = {};
    // 32768 is one more than a signed 16-bit value can hold, so narrowing with signed saturation
    // would store 32767. The 255 above plays the same part for bytes.
    StoreSamples4(words, Int4{0, 1, 32767, 32768});
    EXPECT_EQ(words[0], 0);
    EXPECT_EQ(words[1], 1);
    EXPECT_EQ(words[2], 32767);
    EXPECT_EQ(words[3], 32768);
}

/// The vector kernels against the run-time-count form on the same taps.
template <typename T, int kTaps>
void CheckRowFilter(int32_t spp, int max)
{
    const int32_t srcWidth = 37, width = 23;
    std::vector<T> row(static_cast<size_t>(srcWidth * spp));
    uint32_t s = 99;
    for (T& v : row) {
        // A fixed seed makes each run use the same row. The shift drops the low bits, which repeat
        // quickly in such a generator, and the modulus of max + 1 lets max itself occur.
        s = s * 1664525u + 1013904223u;
        v = static_cast<T>((s >> 8) % static_cast<uint32_t>(max + 1));
    }
    std::vector<int64_t> offsets(static_cast<size_t>(width * kTaps));
    std::vector<float> weights(offsets.size());
    for (int32_t x = 0; x < width; ++x)
        for (int32_t j = 0; j < kTaps; ++j) {
            // The taps start kTaps / 2 - 1 columns before the mapped position. At x = 0 with 4
            // taps they are columns -1 to 2, so the first has to be reflected into the row.
            const int32_t column = ReflectTapIndex(x * srcWidth / width + j - (kTaps / 2 - 1), 0, srcWidth - 1);
            offsets[static_cast<size_t>(x * kTaps + j)] = static_cast<int64_t>(column) * spp;
            // The weights need not add up to 1, as only equality of the two forms counts. They
            // vary with both x and j, so mixed up taps change the sum.
            weights[static_cast<size_t>(x * kTaps + j)] = 0.3f - 0.07f * static_cast<float>(j) + 0.01f * x;
        }
    std::vector<uint8_t> layout(static_cast<size_t>(width));
    MarkTapLayout(offsets.data(), kTaps, width, spp, static_cast<int64_t>(srcWidth - 1) * spp, layout.data());
    int contiguous = 0;
    for (uint8_t l : layout)
        contiguous += (l & kTapsContiguous) != 0;
    EXPECT_GT(contiguous, width / 2); // the consecutive-pixel loads are exercised
    EXPECT_LT(contiguous, width);     // and so are reflected edge taps
    // Both buffers have one spare float at the end, and the comparison stops before it, so
    // whatever a kernel leaves there is ignored.
    std::vector<float> fast(static_cast<size_t>(width * spp + 1)), plain(fast.size());
    RowFilterFor<T, kTaps>(spp)(row.data(), offsets.data(), weights.data(), width, spp, layout.data(), fast.data());
    FilterRow<T, kTaps, 0>(row.data(), offsets.data(), weights.data(), width, spp, layout.data(), plain.data());
    for (size_t i = 0; i + 1 < fast.size(); ++i)
        ASSERT_EQ(std::memcmp(&fast[i], &plain[i], sizeof(float)), 0) << "sample " << i << " of " << spp;

    // The vertical pass: vector body and scalar tail agree with the plain sum.
    std::vector<float> rowsStore(static_cast<size_t>(kTaps * 11));
    for (size_t i = 0; i < rowsStore.size(); ++i)
        rowsStore[i] = static_cast<float>(max) * static_cast<float>((i * 37) % 101) / 100.0f;
    float* rows[kTaps];
    float rowWeights[kTaps];
    for (int32_t j = 0; j < kTaps; ++j) {
        rows[j] = rowsStore.data() + j * 11;
        rowWeights[j] = 1.1f / kTaps - 0.01f * static_cast<float>(j);
    }
    T out[11];
    CombineRows<T, kTaps>(rows, rowWeights, 11, out);
    for (int32_t i = 0; i < 11; ++i) {
        // Sums in single precision from tap 0 upwards, because the order of float additions can
        // change the last bit and with it a rounded sample.
        float acc = rowWeights[0] * rows[0][i];
        for (int32_t j = 1; j < kTaps; ++j)
            acc += rowWeights[j] * rows[j][i];
        const int expected = sizeof(T) == 1 ? RoundToByte(acc) : RoundToWord(acc);
        ASSERT_EQ(out[i], expected) << i;
    }
}

TEST(ResampleRows, VectorFormsEqualThePlainForm)
{
    for (int32_t spp : {1, 2, 3, 4, 5}) {
        CheckRowFilter<unsigned char, 4>(spp, 255);
        CheckRowFilter<unsigned char, 8>(spp, 255);
        CheckRowFilter<unsigned short, 4>(spp, 32768);
        CheckRowFilter<unsigned short, 8>(spp, 32768);
    }
}

} // namespace
} // namespace didora
