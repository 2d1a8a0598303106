#include "effects/framework/TileRenderDriver.h"
#include "effects/framework/EffectFilter.h"
#include "effects/framework/FinalRenderingAbort.h"
#include "effects/framework/ProgressAbortDelegate.h"
#include "effects/framework/RenderInputFacts.h"
#include "effects/framework/RenderJob.h"
#include "effects/framework/RenderStage.h"
#include "effects/framework/TileRenderStageTask.h"
#include "effects/framework/tests/EventLoopTestSupport.h"
#include "effects/testing/FakeHostAdapter.h"
#include "effects/testing/RenderTestSupport.h"
#include "image/core/FourCC.h"
#include "image/core/Image.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

namespace didora {
namespace {

const PixelFormat kRgba(ColorModelRGB, 3, true);

/// How the probe effect behaves in one test.
struct ProbeConfig {
    int chunkEdge = 32;
    /// A second stage that reads no source and adds one to every sample.
    bool addOneStage = true;
    /// In this chunk the first cell asks the delegate to cancel and waits
    /// until the render's abort flag is raised.
    int cancelAtChunk = -1;
    /// In this chunk the first cell throws `throwFirst`, the others `throwOthers`
    /// (0 nothing, 1 cancel, -1 failure, -108 out of memory).
    int failAtChunk = -1;
    int throwFirst = 0;
    int throwOthers = 0;
    /// At least this many cells per stage.
    int minCells = 1;
    /// Every task reports half its progress and waits for a proxy tick.
    bool waitForTick = false;
    /// Thrown while building the stages, or while making tasks (0: none).
    bool throwInBuild = false;
    int throwInCreateTasks = 0;

    // What happened.
    std::atomic<int> begins{0};
    std::atomic<bool> cancelRequested{false};
    std::atomic<int> ticks{0};
    std::mutex mutex;
    std::vector<int> threadCounts;
    std::vector<bool> sourceSeen; ///< per stage run: whether the context had a source
    /// Per stage run with a source: its first pixel's address, row bytes and bounds.
    struct SourceLayout {
        const void* data;
        int32_t rowBytes;
        Rect bounds;
    };
    std::vector<SourceLayout> sourceLayouts;
    std::vector<Rect> scaledMaskBounds;
    std::vector<bool> scaledMaskIsView;

    /// The first stage says its tasks copy the source into their cells
    /// themselves (RenderStage::OutputStartsAsSource false).
    bool tasksCopySource = false;
    /// Per task of the first stage: whether its cell held the source's
    /// pixels when the task began.
    std::vector<bool> cellHeldSource;

    /// The effect's answer to LeavesEveryPixel.
    bool leavesEveryPixel = false;
    /// What it was asked, with the answer of facts.Opaque().
    struct Asked {
        bool selectionMask;
        bool hasAlpha;
        bool layerTransparencyIsMask;
        bool opaque;
        Rect outputRect;
    };
    std::vector<Asked> asked;
};

ProbeConfig* g_probe = nullptr;

void ThrowCode(int code)
{
    switch (code) {
    case 1:
        throw RenderAbortException();
    case -1:
        throw RenderException();
    case -108:
        throw std::bad_alloc();
    default:
        break;
    }
}

template <typename T>
T Max()
{
    return sizeof(T) == 1 ? 255 : 32768;
}

template <typename T>
class ProbeTask : public TileRenderStageTask<T> {
public:
    ProbeTask(RenderStage<T>* stage, RenderContext<T>* ctx, boost::shared_ptr<Image<T>> cell, bool addOne, bool first)
        : TileRenderStageTask<T>(stage, ctx, std::move(cell)), m_addOne(addOne), m_first(first)
    {
    }

    void Run() override
    {
        ProbeConfig& p = *g_probe;
        RenderContext<T>* ctx = this->context;
        if (p.waitForTick) {
            this->progressSink->SetProgress(0.5);
            const int seen = p.ticks.load();
            QElapsedTimer clock;
            clock.start();
            while (p.ticks.load() == seen && !ctx->abortTester->IsAborted() && clock.elapsed() < 2000)
                QThread::msleep(1);
        }
        if (!m_addOne && ctx->chunkIndex == p.cancelAtChunk && m_first) {
            p.cancelRequested = true;
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < 10000) {
                ctx->abortTester->ThrowIfAborted();
                QThread::msleep(1);
            }
            throw RenderException(); // the cancellation never arrived
        }
        Image<T>& cell = *this->tile;
        const Rect r = cell.Bounds();
        if (!m_addOne) {
            bool same = true;
            for (int32_t y = r.top; y < r.bottom && same; ++y)
                same = std::memcmp(cell.PixelAddress(r.left, y), ctx->source->PixelAddress(r.left, y),
                                   static_cast<size_t>(r.Width() * cell.pixelStep) * sizeof(T)) == 0;
            std::lock_guard<std::mutex> lock(p.mutex);
            p.cellHeldSource.push_back(same);
        }
        for (int32_t y = r.top; y < r.bottom; ++y) {
            T* out = cell.PixelAddress(r.left, y);
            const int32_t n = r.Width() * cell.pixelStep;
            if (m_addOne) {
                for (int32_t i = 0; i < n; ++i)
                    out[i] = static_cast<T>(out[i] == Max<T>() ? 0 : out[i] + 1);
            } else {
                std::memcpy(out, ctx->source->PixelAddress(r.left, y), static_cast<size_t>(n) * sizeof(T));
            }
        }
        this->progressSink->SetProgress(1.0);
        if (!m_addOne && ctx->chunkIndex == p.failAtChunk)
            ThrowCode(m_first ? p.throwFirst : p.throwOthers);
    }

private:
    bool m_addOne;
    bool m_first;
};

template <typename T>
class ProbeStage : public RenderStage<T> {
public:
    explicit ProbeStage(bool addOne) : m_addOne(addOne) {}

    void CreateTasks(std::vector<boost::shared_ptr<RenderStageTask<T>>>& tasks, int threadCount,
                     RenderContext<T>* ctx) override
    {
        ProbeConfig& p = *g_probe;
        {
            std::lock_guard<std::mutex> lock(p.mutex);
            p.threadCounts.push_back(threadCount);
            p.sourceSeen.push_back(static_cast<bool>(ctx->source));
            if (ctx->source)
                p.sourceLayouts.push_back({ctx->source->buffer.data, ctx->source->buffer.rowBytes, ctx->source->Bounds()});
            if (ctx->scaledMask) {
                p.scaledMaskBounds.push_back(ctx->scaledMask->Bounds());
                p.scaledMaskIsView.push_back(ctx->scaledMask->buffer.data == ctx->fullMask->buffer.data);
            }
        }
        if (!m_addOne && p.throwInCreateTasks == -108)
            throw std::bad_alloc();
        if (!m_addOne && p.throwInCreateTasks == -1)
            throw std::runtime_error("task creation failed");
        bool first = true;
        CreateCellTasks(tasks, std::max(threadCount, p.minCells), ctx, [&](boost::shared_ptr<Image<T>> view) {
            auto t = boost::shared_ptr<RenderStageTask<T>>(new ProbeTask<T>(this, ctx, view, m_addOne, first));
            first = false;
            return t;
        });
    }
    void InputRectFor(const Rect& chunk, const Rect&, RenderContext<T>*, const IntPoint&, Rect& result) override
    {
        if (!m_addOne)
            result = chunk; // the add-one stage keeps the base: no source
    }
    bool OutputStartsAsSource(RenderContext<T>*) override { return m_addOne || !g_probe->tasksCopySource; }

private:
    bool m_addOne;
};

template <typename T>
class ProbePipeline : public RenderPipeline<T> {
public:
    explicit ProbePipeline(Filter* owner) : RenderPipeline<T>(owner) {}
    void Begin(int) override { ++g_probe->begins; }
    void BuildStages(const ParameterMap&) override
    {
        if (g_probe->throwInBuild)
            throw std::runtime_error("cannot build");
        this->stages.clear();
        this->stages.push_back(boost::shared_ptr<RenderStage<T>>(new ProbeStage<T>(false)));
        if (g_probe->addOneStage)
            this->stages.push_back(boost::shared_ptr<RenderStage<T>>(new ProbeStage<T>(true)));
    }
    std::vector<Rect> SplitIntoChunks(const Rect& area, const ParameterMap&) override
    {
        return area.SplitIntoTiles(g_probe->chunkEdge);
    }
};

class ProbeFilter : public EffectFilter<ProbePipeline> {
public:
    void DeclareParameters() override {}
    QString InternalName() const override { return QStringLiteral("Probe"); }
    bool LeavesEveryPixel(const RenderInputFacts& facts) const override
    {
        g_probe->asked.push_back(
            {facts.selectionMask, facts.hasAlpha, facts.layerTransparencyIsMask, facts.Opaque(), facts.outputRect});
        return g_probe->leavesEveryPixel;
    }
};

/// An effect whose pipeline builds no stage (as an effect that does not render yet).
class StagelessFilter : public EffectFilter<RenderPipeline> {
public:
    void DeclareParameters() override {}
    QString InternalName() const override { return QStringLiteral("Stageless"); }
};

/// Records progress; cancels when the probe asks; may run a nested render.
class RecordingDelegate : public ProgressAbortDelegate {
public:
    bool IsAborted() override { return g_probe->cancelRequested.load(); }
    void SetProgress(double fraction) override
    {
        values.push_back(fraction);
        ++g_probe->ticks;
        if (nested) {
            std::function<void()> f = nested;
            nested = nullptr;
            f();
        }
    }
    void SetBatchProgress(double) override {}

    std::vector<double> values;
    std::function<void()> nested;
};

/// Says the render is to stop, or never.
class StopWhen : public ProgressAbortDelegate {
public:
    explicit StopWhen(bool stop) : m_stop(stop) {}
    bool IsAborted() override { return m_stop; }
    void SetProgress(double) override {}
    void SetBatchProgress(double) override {}

private:
    bool m_stop;
};

class TileRenderDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::EnsureCoreApplication();
        g_probe = &m_probe;
        m_filter.reset(new ProbeFilter);
    }
    void TearDown() override { g_probe = nullptr; }

    /// A job over a stored test image with a zeroed destination.
    RenderJob Job(int32_t width, int32_t height, int32_t bytesPerSample, ProgressAbortDelegate* delegate = nullptr)
    {
        RenderJob job;
        job.delegate = delegate;
        job.filter = m_filter;
        job.pixelFormat = kRgba;
        job.source = MakeTestImage(width, height, bytesPerSample, kRgba, 11);
        job.filterRect = job.imageRect = job.selectionRect = job.source->bounds;
        job.destination = FakeHostAdapter::MakeBuffer(width, height, bytesPerSample, 4, 0);
        job.parameters.insert(FourCC("Xtst"), 42);
        return job;
    }

    /// The source plus one (mod max + 1), the output of the two probe stages.
    static boost::shared_ptr<KWImageBuffer> PlusOne(const KWImageBuffer& source)
    {
        boost::shared_ptr<KWImageBuffer> out =
            FakeHostAdapter::MakeBuffer(source.Width(), source.Height(), source.bytesPerSample, source.channels, 0);
        const uint32_t max = source.bytesPerSample == 2 ? 32768 : 255;
        for (int32_t y = 0; y < source.Height(); ++y)
            for (int32_t x = 0; x < source.Width(); ++x)
                for (int32_t c = 0; c < source.channels; ++c) {
                    if (source.bytesPerSample == 2) {
                        const uint16_t v = *source.At<uint16_t>(x, y, c);
                        *out->At<uint16_t>(x, y, c) = static_cast<uint16_t>(v == max ? 0 : v + 1);
                    } else {
                        const uint8_t v = *source.At<uint8_t>(x, y, c);
                        *out->At<uint8_t>(x, y, c) = static_cast<uint8_t>(v == max ? 0 : v + 1);
                    }
                }
        return out;
    }

    /// Whether the destination holds the expected pixels over `r` (true) or zeros.
    static bool Written(const KWImageBuffer& dst, const KWImageBuffer& expected, const Rect& r)
    {
        KWImageBuffer a(r, dst.bytesPerSample, dst.channels), b(r, dst.bytesPerSample, dst.channels);
        a.CopyRectFrom(r, dst);
        b.CopyRectFrom(r, expected);
        return CompareImages(a, b).Identical();
    }
    static bool Zero(const KWImageBuffer& dst, const Rect& r)
    {
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x)
                for (int32_t c = 0; c < dst.channels; ++c)
                    if (dst.bytesPerSample == 2 ? *dst.At<uint16_t>(x, y, c) != 0 : *dst.At<uint8_t>(x, y, c) != 0)
                        return false;
        return true;
    }

    ProbeConfig m_probe;
    boost::shared_ptr<Filter> m_filter;
};

TEST_F(TileRenderDriverTest, RendersEveryChunkAtBothDepths)
{
    struct Case {
        int32_t bytesPerSample;
        bool multithreaded;
    };
    for (const Case c : {Case{1, true}, Case{2, true}, Case{1, false}, Case{2, false}}) {
        SCOPED_TRACE(c.bytesPerSample * 10 + c.multithreaded);
        m_probe.threadCounts.clear();
        m_probe.sourceSeen.clear();
        RenderJob job = Job(100, 70, c.bytesPerSample);
        job.multithreaded = c.multithreaded;
        m_filter->parameters.clear();
        ASSERT_EQ(RunRenderJob(job).Code(), 0);
        const ImageComparison diff = CompareImages(*job.destination, *PlusOne(*job.source));
        EXPECT_TRUE(diff.Identical()) << diff.Describe();
        EXPECT_EQ(m_filter->parameters, job.parameters); // stored on success
        // 4 x 3 chunks, two stages each; the second stage reads no source.
        ASSERT_EQ(m_probe.threadCounts.size(), 24u);
        for (size_t i = 0; i < m_probe.sourceSeen.size(); ++i)
            EXPECT_EQ(m_probe.sourceSeen[i], i % 2 == 0);
        const int expected = c.multithreaded ? std::max(1, QThread::idealThreadCount()) : 1;
        for (int n : m_probe.threadCounts)
            EXPECT_EQ(n, expected);
    }
    EXPECT_FALSE(IsRenderJobRunning());
}

TEST_F(TileRenderDriverTest, AStageThatCopiesTheSourceItselfFindsItsOutputUntouched)
{
    // The driver starts a stage's output as the source unless the stage's
    // tasks copy it themselves; the rendered pixels are the same either way.
    // The chunks share one block, so a later chunk finds the pixels an
    // earlier one left (elsewhere in the picture), never its own source.
    struct Case {
        int32_t bytesPerSample;
        bool tasksCopySource;
    };
    for (const Case c : {Case{1, false}, Case{1, true}, Case{2, false}, Case{2, true}}) {
        SCOPED_TRACE(c.bytesPerSample * 10 + c.tasksCopySource);
        m_probe.tasksCopySource = c.tasksCopySource;
        m_probe.cellHeldSource.clear();
        RenderJob job = Job(100, 70, c.bytesPerSample);
        ASSERT_EQ(RunRenderJob(job).Code(), 0);
        const ImageComparison diff = CompareImages(*job.destination, *PlusOne(*job.source));
        EXPECT_TRUE(diff.Identical()) << diff.Describe();
        ASSERT_FALSE(m_probe.cellHeldSource.empty());
        for (bool held : m_probe.cellHeldSource)
            EXPECT_EQ(held, !c.tasksCopySource);
    }
}

TEST_F(TileRenderDriverTest, ReadsAStoredSourceOfTheFrameInPlace)
{
    // A stored source that already is the frame at the render's depth is read
    // where it lies, and so is the layer of a host that holds it whole; a
    // scaled frame or another host's read goes through a copy. Either way the
    // pixels and the stored source stay the same.
    struct Case {
        const char* name;
        int32_t bytesPerSample;
        double scale;
        bool host;
        bool hostHolds;
        bool inPlace;
    };
    const Case cases[] = {
        {"8-bit frame", 1, 1.0, false, false, true},
        {"16-bit frame", 2, 1.0, false, false, true},
        {"half scale", 1, 0.5, false, false, false},
        {"host", 2, 1.0, true, false, false},
        {"8-bit host holding the layer", 1, 1.0, true, true, true},
        {"16-bit host holding the layer", 2, 1.0, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_probe.sourceLayouts.clear();
        RenderJob job = Job(100, 70, c.bytesPerSample);
        job.scale = c.scale;
        const boost::shared_ptr<KWImageBuffer> image = job.source;
        const boost::shared_ptr<KWImageBuffer> untouched = MakeTestImage(100, 70, c.bytesPerSample, kRgba, 11);
        FakeHostAdapter host;
        host.holdsInput = c.hostHolds;
        if (c.host) {
            host.SetCurrentImage(host.AddImage(image, kRgba), false);
            job.host = &host;
            job.source.reset();
            job.destination.reset();
        } else if (c.scale != 1.0) {
            job.destination = FakeHostAdapter::MakeBuffer(50, 35, c.bytesPerSample, 4, 0);
        }
        ASSERT_EQ(RunRenderJob(job).Code(), 0);
        ASSERT_FALSE(m_probe.sourceLayouts.empty());
        for (const auto& layout : m_probe.sourceLayouts) {
            const bool view = layout.data == image->SampleAddress(layout.bounds.left, layout.bounds.top) &&
                              layout.rowBytes == image->rowBytes;
            EXPECT_EQ(view, c.inPlace) << layout.bounds.left << "," << layout.bounds.top;
        }
        EXPECT_TRUE(CompareImages(*image, *untouched).Identical());
        if (c.scale == 1.0) {
            const KWImageBuffer& out = c.host ? *host.output : *job.destination;
            EXPECT_TRUE(CompareImages(out, *PlusOne(*image)).Identical());
        }
    }
}

TEST_F(TileRenderDriverTest, CancellingDuringChunkThree)
{
    RecordingDelegate delegate;
    m_probe.cancelAtChunk = 2;
    RenderJob job = Job(96, 64, 1, &delegate); // chunks: bottom row left to right, then the top row
    ASSERT_EQ(RunRenderJob(job).Code(), 1);
    const boost::shared_ptr<KWImageBuffer> expected = PlusOne(*job.source);
    EXPECT_TRUE(Written(*job.destination, *expected, Rect(0, 32, 32, 64)));
    EXPECT_TRUE(Written(*job.destination, *expected, Rect(32, 32, 64, 64)));
    EXPECT_TRUE(Zero(*job.destination, Rect(64, 32, 96, 64)));
    EXPECT_TRUE(Zero(*job.destination, Rect(0, 0, 96, 32)));
    EXPECT_NE(m_filter->parameters, job.parameters); // replaced only on success
    EXPECT_TRUE(FinalRenderingAbort::aborted.load()); // stays raised until the next render
    EXPECT_FALSE(IsRenderJobRunning());

    // The next render clears the flag and runs normally.
    m_probe.cancelAtChunk = -1;
    m_probe.cancelRequested = false;
    RenderJob again = Job(40, 40, 1);
    EXPECT_EQ(RunRenderJob(again).Code(), 0);
    EXPECT_FALSE(FinalRenderingAbort::aborted.load());
}

TEST_F(TileRenderDriverTest, WorstTaskResultWins)
{
    struct Case {
        int first;
        int others;
        int expected;
    };
    const Case cases[] = {
        {-108, 1, -108}, {1, -108, -108}, {-1, 1, -1}, {1, 0, 1}, {-1, -108, -108}, {0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first * 1000 + c.others);
        m_probe.failAtChunk = 1;
        m_probe.minCells = 4;
        m_probe.throwFirst = c.first;
        m_probe.throwOthers = c.others;
        RenderJob job = Job(96, 64, 2);
        EXPECT_EQ(RunRenderJob(job).Code(), c.expected);
        const boost::shared_ptr<KWImageBuffer> expected = PlusOne(*job.source);
        EXPECT_TRUE(Written(*job.destination, *expected, Rect(0, 32, 32, 64))); // chunk 1 stays
        if (c.expected != 0) {
            EXPECT_TRUE(Zero(*job.destination, Rect(32, 0, 96, 64))); // chunk 2 dropped, no later chunk
        }
    }
}

TEST_F(TileRenderDriverTest, ProgressNeverDecreases)
{
    RecordingDelegate delegate;
    m_probe.waitForTick = true;
    m_probe.chunkEdge = 40;
    RenderJob job = Job(100, 60, 1, &delegate);
    ASSERT_EQ(RunRenderJob(job).Code(), 0);
    ASSERT_FALSE(delegate.values.empty());
    for (size_t i = 0; i < delegate.values.size(); ++i) {
        EXPECT_GE(delegate.values[i], 0.0);
        EXPECT_LE(delegate.values[i], 1.0);
        if (i > 0) {
            EXPECT_GE(delegate.values[i], delegate.values[i - 1]) << "at report " << i;
        }
    }
    EXPECT_GT(delegate.values.back(), 0.5);
}

TEST_F(TileRenderDriverTest, RefusesDepthsOtherThanOneAndTwo)
{
    RenderJob job = Job(8, 8, 1);
    job.source.reset(new KWImageBuffer(Rect(0, 0, 8, 8), 4, 4));
    EXPECT_EQ(RunRenderJob(job).Code(), -1);
    EXPECT_EQ(m_probe.begins.load(), 0);

    FakeHostAdapter host; // no current image: depth 0
    RenderJob hosted = Job(8, 8, 1);
    hosted.host = &host;
    EXPECT_EQ(RunRenderJob(hosted).Code(), -1);
    EXPECT_EQ(m_probe.begins.load(), 0);
}

TEST_F(TileRenderDriverTest, EmptyAreaRendersNothing)
{
    RenderJob job = Job(40, 30, 1);
    job.selectionRect = Rect(100, 100, 120, 120); // outside the output
    ASSERT_EQ(RunRenderJob(job).Code(), 0);
    EXPECT_EQ(m_probe.begins.load(), 1);
    EXPECT_TRUE(m_probe.threadCounts.empty());
    EXPECT_TRUE(Zero(*job.destination, job.destination->bounds));
    EXPECT_EQ(m_filter->parameters, job.parameters);
}

// A file render (keepSourceOutside) keeps the source outside the render area,
// as a host keeps its own pixels: the destination is written whole and can be
// saved. Without the flag those pixels stay as they were and the destination
// does not count as written.
TEST_F(TileRenderDriverTest, PixelsOutsideTheRenderAreaKeepTheSourceInFileRenders)
{
    struct Case {
        const char* name;
        Rect selection;
    } const cases[] = {
        {"partial area", Rect(10, 5, 30, 25)}, {"empty area", Rect(100, 100, 120, 120)}, // outside the output
    };
    for (const Case& c : cases)
        for (int32_t depth : {1, 2})
            for (bool keep : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(depth * 8) + "-bit, keep " +
                             std::to_string(keep));
                RenderJob job = Job(50, 40, depth);
                job.selectionRect = c.selection;
                job.keepSourceOutside = keep;
                ASSERT_EQ(RunRenderJob(job).Code(), 0);
                const Rect inside = Rect::Intersection(job.destination->bounds, c.selection);
                if (!inside.IsEmpty()) {
                    EXPECT_TRUE(Written(*job.destination, *PlusOne(*job.source), inside));
                }
                for (const Rect& r : job.destination->bounds.Subtract(inside))
                    EXPECT_TRUE(keep ? Written(*job.destination, *job.source, r) : Zero(*job.destination, r));
                EXPECT_EQ(job.DestinationFullyWritten(), keep);
                EXPECT_EQ(m_filter->parameters, job.parameters);
            }
}

// A stored source whose pixels are still being written when the render
// starts (a file decoded while the render begins): the probe's stages do not
// wait themselves, so the driver waits before it sets them up, and the
// output is that of the whole source, also with pixels outside the render
// area kept. Pixels that never all come fail the render, and it saves
// nothing; a render cancelled while it waits ends cancelled.
TEST_F(TileRenderDriverTest, ASourceStillArrivingIsReadOnlyOnceItIsAllThere)
{
    struct Case {
        const char* name;
        bool complete;
        Rect selection; ///< empty: the whole picture
        bool cancel;
    } const cases[] = {
        {"arrives", true, Rect(), false},
        {"arrives, part of the picture", true, Rect(10, 5, 30, 25), false},
        {"never all there", false, Rect(), false},
        {"cancelled while waiting", true, Rect(), true},
    };
    for (const Case& c : cases)
        for (int32_t depth : {1, 2}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(depth * 8) + "-bit");
            StopWhen stop(c.cancel);
            RenderJob job = Job(50, 40, depth, &stop);
            const boost::shared_ptr<KWImageBuffer> whole = job.source;
            job.source = FakeHostAdapter::MakeBuffer(50, 40, depth, 4, 0);
            if (!c.selection.IsEmpty())
                job.selectionRect = c.selection;
            job.keepSourceOutside = true;
            auto arrival = std::make_shared<SourceArrival>();
            job.sourceArrival = arrival;
            std::thread writer([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(c.cancel ? 400 : 60));
                if (c.complete)
                    job.source->CopyRectFrom(whole->bounds, *whole);
                arrival->Arrive(c.complete);
            });
            const KWResult result = RunRenderJob(job);
            writer.join();
            if (c.cancel) {
                EXPECT_EQ(result.Code(), KWResult::Cancelled);
                continue;
            }
            if (!c.complete) {
                EXPECT_EQ(result.Code(), KWResult::Failed);
                EXPECT_FALSE(job.DestinationFullyWritten());
                continue;
            }
            ASSERT_EQ(result.Code(), 0);
            const Rect inside = Rect::Intersection(job.destination->bounds, job.selectionRect);
            EXPECT_TRUE(Written(*job.destination, *PlusOne(*whole), inside));
            for (const Rect& r : job.destination->bounds.Subtract(inside))
                EXPECT_TRUE(Written(*job.destination, *whole, r));
            EXPECT_TRUE(job.DestinationFullyWritten());
        }
}

// A pipeline without stages sets no pixel: nothing may be written, to a
// stored destination or to a host.
TEST_F(TileRenderDriverTest, PipelineWithoutStagesFailsAndWritesNothing)
{
    for (int32_t depth : {1, 2}) {
        RenderJob job = Job(40, 30, depth);
        job.filter.reset(new StagelessFilter);
        EXPECT_EQ(RunRenderJob(job).Code(), -1);
        EXPECT_FALSE(job.DestinationFullyWritten());
        EXPECT_TRUE(Zero(*job.destination, job.destination->bounds));
    }
}

TEST_F(TileRenderDriverTest, RefusesANestedRender)
{
    RecordingDelegate delegate;
    m_probe.cancelAtChunk = 1;
    RenderJob inner = Job(20, 20, 1);
    int nestedResult = 99;
    bool sawRunning = false;
    delegate.nested = [&] {
        sawRunning = IsRenderJobRunning();
        nestedResult = RunRenderJob(inner).Code();
    };
    m_probe.waitForTick = true; // makes sure a tick (and so the nested call) happens
    RenderJob job = Job(96, 64, 1, &delegate);
    // Had the nested render started, it would have cleared the abort flag and
    // the cancellation of chunk 2 would never have arrived (-1).
    EXPECT_EQ(RunRenderJob(job).Code(), 1);
    EXPECT_TRUE(sawRunning);
    EXPECT_EQ(nestedResult, -1);
    EXPECT_TRUE(Zero(*inner.destination, inner.destination->bounds));
}

TEST_F(TileRenderDriverTest, FailuresOutsideTasks)
{
    {
        m_probe.throwInBuild = true;
        RenderJob job = Job(20, 20, 1);
        EXPECT_THROW(RunRenderJob(job), std::runtime_error); // set-up failures reach the caller
        EXPECT_FALSE(IsRenderJobRunning());
        m_probe.throwInBuild = false;
    }
    for (int code : {-108, -1}) {
        m_probe.throwInCreateTasks = code;
        RenderJob job = Job(20, 20, 2);
        EXPECT_EQ(RunRenderJob(job).Code(), code);
        EXPECT_TRUE(Zero(*job.destination, job.destination->bounds));
    }
    m_probe.throwInCreateTasks = 0;

    // A read the source cannot serve ends the render with its code.
    RenderJob badSource = Job(20, 20, 1);
    badSource.pixelFormat = PixelFormat(ColorModelRGB, 3, false); // 3 samples, the source has 4
    EXPECT_EQ(RunRenderJob(badSource).Code(), -1);
    EXPECT_TRUE(Zero(*badSource.destination, badSource.destination->bounds));
}

TEST_F(TileRenderDriverTest, MasksReachTheStages)
{
    // A stored mask at render scale is copied over the scaled selection.
    RenderJob job = Job(64, 64, 2);
    job.selectionRect = Rect(8, 8, 56, 40);
    job.fullMask = MakeEllipseMask(job.selectionRect, 2);
    job.scaledMask = job.fullMask;
    ASSERT_EQ(RunRenderJob(job).Code(), 0);
    ASSERT_FALSE(m_probe.scaledMaskBounds.empty());
    EXPECT_EQ(m_probe.scaledMaskBounds.front(), Rect(8, 8, 56, 40));
    EXPECT_FALSE(m_probe.scaledMaskIsView.front());

    // A stored scaled mask without a full one: the fetch fails, nothing is rendered.
    m_probe.threadCounts.clear();
    RenderJob broken = Job(64, 64, 2);
    broken.scaledMask = job.fullMask;
    EXPECT_EQ(RunRenderJob(broken).Code(), -1);
    EXPECT_TRUE(m_probe.threadCounts.empty());

    // A host mask without a scaled one: the stages see a view of the full mask.
    m_probe.scaledMaskIsView.clear();
    FakeHostAdapter host;
    host.SetCurrentImage(host.AddImage(MakeTestImage(64, 64, 1, kRgba, 2), kRgba), false);
    host.mask = MakeEllipseMask(Rect(0, 0, 64, 64), 1);
    RenderJob hosted = Job(64, 64, 1);
    hosted.host = &host;
    hosted.source.reset();
    hosted.destination.reset();
    ASSERT_EQ(RunRenderJob(hosted).Code(), 0);
    ASSERT_FALSE(m_probe.scaledMaskIsView.empty());
    EXPECT_TRUE(m_probe.scaledMaskIsView.front());
}

TEST_F(TileRenderDriverTest, RendersThroughTheHost)
{
    FakeHostAdapter host;
    const boost::shared_ptr<KWImageBuffer> image = MakeTestImage(70, 50, 2, kRgba, 4);
    host.SetCurrentImage(host.AddImage(image, kRgba), false);
    RenderJob job = Job(70, 50, 2);
    job.host = &host;
    job.source.reset();
    job.destination.reset();
    ASSERT_EQ(RunRenderJob(job).Code(), 0);
    ASSERT_TRUE(host.output);
    EXPECT_TRUE(CompareImages(*host.output, *PlusOne(*image)).Identical());
    EXPECT_EQ(host.writeCount, 6);

    host.output.reset();
    host.writeCount = 0;
    host.writeResult = KWResult::Failed;
    EXPECT_EQ(RunRenderJob(job).Code(), -1);
}

// A chunk that is the whole destination becomes its memory instead of being
// copied into it: the pixels are the render's all the same.
TEST_F(TileRenderDriverTest, AOneChunkRenderGivesItsPixelsToTheDestination)
{
    m_probe.chunkEdge = 1000;
    for (int32_t depth : {1, 2})
        for (bool keep : {false, true}) {
            SCOPED_TRACE(std::to_string(depth * 8) + "-bit, keep " + std::to_string(keep));
            RenderJob job = Job(90, 60, depth);
            job.keepSourceOutside = keep;
            ASSERT_EQ(RunRenderJob(job).Code(), 0);
            const ImageComparison diff = CompareImages(*job.destination, *PlusOne(*job.source));
            EXPECT_TRUE(diff.Identical()) << diff.Describe();
            EXPECT_TRUE(job.DestinationFullyWritten());
        }
}

// An effect that leaves every pixel as it is runs no stage: a file render
// that may take the source as its result writes nothing; any other job gets
// the source's pixels where the chunks would have been written (and outside
// them as keepSourceOutside says); a host gets its own pixels back.
TEST_F(TileRenderDriverTest, AnEffectThatLeavesEveryPixelRunsNoStage)
{
    m_probe.leavesEveryPixel = true;
    struct Case {
        const char* name;
        bool sourceMayBeResult;
        bool keepSourceOutside;
        Rect selection; ///< empty: the whole image
    } const cases[] = {
        {"source taken as the result", true, true, Rect()},
        {"written whole", false, true, Rect()},
        {"written over the render area only", false, false, Rect(10, 5, 30, 25)},
        {"kept outside the render area", false, true, Rect(10, 5, 30, 25)},
    };
    for (const Case& c : cases)
        for (int32_t depth : {1, 2}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(depth * 8) + "-bit");
            m_probe.threadCounts.clear();
            m_probe.begins = 0;
            RenderJob job = Job(50, 40, depth);
            job.sourceMayBeResult = c.sourceMayBeResult;
            job.keepSourceOutside = c.keepSourceOutside;
            if (!c.selection.IsEmpty())
                job.selectionRect = c.selection;
            m_filter->parameters.clear();
            ASSERT_EQ(RunRenderJob(job).Code(), 0);
            EXPECT_TRUE(m_probe.threadCounts.empty());
            EXPECT_EQ(m_probe.begins.load(), 0);
            EXPECT_EQ(m_filter->parameters, job.parameters);
            EXPECT_EQ(job.ResultIsSource(), c.sourceMayBeResult);
            if (c.sourceMayBeResult) {
                EXPECT_TRUE(Zero(*job.destination, job.destination->bounds));
                continue;
            }
            const Rect inside = c.selection.IsEmpty() ? job.destination->bounds : c.selection;
            EXPECT_TRUE(Written(*job.destination, *job.source, inside));
            for (const Rect& r : job.destination->bounds.Subtract(inside))
                EXPECT_TRUE(c.keepSourceOutside ? Written(*job.destination, *job.source, r)
                                                : Zero(*job.destination, r));
            EXPECT_EQ(job.DestinationFullyWritten(), c.keepSourceOutside);
        }

    FakeHostAdapter host;
    const boost::shared_ptr<KWImageBuffer> image = MakeTestImage(70, 50, 2, kRgba, 4);
    host.SetCurrentImage(host.AddImage(image, kRgba), false);
    RenderJob hosted = Job(70, 50, 2);
    hosted.host = &host;
    hosted.sourceMayBeResult = true; // never without a stored source
    hosted.source.reset();
    hosted.destination.reset();
    ASSERT_EQ(RunRenderJob(hosted).Code(), 0);
    ASSERT_TRUE(host.output);
    EXPECT_TRUE(CompareImages(*host.output, *image).Identical());
    EXPECT_FALSE(hosted.ResultIsSource());
    EXPECT_TRUE(m_probe.threadCounts.empty());
}

// What the driver tells the effect before any stage runs.
TEST_F(TileRenderDriverTest, AnEffectLearnsTheSelectionTheAlphaAndWhetherEveryPixelIsOpaque)
{
    const PixelFormat rgb(ColorModelRGB, 3, false);
    struct Case {
        const char* name;
        bool alpha;
        int transparentPixels; ///< pixels whose alpha is one below the maximum
        bool layerTransparency;
        bool mask;
        bool opaque;
    } const cases[] = {
        {"no alpha", false, 0, true, false, true},
        {"every alpha at the maximum", true, 0, false, false, true},
        {"one alpha below it", true, 1, false, false, false},
        {"the layer's transparency as the shape", true, 0, true, false, true},
        {"a selection mask", true, 3, false, true, false},
    };
    for (const Case& c : cases)
        for (int32_t depth : {1, 2}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(depth * 8) + "-bit");
            m_probe.asked.clear();
            RenderJob job = Job(60, 45, depth);
            if (!c.alpha) {
                job.pixelFormat = rgb;
                job.source = MakeTestImage(60, 45, depth, rgb, 11);
                job.destination = FakeHostAdapter::MakeBuffer(60, 45, depth, 3, 0);
            } else {
                KWImageBuffer& b = *job.source;
                const uint32_t max = depth == 2 ? 32768 : 255;
                for (int32_t y = 0; y < b.Height(); ++y)
                    for (int32_t x = 0; x < b.Width(); ++x) {
                        const bool below = y == 44 && x >= 60 - c.transparentPixels;
                        if (depth == 2)
                            *b.At<uint16_t>(x, y, 3) = static_cast<uint16_t>(below ? max - 1 : max);
                        else
                            *b.At<uint8_t>(x, y, 3) = static_cast<uint8_t>(below ? max - 1 : max);
                    }
            }
            job.layerTransparencyIsMask = c.layerTransparency;
            if (c.mask) {
                job.fullMask = MakeEllipseMask(job.selectionRect, depth);
                job.scaledMask = job.fullMask;
            }
            ASSERT_EQ(RunRenderJob(job).Code(), 0);
            ASSERT_EQ(m_probe.asked.size(), 1u);
            const ProbeConfig::Asked& a = m_probe.asked.front();
            EXPECT_EQ(a.selectionMask, c.mask);
            EXPECT_EQ(a.hasAlpha, c.alpha);
            EXPECT_EQ(a.layerTransparencyIsMask, c.layerTransparency && c.alpha);
            EXPECT_EQ(a.opaque, c.opaque);
            EXPECT_EQ(a.outputRect, Rect(0, 0, 60, 45));
        }

    // A host's pixels are not read to find out: they count as not opaque.
    m_probe.asked.clear();
    FakeHostAdapter host;
    host.SetCurrentImage(host.AddImage(MakeTestImage(40, 30, 1, kRgba, 4), kRgba), false);
    RenderJob hosted = Job(40, 30, 1);
    hosted.host = &host;
    hosted.source.reset();
    hosted.destination.reset();
    ASSERT_EQ(RunRenderJob(hosted).Code(), 0);
    ASSERT_EQ(m_probe.asked.size(), 1u);
    EXPECT_FALSE(m_probe.asked.front().opaque);
}

TEST_F(TileRenderDriverTest, ScaledRenderReadsTheTentFilteredSource)
{
    RenderJob job = Job(80, 60, 1);
    job.scale = 0.5;
    job.destination = FakeHostAdapter::MakeBuffer(40, 30, 1, 4, 0);
    ASSERT_EQ(RunRenderJob(job).Code(), 0);
    Image<unsigned char> src(kRgba, *job.source);
    Image<unsigned char> half(kRgba, Rect(0, 0, 40, 30));
    half.Resample(src, src.Bounds(), half.Bounds(), 1);
    EXPECT_TRUE(CompareImages(*job.destination, *PlusOne(half.buffer)).Identical());

    RenderJob zero = Job(8, 8, 1);
    zero.scale = 0.0;
    EXPECT_EQ(RunRenderJob(zero).Code(), -1);
}

} // namespace
} // namespace didora
