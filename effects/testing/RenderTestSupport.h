#pragma once
// Rendering any effect in tests through the real tile drivers, on images held
// in memory, with a chosen number of cells per stage (and pool threads) and a
// chosen chunk edge, at 8 bits (0..255) or 16 bits (0..32768) per sample; and
// comparing two results down to the worst sample.
//
// Every effect's invariance test is one call:
//
//   const RenderInvarianceReport r = CheckRenderInvariance(filter, parameters);
//   EXPECT_TRUE(r.Identical()) << r.Describe();
//
// which renders a test picture at both depths single-threaded in one chunk,
// with many cells in one chunk, single-threaded in small chunks, and with
// many cells in small chunks, and compares each result with the first.
//
// The job has no host adapter. Effects that reach the host while rendering
// (colour conversion through the process-wide hook, host preferences) need
// the test to set up a GeneralFilter over a FakeHostAdapter first.
//
// Threads: call on the main thread of a test; renders run the drivers'
// nested event loops (EnsureRenderTestApplication makes the application
// object they need). The global thread pool's size is changed for the
// duration of a render and restored afterwards.

#include "effects/framework/core/SourceArrival.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/ColorConversion.h"
#include "image/core/KWImageBuffer.h"
#include "image/core/KWResult.h"
#include "image/core/PixelFormat.h"
#include "image/core/Rect.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace didora {

class Filter;
class ProgressAbortDelegate;

/// The standalone host's colour conversion for equal models: the four
/// components copied.
inline void CopyingColorConversion(int32_t, const int16_t* source, int32_t, int16_t* target)
{
    for (int i = 0; i < 4; ++i)
        target[i] = source[i];
}

/// Installs CopyingColorConversion as the process-wide hook unless a
/// conversion is installed already.
inline void InstallCopyingColorConversion()
{
    if (!ColorConversionHook.load())
        ColorConversionHook.store(&CopyingColorConversion);
}

/// Makes a QCoreApplication when none exists; it lives until the process ends.
void EnsureRenderTestApplication();

/// A picture over (0, 0, width, height) with `format`'s samples per pixel at
/// 1 or 2 bytes per sample: smooth ramps with pseudo-random detail in every
/// channel, alpha included, spanning 0..255 or 0..32768 (both ends occur).
/// The same seed gives the same picture at both depths up to the scale.
boost::shared_ptr<KWImageBuffer> MakeTestImage(int32_t width, int32_t height, int32_t bytesPerSample,
                                               const PixelFormat& format, uint32_t seed = 1);

/// A one-channel selection mask over `bounds`: an ellipse filling the rect,
/// fully selected inside, falling linearly to 0 over `feather` pixels.
boost::shared_ptr<KWImageBuffer> MakeEllipseMask(const Rect& bounds, int32_t bytesPerSample, double feather = 8.0);

struct RenderTestOptions {
    /// Cells each stage is asked to make (and threads of the global pool).
    /// 1 renders the job single-threaded.
    int threads = 1;
    /// 0: the pipeline's own chunks; otherwise square tiles of this edge.
    int chunkEdge = 0;
    /// The selection; empty: the whole image.
    Rect selection;
    /// Full-resolution selection mask over `selection` (one channel, the
    /// image's depth); null: no mask.
    boost::shared_ptr<KWImageBuffer> mask;
    /// Mask at render scale over the scaled selection; null: `mask` itself
    /// (only meaningful at scale 1).
    boost::shared_ptr<KWImageBuffer> scaledMask;
    /// Render scale: the output is the image's size times the scale.
    double scale = 1.0;
    int32_t purpose = 0;
    bool applyFlag = false;
    bool layerTransparencyIsMask = false;
    /// As a file render: pixels outside the render area get the source
    /// (RenderJob::keepSourceOutside); false: they keep the fill value.
    bool keepSourceOutside = false;
    /// Progress and cancellation; not owned.
    ProgressAbortDelegate* delegate = nullptr;
    /// Set while the source's pixels are still being written
    /// (RenderJob::sourceArrival).
    std::shared_ptr<const SourceArrival> sourceArrival;
};

struct RenderTestResult {
    KWResult result;
    /// The destination; chunks that were not written keep the fill value
    /// (every byte 0), or the source with keepSourceOutside.
    boost::shared_ptr<KWImageBuffer> output;
};

/// Renders `source` (bytesPerSample 1 or 2 chooses the pipeline) with the
/// filter and setting through RunStagesUint8 / RunStagesUint16 and a stored
/// source and destination, as the final render does.
RenderTestResult RenderForTest(const boost::shared_ptr<Filter>& filter, const boost::shared_ptr<KWImageBuffer>& source,
                               const PixelFormat& format, const ParameterMap& parameters,
                               const RenderTestOptions& options = RenderTestOptions());

/// The worst difference between two images, sample by sample.
struct ImageComparison {
    /// Same bounds, sample size and channel count; otherwise nothing else is set.
    bool comparable = false;
    /// Largest absolute difference of one sample (0 for identical images).
    int64_t maxDifference = 0;
    /// Where the largest difference is (first in row order).
    int32_t x = 0;
    int32_t y = 0;
    int32_t channel = 0;
    int64_t valueA = 0;
    int64_t valueB = 0;
    /// Number of samples that differ at all.
    int64_t differingSamples = 0;

    bool Identical() const { return comparable && maxDifference == 0; }
    bool Within(int64_t tolerance) const { return comparable && maxDifference <= tolerance; }
    std::string Describe() const;
};

/// Compares the samples of two buffers of 1- or 2-byte samples (row padding
/// ignored).
ImageComparison CompareImages(const KWImageBuffer& a, const KWImageBuffer& b);

struct RenderInvarianceOptions {
    int32_t width = 150;
    int32_t height = 110;
    PixelFormat format = PixelFormat(ColorModelRGB, 3, true);
    uint32_t seed = 1;
    /// Cells for the many-threads renders; 0: max(4, ideal thread count).
    int threads = 0;
    /// Edge of the small chunks.
    int smallChunkEdge = 48;
    /// Selection and mask as in RenderTestOptions; with `withMask` an
    /// ellipse mask over the selection (or the image) is made per depth.
    Rect selection;
    bool withMask = false;
};

struct RenderInvarianceReport {
    /// Per depth (0: 8 bits, 1: 16 bits): the result of each of the four
    /// renders and the comparison of renders 2 to 4 with render 1.
    KWResult results[2][4];
    ImageComparison comparisons[2][3];

    /// All renders ended with 0 and every comparison is exact.
    bool Identical() const;
    std::string Describe() const;
};

/// The invariance check every effect runs (see the top of this header).
RenderInvarianceReport CheckRenderInvariance(const boost::shared_ptr<Filter>& filter, const ParameterMap& parameters,
                                             const RenderInvarianceOptions& options = RenderInvarianceOptions());

} // namespace didora
