/*
 * Checks GaussianBlurIIR bit for bit where an exact answer exists, and by bounds or small
 * tolerances elsewhere. For the recursive path (sigma from 0.5) a test usually fills an image at
 * random, copies it, runs ReferenceRecursiveBlur on the copy and the blur on the image, then
 * compares samples. For the direct path (0.01 up to 0.5) the expected values come from a kernel
 * summed in the test or from a full run. The two paths also cancel differently: the recursive one
 * throws and leaves the result code alone, the direct one returns with Cancelled. The vector width
 * limit is state shared between blur calls, so the test that changes it sets it again before each
 * comparison.
 */
#include "engines/DirectGaussianKernel.h"
#include "engines/GaussianBlurIIR.h"
#include "engines/RecursiveGaussianLine.h"
#include "engines/tests/BlurTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <vector>

namespace didora {
namespace {

using namespace blurtest;

// ---------------------------------------------------------------------------
// A plain, line-at-a-time form of the recursive path, written from the filter
// definition (two padded line buffers per line, every plane and line in turn).
// The blur must match it bit for bit for every image kind and size.

template <class ImageT>
struct Reference;

// Multi-channel images work in double for each sample type, with double constants throughout.
template <typename T>
struct Reference<Image<T>> {
    using W = double;
    // Selects s / b0 rather than s * (1 / b0). The two can round differently in the last bit,
    // which a bit-exact comparison would show.
    static constexpr bool kDivide = true;
    static void Coefficients(double sigma, W& B, W& b0, W& b1, W& b2, W& b3)
    {
        // The two formulas do not meet at 2.5: the linear one gives 1.504475 there and the root
        // one about 1.598, so >= and > are not interchangeable. The root form also needs sigma
        // below about 3.72, where its radicand turns negative.
        const double q = sigma >= 2.5 ? 0.98711 * sigma - 0.9633 : 3.97156 - 4.14554 * std::sqrt(1.0 - 0.26891 * sigma);
        b0 = 1.57825 + 2.44413 * q + 1.4281 * (q * q) + 0.422205 * (q * q * q);
        b1 = 2.44413 * q + 2.85619 * (q * q) + 1.26661 * (q * q * q);
        b2 = -1.4281 * (q * q) - 1.26661 * (q * q * q);
        b3 = 0.422205 * (q * q * q);
        // Makes the gain for a constant exactly one: an input v with three earlier outputs v gives
        // B * v + (b1 + b2 + b3) / b0 * v = v.
        B = 1.0 - (b1 + b2 + b3) / b0;
    }
};

// Single-channel images work in float, except that double samples work in double. The precision is
// part of the expected result, since float rounding reaches the stored bits.
template <typename T>
struct Reference<SingleChannelImage<T>> {
    using W = typename std::conditional<std::is_same<T, double>::value, double, float>::type;
    // The feedback sum is multiplied by the reciprocal of b0 here, which is itself rounded to W
    // before use.
    static constexpr bool kDivide = false;
    static void Coefficients(double sigma, W& B, W& b0, W& b1, W& b2, W& b3)
    {
        // q is computed in double and narrowed to W once; evaluating the formula in float would
        // round at other places.
        const double qd =
            sigma >= 2.5 ? 0.98711 * sigma - 0.9633 : 3.97156 - 4.14554 * std::sqrt(1.0 - 0.26891 * sigma);
        const W q = static_cast<W>(qd);
        // The constants are float literals even when W is double, so double images use the
        // float-rounded values. Dropping the f suffix would change the expected bits of the double
        // kind.
        b0 = W(1.57825f) + W(2.44413f) * q + W(1.4281f) * (q * q) + W(0.422205f) * (q * q * q);
        b1 = W(2.44413f) * q + W(2.85619f) * (q * q) + W(1.26661f) * (q * q * q);
        b2 = -W(1.4281f) * (q * q) - W(1.26661f) * (q * q * q);
        b3 = W(0.422205f) * (q * q * q);
        B = W(1) - (b1 + b2 + b3) / b0;
    }
};

// Turns a filtered value into a stored sample. Integer kinds round to nearest by adding 0.5 and
// truncating: 99.5 becomes 100.0 and is stored as 100, while -2 becomes -1.5 and is clamped to 0.
// Floating-point kinds are stored without clamping.
template <typename T, typename W>
T ReferenceStore(W v)
{
    // The clamp has to come before the cast, because converting a floating-point value outside the
    // range of an integer type is undefined in C++.
    if constexpr (SampleTraits<T>::kIsInteger) {
        double r = static_cast<double>(v) + 0.5;
        r = std::max(0.0, std::min(r, static_cast<double>(SampleTraits<T>::kMax)));
        return static_cast<T>(r);
    } else {
        return static_cast<T>(v);
    }
}

/// rowsOnly >= 0: only rows top .. top + rowsOnly - 1 of the first plane are
/// filtered (what a cancelled blur leaves behind).
template <class ImageT>
void ReferenceRecursiveBlur(ImageT& image, double sigma, bool extend, int rowsOnly = -1)
{
    using R = Reference<ImageT>;
    using W = typename R::W;
    using T = typename ImageT::SampleType;
    // The coefficients and the reciprocal depend on sigma alone, so one set serves all planes,
    // rows and columns.
    W B, b0, b1, b2, b3;
    R::Coefficients(sigma, B, b0, b1, b2, b3);
    const W inv = W(1) / b0;
    // Padding on each side of a line, in samples. Sigma 2.5 gives 15 with extended edges and 8
    // without; sigma 0.5 falls back to the minimums 10 and 3. It must not go below 3, because the
    // forward pass starts at index pad and reads three samples before it.
    const int pad = extend ? std::max(10, static_cast<int>(std::floor(6 * sigma + 0.5)))
                           : std::max(3, static_cast<int>(std::floor(3 * sigma + 0.5)));
    const Rect r = image.Bounds();
    // Filters one line in place through pointers to its samples, so rows and columns share the
    // same code. The whole line is copied into the buffer before the first sample is written back.
    auto filter = [&](std::vector<T*> line) {
        const int n = static_cast<int>(line.size());
        const int N = n + 2 * pad;
        std::vector<W> first(N), second(N);
        const W e0 = extend ? W(*line[0]) : W(0);
        const W e1 = extend ? W(*line[n - 1]) : W(0);
        // Lays out the padded line: pad copies of the left edge value, the n samples, then pad
        // copies of the right edge value. Without extension both edge values are zero.
        for (int i = 0; i < N; ++i)
            first[i] = i < pad ? e0 : (i < pad + n ? W(*line[i - pad]) : e1);
        // Forward pass, in place: entries left of i already hold outputs, entry i still holds its
        // input. The left padding is not filtered, as a constant run is already the filter's
        // steady state. The right padding is, so that the response can run on past the last
        // sample.
        for (int i = pad; i < N; ++i) {
            const W s = b1 * first[i - 1] + b2 * first[i - 2] + b3 * first[i - 3];
            first[i] = R::kDivide ? B * first[i] + s / b0 : B * first[i] + s * inv;
        }
        // The backward recursion needs three values to its right, so the last three forward
        // outputs serve as its start.
        for (int i = N - 3; i < N; ++i)
            second[i] = first[i];
        // Backward pass over the forward outputs. It stops at index pad, since nothing further
        // left is stored.
        for (int i = N - 4; i >= pad; --i) {
            const W s = b1 * second[i + 1] + b2 * second[i + 2] + b3 * second[i + 3];
            second[i] = R::kDivide ? B * first[i] + s / b0 : B * first[i] + s * inv;
        }
        for (int i = 0; i < n; ++i)
            *line[i] = ReferenceStore<T>(second[pad + i]);
    };
    // Each plane is finished, rows first and then columns, before the next begins. The columns
    // read rows already rounded to the sample type, so swapping the passes or keeping the row
    // results in W would change the bits.
    for (int c = 0; c < image.format.samplesPerPixel; ++c) {
        for (int y = r.top; y < r.bottom; ++y) {
            // With rowsOnly 21 and top 0, rows 0 to 20 are filtered and row 21 ends the whole
            // function, so neither the columns nor the later planes are touched.
            if (rowsOnly >= 0 && y >= r.top + rowsOnly)
                return;
            std::vector<T*> line;
            for (int x = r.left; x < r.right; ++x)
                line.push_back(&At(image, x, y, c));
            filter(line);
        }
        // Reached when rowsOnly covers the full height: the column pass must still not run.
        if (rowsOnly >= 0)
            return;
        for (int x = r.left; x < r.right; ++x) {
            std::vector<T*> line;
            for (int y = r.top; y < r.bottom; ++y)
                line.push_back(&At(image, x, y, c));
            filter(line);
        }
    }
}

template <class ImageT>
class GaussianBlurIIRKinds : public ::testing::Test {};

using ImageKinds = ::testing::Types<Image<unsigned char>, Image<unsigned short>, SingleChannelImage<unsigned char>,
                                    SingleChannelImage<unsigned short>, SingleChannelImage<float>,
                                    SingleChannelImage<double>>;
TYPED_TEST_SUITE(GaussianBlurIIRKinds, ImageKinds);

// Runs every format of the kind with each size, sigma and edge mode, and requires the same bits as
// the reference. All sigmas are at least 0.5, so the direct path is not involved.
TYPED_TEST(GaussianBlurIIRKinds, RecursivePathMatchesTheLineByLineFilter)
{
    using Info = KindInfo<TypeParam>;
    struct Case {
        Rect bounds;
        double sigma;
    };
    // Sizes around the line grouping (8 and 16 lines), one-pixel and thin
    // strips, an origin away from (0, 0), and sigmas on both sides of 2.5.
    const Case cases[] = {
        {Rect(0, 0, 1, 1), 1.0},       {Rect(0, 0, 1, 9), 0.5},      {Rect(0, 0, 3, 7), 1.0},
        {Rect(0, 0, 7, 3), 2.4999},    {Rect(-5, 3, 12, 20), 2.5},   {Rect(0, 0, 17, 9), 7.3},
        {Rect(10, -7, 43, 31), 4.0},   {Rect(0, 0, 33, 40), 0.8},    {Rect(0, 0, 5, 70), 12.0},
    };
    // Advances with every image, so each combination gets its own random data and a failure
    // repeats from run to run.
    uint32_t seed = 1;
    for (const PixelFormat& format : Info::Formats()) {
        for (const Case& k : cases) {
            for (bool extend : {true, false}) {
                TypeParam image = Info::Make(format, k.bounds);
                FillRandom(image, seed++);
                TypeParam expected = CopyOf(image);
                ReferenceRecursiveBlur(expected, k.sigma, extend);
                // 77 is a marker: finding Done afterwards proves that the blur wrote the code
                // itself.
                KWResult result(77);
                DummyAbortTester never;
                GaussianBlurIIR(result, image, k.sigma, &never, extend, nullptr, 0.0, 1.0);
                EXPECT_EQ(result.Code(), KWResult::Done);
                EXPECT_EQ(FirstDifference(image, expected), "")
                    << Info::Name() << " spp " << format.samplesPerPixel << " " << k.bounds.Width() << "x"
                    << k.bounds.Height() << " sigma " << k.sigma << " extend " << extend;
            }
        }
    }
}

// Takes the baseline width on one thread as the expected result and compares each width with 1, 2,
// 3 and 8 threads against it, so how the lines are divided up must not affect a single bit.
TYPED_TEST(GaussianBlurIIRKinds, ThreadsAndVectorWidthsGiveTheSameBits)
{
    using Info = KindInfo<TypeParam>;
    using recursive_gaussian::VectorWidth;
    struct Case {
        Rect bounds;
        double sigma;
    };
    // Line counts around the lane groups of every width, strips, and sigmas
    // on both sides of the single-precision limit of the single-channel kinds.
    const Case cases[] = {{Rect(0, 0, 1, 37), 1.5},    {Rect(0, 0, 45, 1), 2.5},   {Rect(-3, 5, 70, 67), 4.0},
                          {Rect(0, 0, 129, 33), 12.0}, {Rect(0, 0, 33, 129), 20.0}, {Rect(2, 2, 101, 99), 0.7}};
    const VectorWidth widths[] = {VectorWidth::Baseline, VectorWidth::Avx2, VectorWidth::Avx512};
    uint32_t seed = 3;
    for (const PixelFormat& format : Info::Formats()) {
        for (const Case& k : cases) {
            for (bool extend : {true, false}) {
                TypeParam original = Info::Make(format, k.bounds);
                FillRandom(original, seed++);
                // The inner loop leaves the limit at its last width, so it has to be lowered again
                // before the next expected image is made.
                recursive_gaussian::LimitVectorWidth(VectorWidth::Baseline);
                TypeParam expected = CopyOf(original);
                KWResult result;
                DummyAbortTester never;
                GaussianBlurIIR(result, expected, k.sigma, &never, extend, nullptr, 0.0, 1.0, 1);
                for (VectorWidth width : widths) {
                    recursive_gaussian::LimitVectorWidth(width);
                    for (int threads : {1, 2, 3, 8}) {
                        // The blur works in place, so each run needs a fresh copy of the input.
                        TypeParam image = CopyOf(original);
                        RecordingSink sink;
                        GaussianBlurIIR(result, image, k.sigma, &never, extend, &sink, 0.25, 0.75, threads);
                        EXPECT_EQ(FirstDifference(image, expected), "")
                            << Info::Name() << " spp " << format.samplesPerPixel << " " << k.bounds.Width() << "x"
                            << k.bounds.Height() << " sigma " << k.sigma << " extend " << extend << " width "
                            << static_cast<int>(width) << " threads " << threads;
                        // The upper bound is strict because these sigmas take the recursive path,
                        // which does not report the end of its range.
                        for (double v : sink.values) {
                            EXPECT_GE(v, 0.25);
                            EXPECT_LT(v, 0.75);
                        }
                    }
                }
            }
        }
    }
    // The limit outlasts this test, so later tests are left with the last width of the list.
    recursive_gaussian::LimitVectorWidth(VectorWidth::Avx512);
}

// The exception must arrive in the calling thread even when four threads share the work, and the
// result code must stay as it was.
TYPED_TEST(GaussianBlurIIRKinds, CancellationOnSeveralThreadsReachesTheCaller)
{
    using Info = KindInfo<TypeParam>;
    TypeParam image = Info::Make(Info::Formats()[0], Rect(0, 0, 90, 300));
    FillRandom(image, 4);
    struct Later : AbortTester {
        // Atomic because several threads may poll at once. fetch_add returns the old count, so
        // polls 0, 1 and 2 let the blur go on and every later one cancels.
        std::atomic<int> asked{0};
        bool IsAborted() override { return asked.fetch_add(1) >= 3; }
    } later;
    KWResult result(77);
    EXPECT_THROW(GaussianBlurIIR(result, image, 3.0, &later, true, nullptr, 0.0, 1.0, 4), RenderAbortException);
    EXPECT_EQ(result.Code(), 77);
}

TYPED_TEST(GaussianBlurIIRKinds, SigmaBelowOneHundredthChangesNothingAndAsksNothing)
{
    using Info = KindInfo<TypeParam>;
    // NaN compares false with everything, so a plain sigma < 0.01 test would let it through; it
    // has to end up with the small and negative values here.
    for (double sigma : {0.009, 0.0, -3.0, std::numeric_limits<double>::quiet_NaN()}) {
        TypeParam image = Info::Make(Info::Formats()[0], Rect(0, 0, 9, 6));
        FillRandom(image, 3);
        const TypeParam before = CopyOf(image);
        KWResult result(77);
        CountingAbortTester tester;
        RecordingSink sink;
        GaussianBlurIIR(result, image, sigma, &tester, true, &sink, 0.0, 1.0);
        EXPECT_EQ(result.Code(), KWResult::Done);
        EXPECT_EQ(FirstDifference(image, before), "") << sigma;
        // Done is reported without a single abort poll or progress value.
        EXPECT_EQ(tester.calls, 0);
        EXPECT_TRUE(sink.values.empty());
    }
}

TYPED_TEST(GaussianBlurIIRKinds, PathChoiceAtTheSigmaThresholds)
{
    using Info = KindInfo<TypeParam>;
    const PixelFormat format = Info::Formats()[0];
    // 0.01 and 0.4999 take the direct path, 0.5 the recursive one.
    for (double sigma : {0.01, 0.4999}) {
        TypeParam image = Info::Make(format, Rect(0, 0, 11, 8));
        FillRandom(image, 5);
        TypeParam expected = CopyOf(image);
        // The expected image comes from the kernel called directly. Both sigma and falloff are set
        // before Apply; falloff is 1 / (2 sigma^2), so sigma 0.01 gives 5000.
        DirectGaussianKernel kernel;
        kernel.sigma = sigma;
        kernel.falloff = 1.0 / (2.0 * sigma * sigma);
        KWResult directResult;
        DummyAbortTester never;
        kernel.Apply(directResult, expected, &never, true, nullptr, 0.0, 1.0);
        KWResult result(77);
        GaussianBlurIIR(result, image, sigma, &never, true, nullptr, 0.0, 1.0);
        EXPECT_EQ(result.Code(), KWResult::Done);
        EXPECT_EQ(FirstDifference(image, expected), "") << sigma;
    }
    TypeParam image = Info::Make(format, Rect(0, 0, 11, 8));
    FillRandom(image, 6);
    TypeParam expected = CopyOf(image);
    // Exactly 0.5 already belongs to the recursive path, so the reference filter supplies the
    // expected image.
    ReferenceRecursiveBlur(expected, 0.5, false);
    KWResult result;
    DummyAbortTester never;
    GaussianBlurIIR(result, image, 0.5, &never, false, nullptr, 0.0, 1.0);
    EXPECT_EQ(FirstDifference(image, expected), "");
}

TYPED_TEST(GaussianBlurIIRKinds, CancelledBeforeTheFirstLineLeavesTheImageUnchanged)
{
    using Info = KindInfo<TypeParam>;
    TypeParam image = Info::Make(Info::Formats()[0], Rect(0, 0, 20, 12));
    FillRandom(image, 9);
    const TypeParam before = CopyOf(image);

    KWResult result(77);
    // An allowance of zero cancels at the first poll, before any row has been written.
    CountingAbortTester cancelled(0);
    EXPECT_THROW(GaussianBlurIIR(result, image, 3.0, &cancelled, true, nullptr, 0.0, 1.0), RenderAbortException);
    EXPECT_EQ(result.Code(), 77); // not written when the recursive path throws
    EXPECT_EQ(FirstDifference(image, before), "");

    // The same cancellation on the direct path (sigma 0.3) returns normally, so a caller has to
    // check the code there as well as catch the exception above.
    CountingAbortTester cancelledDirect(0);
    GaussianBlurIIR(result, image, 0.3, &cancelledDirect, true, nullptr, 0.0, 1.0);
    EXPECT_EQ(result.Code(), KWResult::Cancelled);
    EXPECT_EQ(FirstDifference(image, before), "");
}

TYPED_TEST(GaussianBlurIIRKinds, ConstantImageStaysConstantWithExtendedEdges)
{
    using Info = KindInfo<TypeParam>;
    using T = typename TypeParam::SampleType;
    // Three fifths of the range, for example 255 * 3 / 5 = 153 for 8-bit samples, leaves room for
    // an error in either direction to show.
    const T value = SampleTraits<T>::kIsInteger ? static_cast<T>(SampleTraits<T>::kMax * 3 / 5) : static_cast<T>(0.6);
    // Also thin strips, which are blurred like any other image.
    for (const Rect& r : {Rect(0, 0, 23, 19), Rect(0, 0, 1, 15), Rect(4, 4, 7, 30), Rect(0, 0, 30, 2)}) {
        TypeParam image = Info::Make(Info::Formats()[0], r);
        FillConstant(image, value);
        KWResult result;
        DummyAbortTester never;
        GaussianBlurIIR(result, image, 2.0, &never, true, nullptr, 0.0, 1.0);
        // Integer kinds must match exactly, since rounding absorbs the tiny filter error;
        // floating-point kinds get a tolerance. The unary plus promotes 8-bit samples to int, so a
        // failure prints numbers instead of characters.
        ForEachSample(image, [&](int x, int y, int c) {
            if constexpr (SampleTraits<T>::kIsInteger)
                ASSERT_EQ(+At(image, x, y, c), +value) << x << "," << y;
            else
                ASSERT_NEAR(At(image, x, y, c), value, 1e-5) << x << "," << y;
        });
    }
}

TYPED_TEST(GaussianBlurIIRKinds, ConstantImageFallsOffTowardAllEdgesWithoutExtension)
{
    using Info = KindInfo<TypeParam>;
    using T = typename TypeParam::SampleType;
    const T value = SampleTraits<T>::kIsInteger ? static_cast<T>(SampleTraits<T>::kMax) : static_cast<T>(1.0);
    TypeParam image = Info::Make(Info::Formats()[0], Rect(0, 0, 41, 41));
    FillConstant(image, value);
    KWResult result;
    DummyAbortTester never;
    GaussianBlurIIR(result, image, 2.0, &never, false, nullptr, 0.0, 1.0);
    const double centre = At(image, 20, 20);
    // The centre lies 20 pixels, or 10 sigma, from each edge, so the zeros outside hardly reach
    // it.
    EXPECT_NEAR(centre, static_cast<double>(value), SampleTraits<T>::kIsInteger ? 1.0 : 1e-4);
    // At the middle of an edge about half of the filter's weight falls on the zeros outside, hence
    // a value near half the centre, with bounds of 0.3 and 0.7.
    for (const IntPoint& edge : {IntPoint(0, 20), IntPoint(40, 20), IntPoint(20, 0), IntPoint(20, 40)}) {
        const double v = At(image, edge.x, edge.y);
        EXPECT_LT(v, 0.7 * centre) << edge.x << "," << edge.y;
        EXPECT_GT(v, 0.3 * centre) << edge.x << "," << edge.y;
        // A corner loses about half along both axes, leaving roughly a quarter, so it must be
        // darker than the middle of any edge.
        EXPECT_LT(At(image, 0, 0), v);
    }
}

TYPED_TEST(GaussianBlurIIRKinds, ThinStripsAreBlurred)
{
    using Info = KindInfo<TypeParam>;
    using T = typename TypeParam::SampleType;
    const T peak = SampleTraits<T>::kIsInteger ? static_cast<T>(SampleTraits<T>::kMax) : static_cast<T>(1.0);
    for (const Rect& r : {Rect(0, 0, 3, 25), Rect(0, 0, 25, 3), Rect(0, 0, 1, 25)}) {
        TypeParam image = Info::Make(Info::Formats()[0], r);
        FillConstant(image, T(0));
        // For the 3 x 25 strip the impulse sits at (1, 12); for the one-pixel-wide strip it sits
        // at (0, 12).
        const int cx = r.Width() / 2;
        const int cy = r.Height() / 2;
        for (int c = 0; c < image.format.samplesPerPixel; ++c)
            At(image, cx, cy, c) = peak;
        KWResult result(77);
        DummyAbortTester never;
        GaussianBlurIIR(result, image, 1.0, &never, true, nullptr, 0.0, 1.0);
        EXPECT_EQ(result.Code(), KWResult::Done);
        EXPECT_LT(At(image, cx, cy), peak);
        // Picks a neighbour that exists in each strip: (2, 13) for 3 x 25, (13, 1) for 25 x 3 and
        // (0, 13) for 1 x 25.
        const int nx = r.Width() > 1 ? cx + 1 : cx;
        const int ny = r.Height() > r.Width() ? cy + 1 : cy;
        EXPECT_GT(At(image, nx, ny), T(0)) << r.Width() << "x" << r.Height();
    }
}

TYPED_TEST(GaussianBlurIIRKinds, ProgressStaysInsideTheRangeAndTheRecursivePathNeverReportsItsEnd)
{
    using Info = KindInfo<TypeParam>;
    TypeParam image = Info::Make(Info::Formats()[0], Rect(0, 0, 13, 7));
    FillRandom(image, 11);
    RecordingSink sink;
    CountingAbortTester tester;
    KWResult result;
    GaussianBlurIIR(result, image, 1.5, &tester, true, &sink, 0.2, 0.6);
    const int planes = image.format.samplesPerPixel;
    // One value per line: 7 rows and 13 columns make 20 for each plane.
    ASSERT_EQ(sink.values.size(), static_cast<size_t>(planes * (13 + 7)));
    EXPECT_EQ(tester.calls, planes * (13 + 7)); // once per line
    // The first value equals the start of the range, so progress is reported before a line's work
    // is counted.
    EXPECT_DOUBLE_EQ(sink.values.front(), 0.2);
    for (size_t i = 1; i < sink.values.size(); ++i)
        EXPECT_LT(sink.values[i - 1], sink.values[i]);
    EXPECT_LT(sink.values.back(), 0.6);
    // The first plane's columns start at the middle of its share.
    const double mid = 0.2 + 0.5 * (0.4 / planes);
    // Index 7 is the first column after the 7 rows. Rows and columns each take half of a plane's
    // share although their counts differ; with a single plane the value is 0.2 + 0.5 * 0.4 = 0.4.
    EXPECT_DOUBLE_EQ(sink.values[7], mid);

    RecordingSink direct;
    // The direct path reports after each column instead, so its first value is already one
    // thirteenth into the range and its last is exactly 0.6.
    GaussianBlurIIR(result, image, 0.3, &tester, true, &direct, 0.2, 0.6);
    ASSERT_EQ(direct.values.size(), 13u); // once per column
    EXPECT_DOUBLE_EQ(direct.values.front(), 0.2 + 0.4 / 13);
    EXPECT_EQ(direct.values.back(), 0.6);
}

TEST(GaussianBlurIIR, CancelledAfterSomeLinesKeepsTheLinesDoneBeforeThePoll)
{
    SingleChannelImage<float> image(Rect(0, 0, 19, 40));
    FillRandom(image, 21);
    SingleChannelImage<float> expected = CopyOf(image);
    // 21 is no multiple of 8 or 16, so the cancelled line falls inside a line group, and the lines
    // before it in that group must still be stored. With 40 rows the blur is still in its row
    // pass.
    ReferenceRecursiveBlur(expected, 2.0, true, 21);
    CountingAbortTester tester(21); // lines 0..20 run, line 21 is cancelled
    KWResult result(77);
    EXPECT_THROW(GaussianBlurIIR(result, image, 2.0, &tester, true, nullptr, 0.0, 1.0), RenderAbortException);
    EXPECT_EQ(result.Code(), 77);
    EXPECT_EQ(FirstDifference(image, expected), "");
}

TEST(GaussianBlurIIR, IntegerResultsStayInsideTheChannelRange)
{
    // A checkerboard of 0 and the maximum overshoots nowhere.
    for (bool extend : {true, false}) {
        Image<unsigned short> wide(PixelFormat(ColorModelRGB, 3, true), Rect(0, 0, 30, 30));
        SingleChannelImage<unsigned char> narrow(Rect(0, 0, 30, 30));
        // 32768 is well below what an unsigned short can hold, so an overshoot would be stored
        // visibly and fail the check below.
        ForEachSample(wide, [&](int x, int y, int c) { At(wide, x, y, c) = ((x + y) & 1) ? 32768 : 0; });
        ForEachSample(narrow, [&](int x, int y, int) { At(narrow, x, y) = ((x / 3 + y) & 1) ? 255 : 0; });
        KWResult result;
        DummyAbortTester never;
        GaussianBlurIIR(result, wide, 0.7, &never, extend, nullptr, 0.0, 1.0);
        GaussianBlurIIR(result, narrow, 0.6, &never, extend, nullptr, 0.0, 1.0);
        ForEachSample(wide, [&](int x, int y, int c) { ASSERT_LE(At(wide, x, y, c), 32768); });
        ForEachSample(narrow, [&](int x, int y, int) { ASSERT_LE(At(narrow, x, y), 255); });
    }
}

TEST(GaussianBlurIIR, QFollowsTheLinearFormulaFromSigmaTwoAndAHalf)
{
    EXPECT_NEAR(ComputeRecursiveGaussianCoefficients(2.5).q, 1.504475, 1e-12);
    // Just below the threshold the root formula still applies and gives about 1.598, so the jump
    // in q is expected behaviour.
    EXPECT_NEAR(ComputeRecursiveGaussianCoefficients(2.4999999).q,
                3.97156 - 4.14554 * std::sqrt(1.0 - 0.26891 * 2.4999999), 1e-12);
    EXPECT_NEAR(ComputeRecursiveGaussianCoefficients(10.0).q, 0.98711 * 10.0 - 0.9633, 1e-12);
    for (double sigma : {0.5, 1.0, 2.5, 40.0}) {
        const RecursiveGaussianCoefficients c = ComputeRecursiveGaussianCoefficients(sigma);
        // The gain for a constant must be one at every sigma, otherwise flat areas would brighten
        // or darken.
        EXPECT_NEAR(c.B + (c.b1 + c.b2 + c.b3) / c.b0, 1.0, 1e-15) << sigma;
    }
}

TEST(GaussianBlurIIR, RecursivePathSpreadsAlphaLikeAColour)
{
    Image<unsigned char> image(PixelFormat(ColorModelRGB, 3, true), Rect(0, 0, 21, 21));
    FillConstant(image, static_cast<unsigned char>(0));
    // Sets a 5 x 5 block to full value in all four planes, with index 3 being alpha.
    for (int y = 8; y < 13; ++y)
        for (int x = 8; x < 13; ++x)
            for (int c = 0; c < 4; ++c)
                At(image, x, y, c) = 255;
    KWResult result;
    DummyAbortTester never;
    GaussianBlurIIR(result, image, 2.0, &never, true, nullptr, 0.0, 1.0);
    ForEachSample(image, [&](int x, int y, int) {
        // Every plane started equal, so every plane ends equal.
        ASSERT_EQ(At(image, x, y, 3), At(image, x, y, 0));
    });
    // Alpha has spread three pixels beyond the block and dropped at its centre, unlike on the
    // direct path, which keeps alpha as it is.
    EXPECT_GT(At(image, 5, 10, 3), 0);
    EXPECT_LT(At(image, 10, 10, 3), 255);
}

// ---------------------------------------------------------------------------
// Direct path.

TEST(DirectGaussianKernel, MirrorsTheLeftEdgeWithItsEdgeSampleAndTheRightEdgeWithout)
{
    // One row 10, 20, 30, 40 with extended edges reads the temporary row
    // 20, 10, 10, 20, 30, 40, 30, 20 (and every temporary row is that row).
    SingleChannelImage<double> image(Rect(0, 0, 4, 1));
    const double row[4] = {10, 20, 30, 40};
    for (int x = 0; x < 4; ++x)
        At(image, x, 0) = row[x];
    // Two border samples on each side. The left border repeats the edge sample (20, 10 before 10),
    // the right one starts at its neighbour (30, 20 after 40).
    const double temp[8] = {20, 10, 10, 20, 30, 40, 30, 20};
    const double sigma = 0.4;
    // As all temporary rows are equal, the 5 x 5 kernel collapses to five weights, each the sum of
    // one kernel column; total normalises them to one.
    double columnWeight[5];
    double total = 0.0;
    for (int i = 0; i < 5; ++i) {
        columnWeight[i] = 0.0;
        for (int j = 0; j < 5; ++j) {
            const double w = std::exp(-((i - 2) * (i - 2) + (j - 2) * (j - 2)) / (2 * sigma * sigma));
            columnWeight[i] += w;
            total += w;
        }
    }
    KWResult result(77);
    DummyAbortTester never;
    GaussianBlurIIR(result, image, sigma, &never, true, nullptr, 0.0, 1.0);
    EXPECT_EQ(result.Code(), KWResult::Done);
    for (int x = 0; x < 4; ++x) {
        double expected = 0.0;
        // The window for x starts at temp[x] and is centred on temp[x + 2]: x = 3 reads 20, 30,
        // 40, 30, 20 around its own 40.
        for (int i = 0; i < 5; ++i)
            expected += columnWeight[i] / total * temp[x + i];
        EXPECT_NEAR(At(image, x, 0), expected, 1e-9) << x;
    }
}

TEST(DirectGaussianKernel, ZeroBorderWithoutExtendedEdgesAndTruncatedIntegers)
{
    SingleChannelImage<unsigned char> image(Rect(5, 5, 8, 8)); // 3 x 3, convolved although thin
    FillConstant(image, static_cast<unsigned char>(200));
    const double sigma = 0.45;
    double weights[5][5];
    double total = 0.0;
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 5; ++i)
            total += weights[j][i] = std::exp(-((i - 2) * (i - 2) + (j - 2) * (j - 2)) / (2 * sigma * sigma));
    KWResult result;
    DummyAbortTester never;
    GaussianBlurIIR(result, image, sigma, &never, false, nullptr, 0.0, 1.0);
    for (int y = 5; y < 8; ++y) {
        for (int x = 5; x < 8; ++x) {
            double sum = 0.0;
            for (int j = 0; j < 5; ++j)
                for (int i = 0; i < 5; ++i) {
                    // Kernel cell (2, 2) falls on the pixel itself. Cells outside the 3 x 3 image
                    // add nothing, yet total still counts them, which darkens the result toward
                    // the border.
                    const int sx = x - 2 + i;
                    const int sy = y - 2 + j;
                    if (sx >= 5 && sx < 8 && sy >= 5 && sy < 8)
                        sum += weights[j][i] / total * 200.0;
                }
            const int expected = static_cast<int>(sum);
            // A sum close to a whole number may truncate to either side of it, so a difference of
            // one is accepted.
            EXPECT_NEAR(At(image, x, y), expected, 1) << x << "," << y;
            // Holds even at the centre, whose window reaches one pixel past the image: the sum is
            // about 199.96, which truncates to 199 where rounding would give 200.
            EXPECT_LT(At(image, x, y), 200);
        }
    }
}

TEST(DirectGaussianKernel, KeepsTransparentPixelsAndEveryAlphaSample)
{
    Image<unsigned short> image(PixelFormat(ColorModelRGB, 3, true), Rect(0, 0, 9, 9));
    FillRandom(image, 31);
    for (int y = 0; y < 9; ++y)
        At(image, 4, y, 3) = 0; // a transparent column
    const Image<unsigned short> before = CopyOf(image);
    KWResult result;
    DummyAbortTester never;
    GaussianBlurIIR(result, image, 0.4, &never, true, nullptr, 0.0, 1.0);
    // Without this flag a blur that did nothing at all would satisfy the equality checks.
    bool someColourChanged = false;
    ForEachSample(image, [&](int x, int y, int c) {
        // Alpha must be unchanged everywhere, and where it is zero the colours must stay too.
        if (c == 3 || x == 4)
            ASSERT_EQ(At(image, x, y, c), At(before, x, y, c)) << x << "," << y << " " << c;
        else
            someColourChanged = someColourChanged || At(image, x, y, c) != At(before, x, y, c);
    });
    EXPECT_TRUE(someColourChanged);
}

TEST(DirectGaussianKernel, CancelledMidwayKeepsTheFinishedColumns)
{
    SingleChannelImage<float> image(Rect(0, 0, 10, 6));
    FillRandom(image, 41);
    const SingleChannelImage<float> before = CopyOf(image);
    SingleChannelImage<float> full = CopyOf(image);
    KWResult result;
    DummyAbortTester never;
    // The uncancelled run supplies the expected values of the finished columns.
    GaussianBlurIIR(result, full, 0.3, &never, true, nullptr, 0.0, 1.0);
    CountingAbortTester tester(4); // columns 0..3 run
    GaussianBlurIIR(result, image, 0.3, &tester, true, nullptr, 0.0, 1.0);
    EXPECT_EQ(result.Code(), KWResult::Cancelled);
    // The finished columns must equal the full run, so their values cannot depend on whether later
    // columns are processed; the others must still hold the input.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(At(image, x, y), x < 4 ? At(full, x, y) : At(before, x, y)) << x << "," << y;
}

} // namespace
} // namespace didora
