/*
 * Derives the coefficients of the third-order Gaussian recursion from sigma, and picks the padding
 * and vector width it runs with. Sigma first becomes q, and the b values are polynomials in q; the
 * difference form starts from the double set and replaces what it needs. FilterOneLine passes such
 * a set to the same FilterLineGroupBody that line groups use, with one lane. The width limit is
 * the only state that callers can change.
 */
#include "engines/RecursiveGaussianLine.h"

#include "image/core/LargeBlock.h"

#include <atomic>
#include <vector>

namespace didora {
namespace recursive_gaussian {

double ComputeQ(double sigma)
{
    if (sigma >= 2.5)
        return 0.98711 * sigma - 0.9633;
    // Below sigma 2.5 the root's argument stays above 0.32. At sigma 0.5 it is 0.865545, which
    // gives q of about 0.115.
    return 3.97156 - 4.14554 * std::sqrt(1.0 - 0.26891 * sigma);
}

namespace {

/// b0..b3, B and 1 / b0 from q in working precision W, with the six constants
/// taken at precision K first.
template <typename W, typename K>
Coefficients<W> FromQ(W q)
{
    const W k0 = static_cast<W>(static_cast<K>(1.57825));
    const W k1 = static_cast<W>(static_cast<K>(2.44413));
    const W k2 = static_cast<W>(static_cast<K>(1.4281));
    const W k3 = static_cast<W>(static_cast<K>(0.422205));
    const W k4 = static_cast<W>(static_cast<K>(2.85619));
    const W k5 = static_cast<W>(static_cast<K>(1.26661));
    const W q2 = q * q;
    const W q3 = q2 * q;
    Coefficients<W> c;
    c.b0 = k0 + k1 * q + k2 * q2 + k3 * q3;
    c.b1 = k1 * q + k4 * q2 + k5 * q3;
    c.b2 = -k2 * q2 - k5 * q3;
    c.b3 = k3 * q3;
    // B and (b1 + b2 + b3) / b0 add up to 1, so a constant line keeps its level apart from
    // rounding.
    c.B = W(1) - (c.b1 + c.b2 + c.b3) / c.b0;
    c.inverseB0 = W(1) / c.b0;
    return c;
}

} // namespace

Coefficients<double> DoubleCoefficients(double sigma)
{
    return FromQ<double, double>(ComputeQ(sigma));
}

Coefficients<float> FloatCoefficients(double sigma)
{
    return FromQ<float, float>(static_cast<float>(ComputeQ(sigma)));
}

Coefficients<double> SingleConstantDoubleCoefficients(double sigma)
{
    return FromQ<double, float>(ComputeQ(sigma));
}

Coefficients<double> DifferenceCoefficients(double sigma)
{
    Coefficients<double> c = DoubleCoefficients(sigma);
    const double q = ComputeQ(sigma);
    const double q2 = q * q;
    const double q3 = q2 * q;
    // b0 - b1 - b2 - b3, b0 + b2 + 2 b3 and b0 - b3 with the terms that cancel
    // taken out, so that nothing of size q^3 is subtracted at run time.
    const double squareResidue = (1.4281 + 1.4281) - 2.85619;
    // The published constants do not cancel fully: the residues are about 0.00001 and 0.000005,
    // and they grow with q^2 and q^3, so they stay in.
    const double cubeResidue = (0.422205 + 0.422205 + 0.422205) - 1.26661;
    c.B = (1.57825 + squareResidue * q2) / c.b0;
    c.c1 = -(1.57825 + 2.44413 * q + cubeResidue * q3) / c.b0;
    c.c2 = -(1.57825 + 2.44413 * q + 1.4281 * q2) / c.b0;
    return c;
}

namespace {

VectorWidth DetectWidth()
{
    __builtin_cpu_init();
    // Widest first: a processor that also reports avx2 would otherwise stop at the narrower width.
    if (__builtin_cpu_supports("avx512f"))
        return VectorWidth::Avx512;
    if (__builtin_cpu_supports("avx2"))
        return VectorWidth::Avx2;
    return VectorWidth::Baseline;
}

std::atomic<int> g_widest{static_cast<int>(VectorWidth::Avx512)};

} // namespace

VectorWidth ChosenVectorWidth()
{
    // Detected once, on the first call, while the limit is read on every call. The minimum relies
    // on VectorWidth being ordered from narrow to wide, so a limit can't select more than the
    // processor has.
    static const VectorWidth available = DetectWidth();
    return static_cast<VectorWidth>(std::min(static_cast<int>(available), g_widest.load(std::memory_order_relaxed)));
}

void LimitVectorWidth(VectorWidth widest)
{
    g_widest.store(static_cast<int>(widest));
}

int PaddingFor(double sigma, bool extendEdges)
{
    // At least 3, because the anticausal pass takes its three starting values from the end of the
    // padding and so still filters sample n - 1. Sigma 1 gives 10 or 3, sigma 2 gives 12 or 6.
    return extendEdges ? std::max(10, static_cast<int>(std::floor(6.0 * sigma + 0.5)))
                       : std::max(3, static_cast<int>(std::floor(3.0 * sigma + 0.5)));
}

template <Recursion R>
void FilterOneLine(double* samples, int n, const Coefficients<double>& c, int pad, bool extendEdges)
{
    if (n <= 0)
        return;
    using K = LineKernel<double, double, 1, R>;
    // The causal pass also writes its outputs for the back padding here, hence n + pad vectors.
    const LargeArray<typename K::Vector> buffer =
        MakeLargeArray<typename K::Vector>(static_cast<size_t>(n) + static_cast<size_t>(pad));
    const LineSet<double> line{samples, 0, 1, 1, n};
    FilterLineGroupBody<K>(line, 0, 1, pad, extendEdges, c, buffer.get());
}

template void FilterOneLine<Recursion::DivideByB0>(double*, int, const Coefficients<double>&, int, bool);
template void FilterOneLine<Recursion::TimesInverseB0>(double*, int, const Coefficients<double>&, int, bool);
template void FilterOneLine<Recursion::Differences>(double*, int, const Coefficients<double>&, int, bool);

} // namespace recursive_gaussian
} // namespace didora
