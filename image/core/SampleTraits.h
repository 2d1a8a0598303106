#pragma once
// Per-depth facts for pixel kernels. A kernel is a template over the sample
// type and reads its maximum and accumulator types from here; the depth is
// chosen once per render, never inside a pixel loop.
//
// 8-bit samples run 0..255, 16-bit samples 0..32768 (not 65535).

#include <cstdint>

namespace didora {

template <typename T>
struct SampleTraits;

template <>
struct SampleTraits<uint8_t> {
    using Sample = uint8_t;
    using Accum = int32_t;       ///< wide enough for sums and products of two samples
    using Wide = int64_t;        ///< for sums over whole rows or images
    static constexpr int kMax = 255;
    static constexpr int kBytes = 1;
    static constexpr bool kIsInteger = true;
};

template <>
struct SampleTraits<uint16_t> {
    using Sample = uint16_t;
    using Accum = int64_t;       ///< 32768 * 32768 does not fit a signed 32-bit product sum
    using Wide = int64_t;
    static constexpr int kMax = 32768;
    static constexpr int kBytes = 2;
    static constexpr bool kIsInteger = true;
};

template <>
struct SampleTraits<float> {
    using Sample = float;
    using Accum = double;
    using Wide = double;
    static constexpr float kMax = 1.0f;
    static constexpr int kBytes = 4;
    static constexpr bool kIsInteger = false;
};

template <>
struct SampleTraits<double> {
    using Sample = double;
    using Accum = double;
    using Wide = double;
    static constexpr double kMax = 1.0;
    static constexpr int kBytes = 8;
    static constexpr bool kIsInteger = false;
};

/// Channel maximum of the integer sample types as an int (255 or 32768).
template <typename T>
constexpr int ChannelMax() { return SampleTraits<T>::kMax; }

} // namespace didora
