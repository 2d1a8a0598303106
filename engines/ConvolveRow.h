#pragma once
// One row of doubles convolved with a symmetric kernel, samples beyond the
// row's ends counting as 0.
//
// The kernel holds `taps` weights: K[0] for the centre sample and K[m] for
// each of the two samples at distance m, so it covers 2 taps - 1 samples:
//
//   out[x] = K[0] in[x] + sum over m = 1 .. taps - 1 of
//            K[m] (in[x + m] when x + m < count, + in[x - m] when x - m >= 0)
//
// Each weight multiplies the sum of the two samples it serves, so a kernel of
// n taps costs n multiplications per output sample (half those of a plain
// symmetric convolution); the inner part of the row, where no tap leaves it,
// runs two output samples at a time in vector registers. The result equals
// the formula above up to floating-point rounding (the pair is added before
// it is weighted), the same bits for every row length and on every thread:
// each output sample adds its terms in the order m = 0, 1, 2, ...
//
// Any row length from 1 up is filtered without reading or writing outside the
// two rows; a row shorter than the kernel simply sees fewer taps.
//
// Pure function, safe on any thread; the two rows must not overlap.

namespace didora {

/// Fills out[0 .. count - 1] from in[0 .. count - 1] (see above). Returns 0;
/// with taps < 1 or a null pointer the output (when there is one) is zeroed
/// and the result is -1. count <= 0 does nothing.
int ConvolveRow(int count, int taps, const double* kernel, const double* in, double* out);

} // namespace didora
