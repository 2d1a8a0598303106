/*
 * Compares the vector quotient by alpha with C++ integer division, four lanes per call, for
 * divisors 1 to 255 and numerators from 0 to 255 times the divisor; the test checks the processor
 * before its first call to the helper.
 */
#include "engines/AlphaQuotient.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace didora {
namespace {

// Compiled for AVX2 whatever the build's flags, so call it only once the processor is known to
// have it. Each pointer needs four values, at any alignment.
__attribute__((target("avx2"))) void QuotientsOf(const int32_t* n, const int32_t* a, int32_t* q)
{
    const __m128i divisor = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    const __m128 reciprocal = raster::ReciprocalOfAlpha(divisor);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q),
                     raster::QuotientByAlpha(_mm_loadu_si128(reinterpret_cast<const __m128i*>(n)), reciprocal));
}

TEST(AlphaQuotientTest, EveryNumeratorOverEveryAlphaTruncates)
{
    if (!__builtin_cpu_supports("avx2"))
        GTEST_SKIP() << "needs AVX2";
    // Lane 0 takes every n from 0 to 255 a for every a; the other lanes take
    // other divisors at once, their numerators wrapped into their range.
    int64_t wrong = 0;
    for (int32_t a = 1; a <= 255; ++a) {
        // Each formula stays within 1 to 255, so no lane divides by zero: a = 2 gives 2, 15, 254,
        // 203.
        const int32_t divisors[4] = {a, a * 7 % 255 + 1, 256 - a, a * 101 % 255 + 1};
        for (int32_t n = 0; n <= 255 * a; ++n) {
            int32_t numerators[4];
            for (int k = 0; k < 4; ++k)
                numerators[k] = k == 0 ? n : (n * (k + 2) + k) % (255 * divisors[k] + 1);
            int32_t q[4];
            QuotientsOf(numerators, divisors, q);
            // Counts each mismatch but prints only the first ten, so a broad failure does not
            // flood the log.
            for (int k = 0; k < 4; ++k)
                if (q[k] != numerators[k] / divisors[k] && ++wrong <= 10)
                    ADD_FAILURE() << numerators[k] << " / " << divisors[k] << " gave " << q[k];
        }
    }
    EXPECT_EQ(wrong, 0);
}

} // namespace
} // namespace didora
