#pragma once
// Separable Gaussian blur with its own standard deviation along x and y, at a
// cost that barely grows with sigma.
//
// Along each axis the image is decimated by a power of two n with a Gaussian
// anti-aliasing kernel (sigma_d), blurred at the low rate with a short
// Gaussian (sigma_r) and interpolated back with a polyphase Gaussian table
// (sigma_i, in low-rate samples); sigma_d^2 + n^2 sigma_r^2 + n^2 sigma_i^2 =
// sigma^2. With n = 1 the axis is a plain convolution with sigma.
//
// Samples: the passes work on float. Sources of 16-bit or double samples are
// read as floats of the same value (no rescaling); results are stored in the
// destination's type (16-bit: value + 0.5 clamped to 0..32768 and truncated;
// double: the value). Intermediate images are SingleChannelImage<float>,
// outside value 0.
//
// Edge mode 1 repeats the first and last sample of a line beyond its ends;
// any other value reads zeros there.
//
// What changes: with nx >= 2 exactly the target rectangle; with nx = 1 and
// ny >= 2 the target's rows across the whole image width; with both factors 1
// the whole image (the blur then runs in place and the target is not used).
// The image must contain the target grown by MultirateGaussianRadius.
//
// Cancellation: AbortTester::ThrowIfAborted between passes (start and end of
// the decimation and between its passes, after each low-rate pass, start and
// end of the interpolation and between its passes) and within each pass
// before every few lines (or every block of columns); the image may then be
// partly written. Progress: once per line, split over the passes by their
// work; a null sink reports nothing. Out of memory: std::bad_alloc.
//
// Thread-safety: a blur object belongs to one task; nothing is shared between
// objects. Sigma above 100000 is treated as 100000, NaN as 0.

#include "effects/framework/core/AbortTester.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/Rect.h"
#include "image/core/SingleChannelImage.h"

#include <boost/shared_ptr.hpp>

#include <vector>

namespace didora {

/// One 1-D Gaussian kernel: `taps` (odd, 2 * stop + 1) centred weights summing
/// to 1; `factor` is the decimation factor of a decimating kernel, 1 for a
/// low-rate kernel.
struct MultirateKernel {
    float sigma = 0.0f;
    int factor = 0;
    int taps = 0;
    std::vector<float> weights;
};

/// The interpolation of one axis: row p of `table` (columns 0..2f - 1, rows
/// 0..phases - 1) is the kernel of output phase p; f = table width / 2. An
/// empty table (width 0) belongs to an axis that is not decimated.
struct PolyphaseTable {
    float sigma = 0.0f;
    int phases = 0;
    boost::shared_ptr<SingleChannelImage<float>> table;

    /// f, the half-width (0 without a table).
    int HalfWidth() const { return table ? table->Width() / 2 : 0; }
};

class MultirateGaussianBlur {
public:
    using FloatImagePtr = boost::shared_ptr<SingleChannelImage<float>>;

    /// Every field zero, no weights, no tables.
    MultirateGaussianBlur();
    /// Releases both tables and the four weight arrays.
    ~MultirateGaussianBlur();

    MultirateGaussianBlur(const MultirateGaussianBlur&) = delete;
    MultirateGaussianBlur& operator=(const MultirateGaussianBlur&) = delete;

    /// Stores edgeMode and target, then builds the kernels and tables of both
    /// axes. May be called again; it replaces them.
    void Init(float sigmaX, float sigmaY, const Rect& target, int edgeMode);

    /// Rebuilds the decimating kernel (sigma_d, factor n), the low-rate kernel
    /// (sigma_r) and the polyphase table (sigma_i, n phases) of one axis.
    static void BuildAxis(float sigma, MultirateKernel& decimating, MultirateKernel& lowRate, PolyphaseTable& table);

    /// Blurs `image` in place (see the file comment); progress runs from
    /// `from` to `to`. S = float, double or unsigned short.
    template <typename S>
    void Apply(SingleChannelImage<S>& image, AbortTester& abortTester, ProgressUpdateSink* sink, double from,
               double to) const;
    template <typename S>
    void Apply(SingleChannelImage<S>& image, AbortTester& abortTester, ProgressUpdateSink& sink, double from,
               double to) const
    {
        Apply(image, abortTester, &sink, from, to);
    }

    /// The low-rate image of `source` around the target: decimated along x,
    /// then y (only the decimated axes). With both factors 1 it is a view of a
    /// float source, a float copy of another.
    template <typename S>
    FloatImagePtr Downsample(const SingleChannelImage<S>& source, AbortTester& abortTester,
                             ProgressUpdateSink* sink) const;

    /// Decimates the rows of `rect` along x with `kernel`: the result covers the
    /// low-rate columns [floor(left / n), ceil((right - 1) / n) + 1) and the
    /// rows of `rect`; source columns outside `rect` are read when the kernel
    /// reaches them, its rows outside `rect` are not.
    template <typename S>
    static FloatImagePtr DownsampleRows(const SingleChannelImage<S>& source, const Rect& rect,
                                        const MultirateKernel& kernel, int edgeMode, ProgressUpdateSink* sink,
                                        int threads = 1, AbortTester* abortTester = nullptr);

    /// Decimates every column of the source along y with `kernel`: the result
    /// covers all source columns and the low-rate rows computed from `rect`'s
    /// top and bottom as DownsampleRows computes its columns.
    template <typename S>
    static FloatImagePtr DownsampleColumns(const SingleChannelImage<S>& source, const Rect& rect,
                                           const MultirateKernel& kernel, int edgeMode, ProgressUpdateSink* sink,
                                           int threads = 1, AbortTester* abortTester = nullptr);

    /// Interpolates the low-rate image back into the target rectangle of
    /// `destination` (along y, then along x).
    template <typename S>
    void Upsample(const SingleChannelImage<float>& low, SingleChannelImage<S>& destination, AbortTester& abortTester,
                  ProgressUpdateSink* sink) const;

    /// Interpolates every column of `low` along y with `table` and writes rows
    /// rect.top..rect.bottom - 1 of the same column of `destination` (columns
    /// and rows outside the destination are skipped).
    template <typename S>
    static void UpsampleColumns(const SingleChannelImage<float>& low, SingleChannelImage<S>& destination,
                                const Rect& rect, const PolyphaseTable& table, int edgeMode, ProgressUpdateSink* sink,
                                int threads = 1, AbortTester* abortTester = nullptr);

    MultirateKernel decimateX;
    MultirateKernel decimateY;
    MultirateKernel lowRateX;
    MultirateKernel lowRateY;
    PolyphaseTable interpolateX;
    PolyphaseTable interpolateY;
    int edgeMode = 0;
    Rect target;
    /// Threads the passes split their lines between (ParallelFor); the result
    /// is the same for any number. Progress then comes from the calling
    /// thread's lines only. Not changed by Init.
    int threads = 1;
};

/// How far beyond a rectangle a blur of this sigma reads source samples; 0
/// below 0.01. Callers grow their input rectangles by it.
int MultirateGaussianRadius(float sigma);
/// MultirateGaussianRadius of the sigma narrowed to float.
int MultirateGaussianRadiusForDouble(double sigma);

/// Builds a blur on the stack, initialises it with (sigmaX, sigmaY, target,
/// edgeMode) and applies it; does nothing (and reports nothing) when both
/// sigmas are below 0.01.
void MultirateGaussianBlurImage(SingleChannelImage<float>& image, const Rect& target, float sigmaX, float sigmaY,
                                int edgeMode, AbortTester& abortTester, ProgressUpdateSink* sink, double from,
                                double to);

} // namespace didora
