/*
 * Drives an effect through the real tile driver on buffers in memory and measures whether thread
 * count or chunk size changes its output. CheckRenderInvariance makes a picture and, if asked, a
 * mask per depth, calls RenderForTest four times and compares the later outputs with the first.
 * RenderForTest fills a RenderJob, wraps the filter's own pipeline in a TestPipeline that
 * overrides the cell count and the chunk split, and hands both to the driver. The global thread
 * pool is shared state, resized for one render and then restored, so renders must not overlap.
 */
#include "effects/testing/RenderTestSupport.h"

#include "effects/framework/Filter.h"
#include "effects/framework/RenderJob.h"
#include "effects/framework/RenderPipeline.h"
#include "effects/framework/RenderStage.h"
#include "effects/framework/TileRenderDriver.h"
#include "image/core/LargeBlock.h"
#include "image/core/ParallelFor.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

namespace didora {

namespace {

/// A stage that passes a fixed cell count to the stage it wraps.
template <typename T>
class FixedCellCountStage : public RenderStage<T> {
public:
    FixedCellCountStage(boost::shared_ptr<RenderStage<T>> inner, int cells) : m_inner(std::move(inner)), m_cells(cells)
    {
    }

    void CreateTasks(std::vector<boost::shared_ptr<RenderStageTask<T>>>& tasks, int threadCount,
                     RenderContext<T>* context) override
    {
        (void)threadCount;
        // The driver's thread count is dropped, so the cell count asked of the stage depends on
        // the test alone; the other calls pass through unchanged.
        m_inner->CreateTasks(tasks, m_cells, context);
    }
    void InputRectFor(const Rect& chunk, const Rect& scaledSelectionRect, RenderContext<T>* context,
                      const IntPoint& frameSize, Rect& result) override
    {
        m_inner->InputRectFor(chunk, scaledSelectionRect, context, frameSize, result);
    }
    KWImageBuffer* ExtraInputBuffer(const PixelFormat& format, RenderContext<T>* context) override
    {
        return m_inner->ExtraInputBuffer(format, context);
    }
    double Weight(RenderContext<T>* context) override { return m_inner->Weight(context); }

private:
    boost::shared_ptr<RenderStage<T>> m_inner;
    int m_cells;
};

/// The effect's pipeline with the chunk edge and the cell count of a test.
template <typename T>
class TestPipeline : public RenderPipeline<T> {
public:
    // `inner` is held by reference and is not owned, so it has to outlive this wrapper. Begin and
    // BuildStages are passed on to it, since the wrapped stages are its own.
    TestPipeline(RenderPipeline<T>& inner, int cells, int chunkEdge)
        : RenderPipeline<T>(inner.filter), m_inner(inner), m_cells(cells), m_chunkEdge(chunkEdge)
    {
    }

    void Begin(int value) override { m_inner.Begin(value); }
    void BuildStages(const ParameterMap& parameters) override
    {
        // The inner pipeline builds first, because its stages are what gets wrapped. Clearing this
        // pipeline's list keeps a second call from adding the stages twice.
        m_inner.BuildStages(parameters);
        this->stages.clear();
        for (const auto& stage : m_inner.Stages()) {
            // A null entry stays null and keeps its place, so stage positions match the inner
            // pipeline's; a wrapper around it would dereference null when called.
            if (stage)
                this->stages.push_back(boost::shared_ptr<RenderStage<T>>(new FixedCellCountStage<T>(stage, m_cells)));
            else
                this->stages.push_back(stage);
        }
    }
    std::vector<Rect> SplitIntoChunks(const Rect& area, const ParameterMap& parameters) override
    {
        if (m_chunkEdge > 0)
            return area.SplitIntoTiles(m_chunkEdge);
        return m_inner.SplitIntoChunks(area, parameters);
    }

private:
    RenderPipeline<T>& m_inner;
    int m_cells;
    int m_chunkEdge;
};

/// Sets the global pool's size for one render.
class ScopedPoolSize {
public:
    // The old size is read in the initialiser, before the body changes it, and the destructor puts
    // it back even when a render throws. Copying is off, as a copy would restore the size a second
    // time.
    explicit ScopedPoolSize(int threads) : m_old(QThreadPool::globalInstance()->maxThreadCount())
    {
        QThreadPool::globalInstance()->setMaxThreadCount(std::max(1, threads));
    }
    ~ScopedPoolSize() { QThreadPool::globalInstance()->setMaxThreadCount(m_old); }
    ScopedPoolSize(const ScopedPoolSize&) = delete;
    ScopedPoolSize& operator=(const ScopedPoolSize&) = delete;

private:
    int m_old;
};

// `state` must not be 0: shifts and exclusive ors of 0 give 0, and the sequence would stay there.
// MakeTestImage replaces a zero seed, which keeps this rule.
uint32_t NextRandom(uint32_t& state)
{
    // xorshift32: deterministic and independent of the standard library.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

int64_t SampleAt(const KWImageBuffer& b, int32_t x, int32_t y, int32_t c)
{
    const uint8_t* p = b.SampleAddress(x, y, c);
    if (b.bytesPerSample == 2) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    return *p;
}

void StoreSample(KWImageBuffer& b, int32_t x, int32_t y, int32_t c, uint32_t value)
{
    uint8_t* p = b.SampleAddress(x, y, c);
    if (b.bytesPerSample == 2) {
        const uint16_t v = static_cast<uint16_t>(value);
        std::memcpy(p, &v, 2);
    } else {
        *p = static_cast<uint8_t>(value);
    }
}

uint32_t MaxSample(int32_t bytesPerSample)
{
    return bytesPerSample == 2 ? 32768u : 255u;
}

void ZeroFill(KWImageBuffer& b, int threads = 1)
{
    if (!b.data || b.Height() <= 0)
        return;
    // In bands on `threads` threads: a render's destination is large, and
    // clearing it on one thread would sit in a benchmark's all-threads wall
    // time as the render's own idle cores.
    const int64_t height = b.Height();
    // At most four bands per thread and never more bands than rows, so no band is empty. With 110
    // rows and 2 threads there are 8 bands; the first covers rows 0 to 12, the second 13 to 26 and
    // the last 96 to 109.
    const int bands = static_cast<int>(std::min<int64_t>(height, 4 * std::max(1, threads)));
    ParallelFor(bands, threads, [&](int band) {
        const int64_t top = height * band / bands;
        const int64_t bottom = height * (band + 1) / bands;
        std::memset(static_cast<uint8_t*>(b.data) + top * b.rowBytes, 0,
                    static_cast<size_t>((bottom - top) * b.rowBytes));
    });
}

} // namespace

void EnsureRenderTestApplication()
{
    // An application made elsewhere is used as it is, and then the large-block settings below are
    // left alone too.
    if (QCoreApplication::instance())
        return;
    ReturnLargeBlocksWhenFreed(); // as the program does
    KeepFreedLargeBlocks();
    // QCoreApplication keeps references to argc and argv, so these have to live as long as the
    // application does, hence static storage.
    static int argc = 1;
    static char name[] = "render_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
}

boost::shared_ptr<KWImageBuffer> MakeTestImage(int32_t width, int32_t height, int32_t bytesPerSample,
                                               const PixelFormat& format, uint32_t seed)
{
    const int32_t channels = format.colorChannels + (format.hasAlpha ? 1 : 0);
    boost::shared_ptr<KWImageBuffer> image(
        new KWImageBuffer(Rect(0, 0, std::max(width, 0), std::max(height, 0)), bytesPerSample, channels));
    ZeroFill(*image);
    const uint32_t maximum = MaxSample(bytesPerSample);
    uint32_t state = seed ? seed : 0x9e3779b9u;
    for (int32_t y = 0; y < image->Height(); ++y) {
        for (int32_t x = 0; x < image->Width(); ++x) {
            // Each sample draws one random number in this loop order. Another order or an extra
            // draw would change the picture for a given seed, and with it the source behind the
            // stored reference images.
            for (int32_t c = 0; c < channels; ++c) {
                // A ramp that turns with the channel, plus detail of +-1/8.
                const double ramp = 0.5 + 0.45 * std::sin(0.05 * (x * (c + 1)) + 0.07 * (y * (channels - c)) + c);
                // The remainder 0..1000 becomes 0..1, then -0.5..0.5, then -0.125..0.125.
                const double detail = (static_cast<double>(NextRandom(state) % 1001) / 1000.0 - 0.5) * 0.25;
                const double v = std::min(1.0, std::max(0.0, ramp + detail));
                // Scaling comes last, so both depths share one value: 0.5 is stored as 128 or as
                // 16384.
                StoreSample(*image, x, y, c, static_cast<uint32_t>(std::lround(v * maximum)));
            }
        }
    }
    if (image->Width() > 0 && image->Height() > 0) {
        for (int32_t c = 0; c < channels; ++c) {
            // Two opposite corners are forced to the ends of the range, since the ramp and detail
            // might not reach them. In a 1 by 1 picture the second store wins.
            StoreSample(*image, 0, 0, c, 0);
            StoreSample(*image, image->Width() - 1, image->Height() - 1, c, maximum);
        }
    }
    return image;
}

boost::shared_ptr<KWImageBuffer> MakeEllipseMask(const Rect& bounds, int32_t bytesPerSample, double feather)
{
    boost::shared_ptr<KWImageBuffer> mask(new KWImageBuffer(bounds, bytesPerSample, 1));
    ZeroFill(*mask);
    const double maximum = MaxSample(bytesPerSample);
    // The centre lies midway between the first and last pixel, as `right` and `bottom` are
    // exclusive: 0 and 101 give 50. The radii are at least 1 and the feather is above 0, so the
    // divisions below never meet zero.
    const double cx = (bounds.left + bounds.right - 1) * 0.5;
    const double cy = (bounds.top + bounds.bottom - 1) * 0.5;
    const double rx = std::max(bounds.Width() * 0.5, 1.0);
    const double ry = std::max(bounds.Height() * 0.5, 1.0);
    const double soft = std::max(feather, 1e-6);
    for (int32_t y = bounds.top; y < bounds.bottom; ++y) {
        for (int32_t x = bounds.left; x < bounds.right; ++x) {
            const double dx = (x - cx) / rx;
            const double dy = (y - cy) / ry;
            // Distance inside the edge, in pixels along the smaller radius.
            const double inside = (1.0 - std::sqrt(dx * dx + dy * dy)) * std::min(rx, ry);
            // In a 101 by 101 rect with feather 8, pixel (98, 50) lies 48 from the centre; radius
            // 50.5 leaves 2.5 inside, 2.5 / 8 is 0.3125, and a maximum of 255 gives 80.
            const double v = std::min(1.0, std::max(0.0, inside / soft));
            StoreSample(*mask, x, y, 0, static_cast<uint32_t>(std::lround(v * maximum)));
        }
    }
    return mask;
}

RenderTestResult RenderForTest(const boost::shared_ptr<Filter>& filter, const boost::shared_ptr<KWImageBuffer>& source,
                               const PixelFormat& format, const ParameterMap& parameters,
                               const RenderTestOptions& options)
{
    EnsureRenderTestApplication();
    RenderTestResult out;
    // Failed is set before the checks, so a refused call returns it with a null output.
    out.result = KWResult::Failed;
    if (!filter || !source || (source->bytesPerSample != 1 && source->bytesPerSample != 2))
        return out;

    RenderJob job;
    job.delegate = options.delegate;
    job.filter = filter;
    job.scale = options.scale;
    job.multithreaded = options.threads > 1;
    job.isStandalone = true;
    job.layerTransparencyIsMask = options.layerTransparencyIsMask;
    job.applyFlag = options.applyFlag;
    job.parameters = parameters;
    job.pixelFormat = format;
    job.pixelFormat.UpdateSamplesPerPixel();
    job.filterRect = source->bounds;
    job.imageRect = source->bounds;
    job.selectionRect = options.selection.IsEmpty() ? source->bounds : options.selection;
    job.purpose = options.purpose;
    job.keepSourceOutside = options.keepSourceOutside;
    job.source = source;
    job.sourceArrival = options.sourceArrival;
    if (options.mask) {
        job.fullMask = options.mask;
        job.scaledMask = options.scaledMask ? options.scaledMask : options.mask;
    }
    const Rect frame = job.ScaledFilterRect();
    job.destination.reset(new KWImageBuffer(Rect(0, 0, std::max(frame.Width(), 0), std::max(frame.Height(), 0)),
                                            source->bytesPerSample, source->channels));
    ZeroFill(*job.destination, options.threads);
    // The buffer is shared with the result before the render starts, so a failed or cancelled
    // render still hands back what was written.
    out.output = job.destination;

    const int cells = std::max(1, options.threads);
    // The pool gets as many threads as each stage is asked for cells. It stays resized until this
    // function returns, which covers the driver call in either branch.
    ScopedPoolSize pool(cells);
    if (source->bytesPerSample == 1) {
        TestPipeline<unsigned char> pipeline(filter->RenderPipelineUint8(), cells, options.chunkEdge);
        out.result = RunStagesUint8(job, pipeline);
    } else {
        TestPipeline<unsigned short> pipeline(filter->RenderPipelineUint16(), cells, options.chunkEdge);
        out.result = RunStagesUint16(job, pipeline);
    }
    return out;
}

std::string ImageComparison::Describe() const
{
    std::ostringstream s;
    if (!comparable) {
        s << "images differ in bounds, sample size or channel count";
        return s.str();
    }
    if (maxDifference == 0) {
        s << "identical";
        return s.str();
    }
    s << "largest difference " << maxDifference << " at (" << x << ", " << y << ") channel " << channel << " ("
      << valueA << " against " << valueB << "); " << differingSamples << " samples differ";
    return s.str();
}

ImageComparison CompareImages(const KWImageBuffer& a, const KWImageBuffer& b)
{
    ImageComparison r;
    if (a.bounds != b.bounds || a.bytesPerSample != b.bytesPerSample || a.channels != b.channels ||
        (a.bytesPerSample != 1 && a.bytesPerSample != 2) || (!a.bounds.IsEmpty() && (!a.data || !b.data)))
        return r;
    r.comparable = true;
    for (int32_t y = a.bounds.top; y < a.bounds.bottom; ++y) {
        for (int32_t x = a.bounds.left; x < a.bounds.right; ++x) {
            for (int32_t c = 0; c < a.channels; ++c) {
                const int64_t va = SampleAt(a, x, y, c);
                const int64_t vb = SampleAt(b, x, y, c);
                const int64_t d = va > vb ? va - vb : vb - va;
                if (d == 0)
                    continue;
                ++r.differingSamples;
                // Strictly greater keeps the first of several equal maxima: differences 2, 5, 5
                // report the position of the second sample.
                if (d > r.maxDifference) {
                    r.maxDifference = d;
                    r.x = x;
                    r.y = y;
                    r.channel = c;
                    r.valueA = va;
                    r.valueB = vb;
                }
            }
        }
    }
    return r;
}

// Result codes count as well as pixels: two renders that fail before writing anything both leave
// zeroed buffers, which would compare as identical.
bool RenderInvarianceReport::Identical() const
{
    for (int d = 0; d < 2; ++d) {
        for (int i = 0; i < 4; ++i)
            if (results[d][i].Code() != KWResult::Done)
                return false;
        for (int i = 0; i < 3; ++i)
            if (!comparisons[d][i].Identical())
                return false;
    }
    return true;
}

std::string RenderInvarianceReport::Describe() const
{
    static const char* const depthNames[2] = {"8-bit", "16-bit"};
    static const char* const renderNames[4] = {"1 thread, one chunk", "many threads, one chunk",
                                               "1 thread, small chunks", "many threads, small chunks"};
    std::ostringstream s;
    for (int d = 0; d < 2; ++d) {
        for (int i = 0; i < 4; ++i) {
            s << depthNames[d] << ", " << renderNames[i] << ": result " << results[d][i].Code();
            if (i > 0)
                s << ", against the first: " << comparisons[d][i - 1].Describe();
            s << "\n";
        }
    }
    return s.str();
}

RenderInvarianceReport CheckRenderInvariance(const boost::shared_ptr<Filter>& filter, const ParameterMap& parameters,
                                             const RenderInvarianceOptions& options)
{
    RenderInvarianceReport report;
    const int many = options.threads > 0 ? options.threads : std::max(4, QThread::idealThreadCount());
    // A tile edge as long as the longer side, 150 for 150 by 110, makes one tile of the area. It
    // is at least 1 because 0 would select the pipeline's own chunks.
    const int oneChunk = std::max(1, std::max(options.width, options.height));
    const struct {
        int threads;
        int edge;
    } renders[4] = {{1, oneChunk}, {many, oneChunk}, {1, options.smallChunkEdge}, {many, options.smallChunkEdge}};

    for (int d = 0; d < 2; ++d) {
        const int32_t bytesPerSample = d + 1;
        // One source serves all four renders of a depth, so a filter that wrote into it would
        // spoil the later comparisons.
        const boost::shared_ptr<KWImageBuffer> source =
            MakeTestImage(options.width, options.height, bytesPerSample, options.format, options.seed);
        RenderTestOptions o;
        o.selection = options.selection;
        if (options.withMask)
            o.mask = MakeEllipseMask(options.selection.IsEmpty() ? source->bounds : options.selection, bytesPerSample);
        boost::shared_ptr<KWImageBuffer> first;
        for (int i = 0; i < 4; ++i) {
            o.threads = renders[i].threads;
            o.chunkEdge = renders[i].edge;
            const RenderTestResult r = RenderForTest(filter, source, options.format, parameters, o);
            report.results[d][i] = r.result;
            // A missing output leaves the comparison at its default, not comparable, which makes
            // Identical return false.
            if (i == 0)
                first = r.output;
            else if (first && r.output)
                report.comparisons[d][i - 1] = CompareImages(*first, *r.output);
        }
    }
    return report;
}

} // namespace didora
