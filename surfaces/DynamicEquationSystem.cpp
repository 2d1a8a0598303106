/*
 * Solves a square linear system in place. The constructor makes zero equations, the caller fills
 * in coefficients and constants, and Solve replaces the constants with the solution. Since the
 * coefficients are consumed, another solve needs them filled in again.
 */
#include "surfaces/DynamicEquationSystem.h"

#include <cmath>
#include <utility>

namespace didora {

DynamicEquationSystem::DynamicEquationSystem(int32_t n) : dimension(n > 0 ? n : 0)
{
    equations.reserve(static_cast<size_t>(dimension));
    for (int32_t i = 0; i < dimension; ++i)
        equations.push_back(boost::shared_ptr<DynamicEquation<float>>(new DynamicEquation<float>(dimension)));
}

bool DynamicEquationSystem::Solve()
{
    const int32_t n = dimension;
    for (int32_t i = 0; i < n; ++i) {
        int32_t pivotRow = i;
        float largest = std::fabs(equations[i]->coefficients[i]);
        for (int32_t r = i + 1; r < n; ++r) {
            const float m = std::fabs(equations[r]->coefficients[i]);
            if (m > largest) {
                largest = m;
                pivotRow = r;
            }
        }
        // NaN compares false everywhere, so a NaN column also stops here.
        if (!(largest >= 1e-10f))
            return false;
        // Only the pointers change places, so an equation pointer held from before may afterwards
        // stand at another index.
        if (pivotRow != i)
            std::swap(equations[i], equations[pivotRow]);

        DynamicEquation<float>& row = *equations[i];
        const float reciprocal = 1.0f / row.coefficients[i];
        // Columns left of i are already 0 in this row, so scaling starts right of the pivot.
        for (int32_t c = i + 1; c < n; ++c)
            row.coefficients[c] *= reciprocal;
        row.constant *= reciprocal;
        row.coefficients[i] = 1.0f;

        for (int32_t r = i + 1; r < n; ++r) {
            DynamicEquation<float>& below = *equations[r];
            const float factor = below.coefficients[i];
            if (factor == 0.0f)
                continue;
            for (int32_t c = i + 1; c < n; ++c)
                below.coefficients[c] -= row.coefficients[c] * factor;
            below.constant -= row.constant * factor;
            below.coefficients[i] = 0.0f;
        }
    }

    // Going from the last column down, each constant is final when it is read. For x + 2y = 8 and
    // y = 3, the first constant becomes 8 - 3 x 2 = 2.
    for (int32_t c = n - 1; c >= 1; --c) {
        const float value = equations[c]->constant;
        for (int32_t r = 0; r < c; ++r) {
            DynamicEquation<float>& above = *equations[r];
            above.constant -= value * above.coefficients[c];
            above.coefficients[c] = 0.0f;
        }
    }
    return true;
}

} // namespace didora
