#pragma once
// A square system of linear equations of runtime size, solved in single
// precision by Gaussian elimination with partial pivoting. The bevel profile
// fit builds one per run of control points.

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <vector>

namespace didora {

template <typename T>
class DynamicEquation;

/// One equation: coefficients . variables = constant.
template <>
class DynamicEquation<float> {
public:
    /// `n` coefficients, all 0, and the constant 0.
    explicit DynamicEquation(int32_t n) : coefficients(static_cast<size_t>(n > 0 ? n : 0), 0.0f), count(n > 0 ? n : 0) {}

    std::vector<float> coefficients;
    float constant = 0.0f;
    int32_t count = 0;
};

class DynamicEquationSystem {
public:
    /// `n` zero equations of `n` variables each.
    explicit DynamicEquationSystem(int32_t n);

    /// Solves in place, in float arithmetic: for each column the row with the
    /// largest magnitude at or below the diagonal (the first on ties) becomes
    /// the pivot; below 1e-10 the solver stops and returns false, leaving the
    /// system partly reduced. Rows are normalised and eliminated below the
    /// pivot, then back-substituted. On true the solution stands in the
    /// constants, row by row.
    bool Solve();

    int32_t dimension = 0;
    std::vector<boost::shared_ptr<DynamicEquation<float>>> equations;
};

} // namespace didora
