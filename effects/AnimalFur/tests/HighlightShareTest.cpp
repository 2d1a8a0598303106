// The highlight share: the same integer as from the double power, at every
// facing, steps included.

#include "effects/AnimalFur/HighlightShare.h"

#include "image/core/Numeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace didora::animalfur {
namespace {

TEST(HighlightShareTest, SharesEqualThoseOfTheDoublePower)
{
    struct Case {
        double brightness;
        double exponent;
        int32_t max;
        bool single; // whether the float power serves
    };
    // The default light and others from narrow to broad and faint to full;
    // 16-bit shares are too fine for the float power at most exponents.
    const Case cases[] = {{0.27, 159.51923076923077, 255, true},
                          {1.0, 3.0, 255, true},
                          {0.05, 203.0, 255, true},
                          {0.6, 12.5, 255, true},
                          {0.004, 3.0, 255, true},
                          {1.0, 1.0, 255, true},
                          {1.0, 23.0, 32768, false},
                          {0.004, 1.0, 32768, true},
                          {0.27, 159.51923076923077, 32768, false},
                          {0.5, 1e5, 255, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.brightness << " " << c.exponent << " " << c.max);
        const double cutoff = 0.99 * std::pow(1.0 / (c.brightness * c.max), 1.0 / c.exponent);
        HighlightShare share(c.exponent, cutoff, c.brightness, c.max);
        EXPECT_EQ(share.Single(), c.single);
        // a from the root's fade to full, as the strand shading makes it.
        std::vector<double> products;
        for (double a : {1.0, 0.5 / 14.0, 3.5 / 14.0, 0.75, 13.5 / 14.0})
            products.push_back(a * c.brightness);
        // Facings evenly from the cut-off to 1 (and just beyond), and those
        // within a few units in the last place of each step of the share.
        std::vector<double> facings;
        for (int i = 0; i <= 20000; ++i)
            facings.push_back(cutoff + (1.0 - cutoff) * i / 20000.0);
        facings.push_back(std::nextafter(1.0, 2.0));
        facings.push_back(1.0 + 0x1p-20);
        facings.push_back(1.0 + 0x1p-19);
        for (double ab : products)
            for (int32_t k = 1; k <= c.max && k <= 300; ++k) {
                double x = std::pow(k / (ab * c.max), 1.0 / c.exponent);
                if (!(x >= cutoff && x <= 1.0))
                    continue;
                for (int ulp = 0; ulp < 8; ++ulp)
                    x = std::nextafter(x, 0.0);
                for (int ulp = 0; ulp < 16; ++ulp, x = std::nextafter(x, 2.0))
                    facings.push_back(x);
            }
        int64_t wrong = 0;
        int64_t stepped = 0;
        for (double ab : products)
            for (double x : facings) {
                const int64_t expected =
                    static_cast<int64_t>(ClampDouble(ab * std::pow(x, c.exponent), 0.0, 1.0) * c.max);
                const int64_t got = share(x, ab);
                stepped += expected > 0 ? 1 : 0;
                if (got != expected && ++wrong <= 10)
                    ADD_FAILURE() << "facing " << x << " ab " << ab << ": " << got << " for " << expected;
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(stepped, 1000);
    }
}

} // namespace
} // namespace didora::animalfur
