#pragma once
// A strand vertex's highlight share trunc(clamp(ab x^e, 0, 1) max): from
// bounds of the power over a cell of facings, else from a single-precision
// power, wherever they leave no doubt about the result, and from the
// double-precision power elsewhere.

#include "image/core/Numeric.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace didora::animalfur {

class HighlightShare {
public:
    /// Shares from the double power alone.
    HighlightShare() = default;

    /// Exponent `exponent`, the cells and the float power for facings x >=
    /// `lowest` (> 0); shares of at most `most` (ab) decide whether they
    /// serve at all.
    HighlightShare(double exponent, double lowest, double most, int32_t max)
        : m_exponent(exponent), m_max(max), m_lowest(lowest)
    {
        // For lowest <= x <= 1 + 2^-20, x and e rounded to float (both
        // normal) move ln x^e by at most 1.01 e 2^-24 (x) and |e ln x| 2^-24
        // (e), the float power (within 0.82 of its last place, normal from
        // 2^-100 on) by 2^-23 more and the double power by 2^-52 (less than
        // one of its last place): the two lie within eta of each other in
        // ln, so the double power within a relative 2 eta of the float one
        // (eta < 2^-10). Twice that makes room for the roundings of the
        // bounds.
        if (!(exponent >= 1.0 && exponent <= 1e4 && lowest >= 0x1p-100 && lowest <= 1.0 && most > 0.0 && max > 0))
            return;
        const double reach = exponent * -std::log(lowest) * 1.01 + 1.0; // at least |e ln x|
        const double eta = (exponent * 1.01 + reach) * 0x1p-24 + 0x1p-23 + 0x1p-50;
        m_error = 4.0 * eta;
        // Where the bounds straddle a step often, the double power alone is
        // cheaper.
        m_single = eta < 0x1p-10 && m_error * most * max < 0.01;
        m_floatExponent = static_cast<float>(exponent);
        // The cells: where steps of the share are rare enough for most of
        // them to hold one share.
        if (most * max < kCells / 16 && lowest < 1.0) {
            m_cells = true;
            m_cellWidth = (1.0 + 0x1p-20 - lowest) / kCells;
            m_cellsPerUnit = kCells / (1.0 + 0x1p-20 - lowest);
            m_cellLow.assign(kCells, NAN);
            m_cellHigh.assign(kCells, NAN);
        }
    }

    /// trunc(clamp(ab pow(x, e), 0, 1) max) with ab = a bf as the caller
    /// forms it.
    int64_t operator()(double x, double ab)
    {
        if (m_cells && x >= m_lowest && std::isfinite(ab)) {
            const double at = (x - m_lowest) * m_cellsPerUnit;
            if (at < kCells) {
                const int32_t j = static_cast<int32_t>(at);
                if (m_cellLow[j] >= 0.0 && x >= m_lowest + m_cellWidth * j && x <= m_lowest + m_cellWidth * (j + 1)) {
                    const int64_t low = Of(m_cellLow[j], ab);
                    if (low == Of(m_cellHigh[j], ab))
                        return low;
                }
            }
        }
        if (!m_cells && !m_single)
            return Of(std::pow(x, m_exponent), ab);
        return Uncelled(x, ab);
    }

    /// Whether shares start from the float power.
    bool Single() const { return m_single; }

private:
    static constexpr int32_t kCells = 4096;

    /// Cell j holds the facings from m_lowest + j w to m_lowest + (j + 1) w
    /// (w = m_cellWidth, both ends included): x^e grows with x, so the
    /// double power of an x in it lies between the double powers of its
    /// ends (both normal), widened by a relative 2^-48 for their errors
    /// (below one of their last places) at x and at the ends and for the
    /// roundings of the bounds. The share only grows or only shrinks with
    /// the power: where the shares of both bounds are equal, it is that of
    /// every x in the cell. A cell's bounds are made when a facing first
    /// falls in it (-1: none).
    void MakeCell(int32_t j, double from, double to)
    {
        const double low = std::pow(from, m_exponent);
        const double high = std::pow(to, m_exponent);
        const bool usable = low >= 0x1p-1000 && high <= 2.0;
        m_cellLow[j] = usable ? low * (1.0 - 0x1p-48) : -1.0;
        m_cellHigh[j] = usable ? high * (1.0 + 0x1p-48) : -1.0;
    }

    /// The share where no cell holds it: the cell made if it was not yet,
    /// else the float power, else the double power.
    __attribute__((noinline)) int64_t Uncelled(double x, double ab)
    {
        if (m_cells && x >= m_lowest && std::isfinite(ab)) {
            const double at = (x - m_lowest) * m_cellsPerUnit;
            if (at < kCells) {
                const int32_t j = static_cast<int32_t>(at);
                const double from = m_lowest + m_cellWidth * j;
                const double to = m_lowest + m_cellWidth * (j + 1);
                if (std::isnan(m_cellLow[j]) && x >= from && x <= to) {
                    MakeCell(j, from, to);
                    return (*this)(x, ab);
                }
            }
        }
        if (m_single && x >= m_lowest && x <= 1.0 + 0x1p-20 && std::isfinite(ab)) {
            // The share only grows (ab >= 0) or only shrinks with the power:
            // where it is the same at both bounds, it is that between them.
            const double p = static_cast<double>(std::pow(static_cast<float>(x), m_floatExponent));
            if (p >= 0x1p-100 && p <= 2.0) {
                const int64_t low = Of(p * (1.0 - m_error), ab);
                if (low == Of(p * (1.0 + m_error), ab))
                    return low;
            }
        }
        return Of(std::pow(x, m_exponent), ab);
    }

    int64_t Of(double power, double ab) const
    {
        return static_cast<int64_t>(ClampDouble(ab * power, 0.0, 1.0) * m_max);
    }

    double m_exponent = 1.0;
    int32_t m_max = 1;
    double m_lowest = 1.0;
    double m_error = 0.0;
    float m_floatExponent = 1.0f;
    bool m_single = false;
    bool m_cells = false;
    double m_cellWidth = 0.0;
    double m_cellsPerUnit = 0.0;
    std::vector<double> m_cellLow; ///< the cells' bounds of the double power
    std::vector<double> m_cellHigh;
};

} // namespace didora::animalfur
