// The recursive blur at large sigma: a constant stays constant and an impulse
// keeps its energy for every sigma the effects can ask for (up to the blur's
// own cap), while the results for sigma up to 12 stay exactly those the blur
// has always given (fingerprints recorded from it).

#include "engines/GaussianBlurIIR.h"
#include "engines/RecursiveGaussianLine.h"
#include "engines/tests/BlurTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace didora {
namespace {

using namespace blurtest;
using namespace recursive_gaussian;

/// FNV-1a over the stored samples in row order.
template <class ImageT>
uint64_t Fingerprint(const ImageT& image)
{
    uint64_t h = 1469598103934665603ull;
    ForEachSample(image, [&](int x, int y, int c) {
        const auto v = image.PixelAddress(x, y)[c];
        unsigned char bytes[sizeof(v)];
        std::memcpy(bytes, &v, sizeof(v));
        for (unsigned char b : bytes) {
            h ^= b;
            h *= 1099511628211ull;
        }
    });
    return h;
}

/// A smooth gradient with a sharp-edged block and some texture, so both
/// rounding and the edge handling show in the result.
template <class ImageT>
void FillPattern(ImageT& image)
{
    using T = typename ImageT::SampleType;
    const double top = SampleTraits<T>::kIsInteger ? static_cast<double>(SampleTraits<T>::kMax) : 1.0;
    ForEachSample(image, [&](int x, int y, int c) {
        double v = 0.15 + 0.5 * (x + 2 * y + 7 * c) / 200.0;
        if (x > 10 && x < 25 && y > 5 && y < 30)
            v = 0.95;
        v += 0.04 * std::sin(0.9 * x + 1.7 * y + c);
        v = std::min(1.0, std::max(0.0, v));
        if constexpr (SampleTraits<T>::kIsInteger)
            At(image, x, y, c) = static_cast<T>(v * top + 0.5);
        else
            At(image, x, y, c) = static_cast<T>(v);
    });
}

const double kFingerprintSigmas[] = {0.3, 0.5, 1.0, 2.4999, 2.5, 4.0, 7.3, 12.0};

template <class ImageT>
std::vector<uint64_t> Fingerprints(bool extend)
{
    std::vector<uint64_t> prints;
    for (double sigma : kFingerprintSigmas) {
        ImageT image = KindInfo<ImageT>::Make(KindInfo<ImageT>::Formats().front(), Rect(-3, 2, 44, 37));
        FillPattern(image);
        KWResult result;
        DummyAbortTester never;
        GaussianBlurIIR(result, image, sigma, &never, extend, nullptr, 0.0, 1.0);
        prints.push_back(Fingerprint(image));
    }
    return prints;
}

// Recorded from the blur before its large-sigma precision changed: one row
// per kind and edge mode (replicated, then zero), one column per sigma of
// kFingerprintSigmas. Kinds in the order of ImageKinds.
const uint64_t kRecordedFingerprints[12][8] = {
        {0x21c30be6df99b9f0ull,0x4755e2685bb49006ull,0xf6327f0fb1bfa188ull,0x5a4a786285600a57ull,0xf3a9850ba824bcc3ull,0x4d5c1f10e75161e8ull,0xf157a70a741d0ed7ull,0x9e6919fa43d9d8a8ull},
        {0xc2b90a09d9c8e46cull,0x955e4263aaa5651eull,0x5d2d2ab43d21badbull,0x210a867c0411e99eull,0xe3eeaeb5b2283fefull,0x65f9733c09a64e7aull,0x644987fcf54a41a4ull,0xb4f23e9779e2775dull},
        {0xa352a1630c669c7dull,0x556b4b0865e8431eull,0x8e91fac5b3fcf541ull,0x75feaa1ffb136c83ull,0x22db77e9ad0d9e0dull,0xc49e127773d14730ull,0xe4e9100586d2c98bull,0xa5079ed07aced78dull},
        {0x429597b8bf92256full,0x08df86e8f08a7f83ull,0xa51c1a43ca113071ull,0x009a61819d837873ull,0x21a4f106fcc865ebull,0xc77a6da3367d1375ull,0xe28d7aa996688f3bull,0x736d6ed94f60df8cull},
        {0xa375bfd1ab7d6aa8ull,0xc8bef34395f219f8ull,0xd440ba680784e978ull,0x2d1a1867ab195670ull,0xef11de251c4db91bull,0xe2567735b62f031eull,0xc85fd59fe797b454ull,0xd7ef19f2190f02d3ull},
        {0x1c023c815a0cf48eull,0xfb056787aff986f7ull,0x9157c34620e3512bull,0x529f5641e3dcae41ull,0x65b04d7b7638dee8ull,0x203b51c9d125d876ull,0xe2ac79b0727ded3bull,0xe930e644d2745cf8ull},
        {0xb3d858d636649d99ull,0x3687abcfec4b487bull,0x506301c2cf7d8b8full,0x23eae14f56cefefbull,0xea4fc8a256656a3bull,0x0f90cec7212649e8ull,0x4143b7061ef3bc33ull,0x25e31d148b1c1142ull},
        {0x7f2ecffd66dc2b21ull,0x4707986f491ff37full,0xc50dc3f62b8dc33bull,0xc0901181fb1fffbeull,0x17e81f7616fb1ea0ull,0x852906ad0a1f7cbcull,0x23b9d96e5bb97fafull,0xaabba749b54884d4ull},
        {0x5a9fb7c4f7c0b769ull,0xbffa798735a55fe5ull,0xb0a3d48ecf56a855ull,0x83ff94c0a16a2b60ull,0x86ebe285bb26b2d8ull,0x00e4335cacbe7addull,0x8f784b66c5259adaull,0x26b30426acb705deull},
        {0x8c0a60b8ddd9d4a2ull,0xf2a84025319397c8ull,0x3ebe966e591fc14dull,0x4a38a7947415ce4eull,0xaaf7ff0c40de6d13ull,0xd7e6512939214864ull,0xaacd5516953b0054ull,0xf7ee3ae3937dfeebull},
        {0x1c9d42df9f915f3cull,0x1cc1aa204e96fcccull,0x7a52d26946b84659ull,0x74ec086c139eba2aull,0x06d7b32b36bdcf42ull,0xe99812d136665509ull,0x591da876e25d2823ull,0xf3c17da130aebf19ull},
        {0x6b27003efb2d85aaull,0x98175c5f9c382229ull,0x6daf7b5f887ea661ull,0x7c8cb62afbc3ad66ull,0x9ef586f2358708e2ull,0xda912ddcce3d0a20ull,0x2ccdfbcc72ae6232ull,0xf6572918cdc8842full},
};

template <class ImageT>
struct KindIndex;
template <>
struct KindIndex<Image<unsigned char>> : std::integral_constant<int, 0> {};
template <>
struct KindIndex<Image<unsigned short>> : std::integral_constant<int, 1> {};
template <>
struct KindIndex<SingleChannelImage<unsigned char>> : std::integral_constant<int, 2> {};
template <>
struct KindIndex<SingleChannelImage<unsigned short>> : std::integral_constant<int, 3> {};
template <>
struct KindIndex<SingleChannelImage<float>> : std::integral_constant<int, 4> {};
template <>
struct KindIndex<SingleChannelImage<double>> : std::integral_constant<int, 5> {};

template <class ImageT>
class RecursiveBlurPrecision : public ::testing::Test {};

using ImageKinds = ::testing::Types<Image<unsigned char>, Image<unsigned short>, SingleChannelImage<unsigned char>,
                                    SingleChannelImage<unsigned short>, SingleChannelImage<float>,
                                    SingleChannelImage<double>>;
TYPED_TEST_SUITE(RecursiveBlurPrecision, ImageKinds);

TYPED_TEST(RecursiveBlurPrecision, UpToSigmaTwelveGivesTheRecordedResults)
{
    for (int edges = 0; edges < 2; ++edges) {
        const std::vector<uint64_t> prints = Fingerprints<TypeParam>(edges == 0);
        const uint64_t* recorded = kRecordedFingerprints[KindIndex<TypeParam>::value * 2 + edges];
        for (size_t i = 0; i < prints.size(); ++i)
            EXPECT_EQ(prints[i], recorded[i])
                << KindInfo<TypeParam>::Name() << " sigma " << kFingerprintSigmas[i] << " extend " << (edges == 0);
    }
}

// The largest sigma an effect can ask for grows with the image: an adaptive
// hair length of 100 % gives Animal Fur a mask blur of 0.06 x the diagonal,
// about 60000 on the longest image the program reads; the blur caps sigma at
// 100000, so the sweep runs up to that cap.
const double kSweep[] = {12.5,   13.0,   20.0,   30.0,    50.0,    80.0,    100.0,   150.0,  240.0,
                         480.5,  1000.0, 2500.0, 6000.0,  15000.0, 40000.0, 60000.0, 100000.0};

TYPED_TEST(RecursiveBlurPrecision, ConstantStaysWithinOneLevelUpToTheLargestSigma)
{
    using T = typename KindInfo<TypeParam>::Sample;
    // A full-scale and a mid-range level (the 16-bit one is Backlight's light).
    const double levels[] = {SampleTraits<T>::kIsInteger ? static_cast<double>(SampleTraits<T>::kMax) : 1.0,
                             SampleTraits<T>::kIsInteger ? (sizeof(T) == 1 ? 119.0 : 15258.0) : 0.4656};
    const double oneLevel = SampleTraits<T>::kIsInteger ? 1.0 : 1.0 / 32768.0;
    for (double level : levels) {
        for (double sigma : kSweep) {
            TypeParam image = KindInfo<TypeParam>::Make(KindInfo<TypeParam>::Formats().front(), Rect(0, 0, 7, 5));
            FillConstant(image, static_cast<T>(level));
            KWResult result;
            DummyAbortTester never;
            GaussianBlurIIR(result, image, sigma, &never, true, nullptr, 0.0, 1.0);
            double worst = 0.0;
            ForEachSample(image, [&](int x, int y, int c) {
                worst = std::max(worst, std::fabs(static_cast<double>(At(image, x, y, c)) - level));
            });
            EXPECT_LE(worst, oneLevel) << KindInfo<TypeParam>::Name() << " level " << level << " sigma " << sigma;
        }
    }
}

/// Sum of a line's samples after filtering a unit impulse in its middle, with
/// zeros beyond the line; the line reaches 8 sigma to each side.
template <Recursion R>
double ImpulseEnergy(double sigma, const Coefficients<double>& c)
{
    const int half = static_cast<int>(std::ceil(8.0 * sigma));
    std::vector<double> line(static_cast<size_t>(2 * half + 1), 0.0);
    line[static_cast<size_t>(half)] = 1.0;
    FilterOneLine<R>(line.data(), static_cast<int>(line.size()), c, PaddingFor(sigma, false), false);
    double sum = 0.0;
    for (double v : line)
        sum += v;
    return sum;
}

TEST(RecursiveBlurPrecision, ImpulseKeepsItsEnergyUpToTheLargestSigma)
{
    for (double sigma : kSweep) {
        // The form the single-channel kinds use above sigma 12, and the one the
        // multi-channel kinds use at every sigma.
        EXPECT_NEAR(ImpulseEnergy<Recursion::Differences>(sigma, DifferenceCoefficients(sigma)), 1.0, 0.005)
            << "sigma " << sigma;
        EXPECT_NEAR(ImpulseEnergy<Recursion::DivideByB0>(sigma, DoubleCoefficients(sigma)), 1.0, 0.005)
            << "sigma " << sigma;
    }
}

TEST(RecursiveBlurPrecision, DifferenceFormIsTheDoubleFilterRearranged)
{
    // Same filter as the multi-channel kinds' double recursion: at moderate
    // sigma, where the plain double form is still accurate, the two agree to
    // rounding on a random line.
    for (double sigma : {12.5, 20.0, 75.0}) {
        std::vector<double> a(300);
        uint32_t s = 7;
        for (double& v : a) {
            s = s * 1664525u + 1013904223u;
            v = (s >> 8) / 16777216.0;
        }
        std::vector<double> b = a;
        for (bool extend : {true, false}) {
            FilterOneLine<Recursion::Differences>(a.data(), 300, DifferenceCoefficients(sigma),
                                                  PaddingFor(sigma, extend), extend);
            FilterOneLine<Recursion::DivideByB0>(b.data(), 300, DoubleCoefficients(sigma), PaddingFor(sigma, extend),
                                                 extend);
            for (size_t i = 0; i < a.size(); ++i)
                ASSERT_NEAR(a[i], b[i], 1e-9) << "sigma " << sigma << " at " << i;
        }
    }
}

TEST(RecursiveBlurPrecision, SingleChannelKindsFilterLinesInTheDifferenceFormAboveTwelve)
{
    // A 16-bit single-channel image at sigma 30: every row, then every column,
    // through the difference form in double, rounded after each pass.
    const double sigma = 30.0;
    SingleChannelImage<unsigned short> image(Rect(2, -1, 41, 23));
    FillRandom(image, 5);
    SingleChannelImage<unsigned short> expected = CopyOf(image);
    const Rect r = image.Bounds();
    const Coefficients<double> c = DifferenceCoefficients(sigma);
    const int pad = PaddingFor(sigma, false);
    for (int pass = 0; pass < 2; ++pass) {
        const int lines = pass == 0 ? r.Height() : r.Width();
        const int length = pass == 0 ? r.Width() : r.Height();
        for (int l = 0; l < lines; ++l) {
            std::vector<double> line(static_cast<size_t>(length));
            for (int i = 0; i < length; ++i)
                line[i] = pass == 0 ? At(expected, r.left + i, r.top + l) : At(expected, r.left + l, r.top + i);
            FilterOneLine<Recursion::Differences>(line.data(), length, c, pad, false);
            for (int i = 0; i < length; ++i)
                (pass == 0 ? At(expected, r.left + i, r.top + l) : At(expected, r.left + l, r.top + i)) =
                    StoreSample<unsigned short>(line[i]);
        }
    }
    KWResult result;
    DummyAbortTester never;
    GaussianBlurIIR(result, image, sigma, &never, false, nullptr, 0.0, 1.0);
    EXPECT_EQ(FirstDifference(image, expected), "");
}

} // namespace
} // namespace didora
