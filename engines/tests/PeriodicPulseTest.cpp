#include "engines/PeriodicPulse.h"

#include <gtest/gtest.h>

#include <cmath>

namespace didora {
namespace {

TEST(PeriodicSmoothPulse, RisesHoldsFallsAndRepeats)
{
    // The growth-ring profile: up over the first fifth, down over the next
    // three fifths, 0 for the last fifth of every period.
    struct Case {
        double x;
        double expected;
    };
    const Case cases[] = {
        {0.0, 0.0}, {0.05, 0.15625}, {0.1, 0.5}, {0.2, 1.0},  {0.35, 0.84375}, {0.5, 0.5},  {0.8, 0.0},
        {0.9, 0.0}, {0.999, 0.0},    {1.1, 0.5}, {-0.9, 0.5}, {3.5, 0.5},      {-2.0, 0.0}, {100000.2, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_NEAR(PeriodicSmoothPulse(0.0, 0.2, 0.2, 0.8, 1.0, c.x), c.expected, 1e-9);
    }
    // The ends of each step take the smooth branch exactly.
    EXPECT_EQ(PeriodicSmoothPulse(0.0, 0.2, 0.2, 0.8, 1.0, 0.2), 1.0);
    EXPECT_EQ(PeriodicSmoothPulse(0.0, 0.2, 0.2, 0.8, 1.0, 0.0), 0.0);
}

TEST(PeriodicSmoothPulse, OtherPeriodsAndAPlateau)
{
    // A plateau from 2 to 5 of a period of 8.
    EXPECT_EQ(PeriodicSmoothPulse(1.0, 2.0, 5.0, 7.0, 8.0, 3.0), 1.0);
    EXPECT_EQ(PeriodicSmoothPulse(1.0, 2.0, 5.0, 7.0, 8.0, 11.0), 1.0);
    EXPECT_DOUBLE_EQ(PeriodicSmoothPulse(1.0, 2.0, 5.0, 7.0, 8.0, 1.5), 0.5);
    EXPECT_DOUBLE_EQ(PeriodicSmoothPulse(1.0, 2.0, 5.0, 7.0, 8.0, 6.0), 0.5);
    EXPECT_EQ(PeriodicSmoothPulse(1.0, 2.0, 5.0, 7.0, 8.0, 7.5), 0.0);
    EXPECT_EQ(PeriodicSmoothPulse(1.0, 2.0, 5.0, 7.0, 8.0, -0.5), 0.0);
}

TEST(PeriodicBandProfile, RoundedBandsRepeatWithThePeriod)
{
    // A band from 2 to 6 of a period of 10: centre (2 - 1 + 6) / 2 = 3.5,
    // half width 2.
    struct Case {
        double d;
        double expected;
    };
    const Case cases[] = {
        {1.999, 0.0},
        {2.0, std::cos(0.75)},
        {3.5, 1.0},
        {5.0, std::cos(0.75)},
        {5.999, std::cos(1.2495)},
        {6.0, 0.0},
        {9.0, 0.0},
        {13.5, 1.0}, // the next period
        {-6.5, 1.0}, // and one before the origin
        {-8.0, std::cos(0.75)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        EXPECT_NEAR(PeriodicBandProfile(2.0, 6.0, 10.0, c.d), c.expected, 1e-12);
    }
    // An upper end beyond the period raises everything from the lower end on.
    EXPECT_NEAR(PeriodicBandProfile(4.0, 13.0, 10.0, 9.9), std::cos(std::fabs(9.9 - 8.0) / 4.5), 1e-12);
    EXPECT_EQ(PeriodicBandProfile(4.0, 13.0, 10.0, 3.9), 0.0);
    // An empty band never divides by its width.
    EXPECT_EQ(PeriodicBandProfile(3.0, 3.0, 10.0, 3.0), 0.0);
}

TEST(PeriodicBoxPulse, OneFromItsStartToOneBeforeItsEnd)
{
    // A box from 3 to 7 of a period of 10 covers 3 <= g <= 6.
    struct Case {
        double x;
        double expected;
    };
    const Case cases[] = {
        {2.999, 0.0}, {3.0, 1.0}, {6.0, 1.0}, {6.001, 0.0}, {9.5, 0.0}, {13.0, 1.0}, {-4.0, 1.0}, {-3.5, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(PeriodicBoxPulse(3.0, 7.0, 10.0, c.x), c.expected);
    }
    // A box whose end less one lies below its start is empty.
    for (const double x : {0.0, 2.0, 2.5, 3.0})
        EXPECT_EQ(PeriodicBoxPulse(2.0, 2.5, 10.0, x), 0.0);
}

} // namespace
} // namespace didora
