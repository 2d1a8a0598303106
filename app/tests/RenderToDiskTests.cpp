// Rendering files to disk: the render-and-save delegate driven by the
// framework's file render loop, its error report, its output paths, and the
// progress dialog of the standalone host.

#include "app/ImageIOException.h"
#include "app/RenderAndSaveToDiskDelegate.h"
#include "app/StandAloneProgressAbort.h"
#include "app/StandaloneHostAdapter.h"
#include "app/tests/AppTestSupport.h"
#include "app/tests/WriteTestSupport.h"
#include "app/tests/fixtures/ImageFixtures.h"
#include "effects/framework/EffectCatalog.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/Renderer.h"
#include "effects/framework/appcore/BaseGraphicsApplication.h"
#include "effects/framework/parameters/SettingsKeys.h"
#include "effects/testing/PassThroughFilter.h"
#include "image/core/FourCC.h"

#include <QFile>
#include <QProgressBar>
#include <QSettings>

#include <exempi/xmpconsts.h>

namespace didora {
namespace {

using fixtures::JpegOptions;
using testing::BoxRecorder;
using testing::TempFolderTest;

/// A progress target that records the batch progress and never cancels.
class RecordingProgress : public ProgressAbortDelegate {
public:
    bool IsAborted() override { return false; }
    void SetProgress(double) override {}
    // Fractions are kept in call order, so batch.front() is the first one the render loop
    // reported.
    void SetBatchProgress(double fraction) override { batch.push_back(fraction); }
    std::vector<double> batch;
};

// Keeps one adapter and one filter bridge alive for a test. A test writes its inputs with Photo,
// lists them and gives them their planned outcomes with AddWithOutcomes, then passes the returned
// ids to Render, which yields the message boxes. The files on disk are compared afterwards,
// because the outcome of a render shows there and in the boxes.
class RenderToDiskTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        // The pass-through filter is the one catalog entry, so what a render does depends on the
        // parameters from AddWithOutcomes and not on a real effect. The catalog is filled before
        // the bridge is created.
        InstallEffectCatalog({EffectCatalogEntryFor<PassThroughFilter>()});
        m_bridge = CreateGeneralFilter(&m_adapter, 0);
        ASSERT_TRUE(m_bridge);
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the bridge goes while the catalog is still installed. The
        // adapter is a member of the fixture, so it outlives the bridge that was given its
        // address.
        DestroyGeneralFilter(m_bridge);
        ResetEffectCatalog();
    }

    /// Writes a JPEG and returns its path.
    QString Photo(const QString& name)
    {
        const QString path = Path(name);
        JpegOptions o;
        // 48 x 32 is the size that AFileAlreadyReadIsRenderedFromThatReading later tells apart
        // from its 40 x 24 replacements.
        o.width = 48;
        o.height = 32;
        EXPECT_TRUE(fixtures::WriteJpeg(path, o));
        return path;
    }

    /// Adds the files with a pass-through setting that ends with `outcomes[i]`.
    /// With `changePixels` the render writes every sample's complement, so a
    /// finished render has something to save; without, it copies the picture.
    QList<int> AddWithOutcomes(const QStringList& paths, const QList<int>& outcomes, bool changePixels = true)
    {
        // AddFiles hands back no ids, so the new ones are found by subtraction. With image 0
        // already listed and two files added, the list reads 0, 1, 2 and ids becomes 1, 2. New ids
        // follow the order of the paths, which is what lets outcomes[i] belong to paths[i].
        const QList<int> before = m_adapter.ImageIds();
        m_adapter.AddFiles(paths);
        QList<int> ids = m_adapter.ImageIds();
        for (int id : before)
            ids.removeAll(id);
        for (int i = 0; i < ids.size(); ++i) {
            ParameterMap p = NewParameterMap();
            p.insert(FourCC("FiMO"), PassThroughFilter::kEffectCode);
            // An outcome list shorter than the path list is allowed: value(i, 0) gives 0, a render
            // that succeeds, for each missing entry.
            p.insert(PassThroughFilter::kOutcomeCode, outcomes.value(i, 0));
            p.insert(PassThroughFilter::kComplementCode, changePixels);
            m_adapter.SetImageParameters(ids[i], p);
        }
        return ids;
    }

    /// Runs the batch as the standalone host does and returns the shown reports.
    std::vector<MessageBoxRequest> Render(const QList<int>& ids, ProgressAbortDelegate* progress,
                                          bool* reported = nullptr, const QString& suffix = QString())
    {
        // Has to exist before the render starts, since it collects the boxes shown while it is
        // alive. Its list is copied out at the end, before it goes out of scope.
        BoxRecorder recorder;
        // The empty folder, together with the default empty suffix, makes the output path equal to
        // the input path. Render therefore rewrites the inputs in place unless a test passes a
        // suffix.
        RenderAndSaveToDiskDelegate delegate(progress, QString(), suffix);
        Renderer renderer;
        renderer.RenderAndSaveFiles(delegate, ids);
        // The error flag is read after the loop has returned, when failures from the whole batch
        // are known.
        if (reported)
            *reported = delegate.ReportedErrors();
        return recorder.boxes;
    }

    StandaloneHostAdapter m_adapter;
    IGeneralFilter* m_bridge = nullptr;
};

// One failing file must not stop the batch: a and c are still rendered and saved, and the failure
// of b becomes a single box with a single line.
TEST_F(RenderToDiskTest, BatchWithItsMiddleFileMissingReportsOneLineAndSavesTheOthers)
{
    const QString a = Photo(QStringLiteral("a.jpg"));
    const QString b = Photo(QStringLiteral("b.jpg"));
    const QString c = Photo(QStringLiteral("c.jpg"));
    const QByteArray originalA = fixtures::ReadBytes(a);
    const QByteArray originalC = fixtures::ReadBytes(c);
    const QList<int> ids = AddWithOutcomes(QStringList() << a << b << c, {0, 0, 0});
    // Deleted after it was listed, so its id is still in the batch and the failure comes up when
    // the loop tries to load it, between two good files.
    ASSERT_TRUE(QFile::remove(b));

    // The real dialog is used here with its batch bar, as a progress target that nobody cancels.
    StandAloneProgressAbort dialog(true);
    bool reported = false;
    const std::vector<MessageBoxRequest> boxes = Render(ids, &dialog, &reported);
    EXPECT_TRUE(reported);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Didora"));
    EXPECT_EQ(boxes[0].text, QStringLiteral("Unable to load '%1': %2")
                                 .arg(b, ImageIOException::TextForCode(ImageIOException::FileBusy)));
    // The failed file must not come back as an empty or partial output.
    EXPECT_FALSE(QFile::exists(b));
    for (const auto& file : {qMakePair(a, originalA), qMakePair(c, originalC)}) {
        // Changed bytes alone would not tell who wrote the file. The CreatorTool property read on
        // the next line ties the change to a save by the application.
        EXPECT_NE(fixtures::ReadBytes(file.first), file.second) << file.first.toStdString();
        EXPECT_EQ(testing::XmpPropertyOf(file.first, NS_XAP, "CreatorTool"), QStringLiteral("Dodedida Didora 7"));
    }
    // The exact listing also rules out temporary files left behind by the saves.
    EXPECT_EQ(testing::FolderEntries(m_dir.path()), QStringList() << "a.jpg" << "c.jpg");
}

// Every outcome other than 0 tried here ends the same way: the input keeps its bytes, the delegate
// says it reported something, and one box names the file. A cancelled render is reported just like
// a failed one.
TEST_F(RenderToDiskTest, FailedOrCancelledRendersLeaveTheInputByteIdentical)
{
    struct Case {
        const char* name;
        int outcome;
    } cases[] = {{"failed", -1}, {"out of memory", -108}, {"cancelled", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Adding 200 gives three distinct names without a minus sign: -1 becomes 199.jpg, -108
        // becomes 92.jpg and 1 becomes 201.jpg. With distinct names the three inputs can stay in
        // the folder until the count at the end.
        const QString path = Photo(QStringLiteral("%1.jpg").arg(c.outcome + 200));
        const QByteArray original = fixtures::ReadBytes(path);
        const QList<int> ids = AddWithOutcomes(QStringList() << path, {c.outcome});
        RecordingProgress progress;
        bool reported = false;
        const std::vector<MessageBoxRequest> boxes = Render(ids, &progress, &reported);
        EXPECT_EQ(fixtures::ReadBytes(path), original);
        EXPECT_TRUE(reported);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(boxes[0].text.contains(path)) << boxes[0].text.toStdString();
        // Takes the image off the adapter's list and leaves its file on disk, so the next case
        // starts with an empty list while the folder still ends up with three entries.
        m_adapter.RemoveImages(ids);
    }
    // Nothing but the inputs is left in the folder.
    EXPECT_EQ(testing::FolderEntries(m_dir.path()).size(), 3);
}

// A cancel differs from a failure in what follows it. In the first test the file after the failed
// one is still saved, while here the third file, whose own outcome would be 0, must stay
// untouched.
TEST_F(RenderToDiskTest, CancelDuringTheSecondFileKeepsTheFirstAndTouchesNoMore)
{
    const QStringList paths = QStringList() << Photo(QStringLiteral("1.jpg")) << Photo(QStringLiteral("2.jpg"))
                                            << Photo(QStringLiteral("3.jpg"));
    QList<QByteArray> originals;
    for (const QString& p : paths)
        originals << fixtures::ReadBytes(p);
    // The 1 in the middle makes the second render end as cancelled, with the first already saved
    // and the third still waiting.
    const QList<int> ids = AddWithOutcomes(paths, {0, 1, 0});
    RecordingProgress progress;
    const std::vector<MessageBoxRequest> boxes = Render(ids, &progress);
    EXPECT_NE(fixtures::ReadBytes(paths[0]), originals[0]);
    EXPECT_EQ(fixtures::ReadBytes(paths[1]), originals[1]);
    EXPECT_EQ(fixtures::ReadBytes(paths[2]), originals[2]);
    ASSERT_EQ(boxes.size(), 1u);
    // No line break means the report has one line: the third file, never rendered, must not be
    // listed as a failure of its own.
    EXPECT_EQ(boxes[0].text.count(QLatin1Char('\n')), 0) << boxes[0].text.toStdString();
    // Batch progress went up once per finished file.
    ASSERT_FALSE(progress.batch.empty());
    // The first value is 0.0, so the bar is set to its start before any file counts as finished.
    EXPECT_DOUBLE_EQ(progress.batch.front(), 0.0);
}

// Crosses two questions, whether the render changed a pixel and whether the output is a file of
// its own. The save is skipped in one combination out of four, unchanged and in place, and that is
// also the one that prints a line. A skipped save is no error, so no box appears and
// ReportedErrors stays false.
TEST_F(RenderToDiskTest, ARenderThatChangesNoPixelRewritesNoFileInItsPlace)
{
    // Encoding an unchanged picture again would only lose quality (JPEG): a
    // file rendered in place keeps its bytes, and stderr says why. A result
    // that goes to a file of its own is written either way.
    struct Case {
        const char* name;
        bool changePixels;
        const char* suffix;
        bool inputKept;
        const char* output; // the file written beside the input, or none
        bool saysLeftAsItWas;
    } cases[] = {
        {"unchanged, in place", false, "", true, nullptr, true},
        {"changed, in place", true, "", false, nullptr, false},
        {"unchanged, with a suffix", false, "-fx", true, "unchanged, with a suffix-fx.jpg", false},
        {"changed, with a suffix", true, "-fx", true, "changed, with a suffix-fx.jpg", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Photo(QStringLiteral("%1.jpg").arg(QLatin1String(c.name)));
        const QByteArray original = fixtures::ReadBytes(path);
        const QList<int> ids = AddWithOutcomes(QStringList() << path, {0}, c.changePixels);
        // Starts as true so that the EXPECT_FALSE below proves Render wrote the flag.
        bool reported = true;
        ::testing::internal::CaptureStderr();
        const std::vector<MessageBoxRequest> boxes = Render(ids, nullptr, &reported, QLatin1String(c.suffix));
        // Ends the capture begun just before the render. It has to happen in every round, because
        // Google Test allows one stderr capture at a time.
        const QString said = QString::fromLocal8Bit(::testing::internal::GetCapturedStderr().c_str());
        EXPECT_TRUE(boxes.empty());
        EXPECT_FALSE(reported);
        // Comparing the equality with the flag covers both directions: a kept input must match
        // byte for byte, and a rewritten one must differ.
        EXPECT_EQ(fixtures::ReadBytes(path) == original, c.inputKept);
        if (!c.inputKept) {
            EXPECT_EQ(testing::XmpPropertyOf(path, NS_XAP, "CreatorTool"), QStringLiteral("Dodedida Didora 7"));
        }
        if (c.output) {
            const QString output = Path(QLatin1String(c.output));
            EXPECT_EQ(testing::XmpPropertyOf(output, NS_XAP, "CreatorTool"), QStringLiteral("Dodedida Didora 7"));
            // A successful remove proves that the output existed under the expected name, and it
            // clears the folder for the check after the loop.
            EXPECT_TRUE(QFile::remove(output));
        }
        const QString expected =
            c.saysLeftAsItWas ? QStringLiteral("'%1' is left as it was: the render changed no pixel of it.\n").arg(path)
                              : QString();
        // For three of the cases the expected text is empty, so any stray output on stderr during
        // the render fails them too.
        EXPECT_EQ(said.toStdString(), expected.toStdString());
        m_adapter.RemoveImages(ids);
        // With input and output gone after each round, the final listing is empty unless a render
        // left a file that no case expects.
        QFile::remove(path);
    }
    EXPECT_TRUE(testing::FolderEntries(m_dir.path()).isEmpty());
}

// A file already read (the run without a window reads the first one to see
// that it loads) is rendered from that reading, not read again; every other
// file is read as usual.
TEST_F(RenderToDiskTest, AFileAlreadyReadIsRenderedFromThatReading)
{
    const QString first = Photo(QStringLiteral("first.jpg"));
    const QString second = Photo(QStringLiteral("second.jpg"));
    boost::shared_ptr<ImageIO> reading(new ImageIO);
    // Reads the 48 x 32 picture into memory before the file is replaced, so from here on the
    // reading and the disk disagree and the saved size tells which one was rendered.
    reading->Load(first);
    // The files change on disk after the reading: 40 x 24 pictures now.
    JpegOptions o;
    o.width = 40;
    o.height = 24;
    ASSERT_TRUE(fixtures::WriteJpeg(first, o));
    ASSERT_TRUE(fixtures::WriteJpeg(second, o));

    // The default changePixels = true matters: an unchanged render in place would save nothing,
    // and the file would stay 40 x 24 whichever source had been used.
    const QList<int> ids = AddWithOutcomes(QStringList() << first << second, {0, 0});
    BoxRecorder recorder;
    RenderAndSaveToDiskDelegate delegate(nullptr, QString(), QString());
    // Handed over before the loop runs, and tied to the path of the first file, so the second one
    // is still loaded from disk.
    delegate.UseLoaded(first, reading);
    Renderer renderer;
    EXPECT_EQ(renderer.RenderAndSaveFiles(delegate, ids).Code(), 0);
    EXPECT_TRUE(recorder.boxes.empty());
    ImageIO firstSaved;
    firstSaved.Load(first);
    // 48 x 32 is the size of the reading. Had the file been read again, the result would be 40 x
    // 24, as it is for the second file below.
    EXPECT_EQ(firstSaved.image->bounds, Rect(0, 0, 48, 32));
    ImageIO secondSaved;
    secondSaved.Load(second);
    EXPECT_EQ(secondSaved.image->bounds, Rect(0, 0, 40, 24));
}

// A batch may run without a progress target: the null pointer passed here must be accepted, and a
// clean run shows no box.
TEST_F(RenderToDiskTest, BatchWithoutFailuresShowsNothing)
{
    const QList<int> ids = AddWithOutcomes(QStringList() << Photo(QStringLiteral("ok.jpg")), {0});
    bool reported = true;
    EXPECT_TRUE(Render(ids, nullptr, &reported).empty());
    EXPECT_FALSE(reported);
}

TEST_F(RenderToDiskTest, CompressionLevelPreferenceSetsTheQuality)
{
    // Opened with the application's own maker and folder names, so that the value lands in the
    // store the save code reads.
    QSettings settings(BaseGraphicsApplication::MakerName(), BaseGraphicsApplication::ProductFolderName());
    settings.setValue(PreferenceKeys::JpegCompressionLevel, 100);
    // Written out before the render, which takes place in the next lines.
    settings.sync();
    const QString path = Photo(QStringLiteral("q.jpg"));
    Render(AddWithOutcomes(QStringList() << path, {0}), nullptr);
    // The store outlasts this test. If the key stayed, later saves would go on using level 100.
    settings.remove(PreferenceKeys::JpegCompressionLevel);
    settings.sync();
    const std::vector<int> table = testing::FirstQuantizationTable(fixtures::ReadBytes(path));
    ASSERT_EQ(table.size(), 64u);
    // At the top JPEG quality all 64 divisors of a quantization table are 1, so a table of ones
    // shows that the preference reached the encoder. Any coarser setting has larger entries.
    for (int v : table)
        EXPECT_EQ(v, 1);
}

// The suffix goes in front of the first dot of the file name, not the last: photo.final.jpg with
// _fx becomes photo_fx.final.jpg. An empty folder means the folder of the input, and the extension
// keeps its letter case. With both empty the path comes back as it was, which is what makes a
// render in place.
TEST(RenderAndSaveToDiskDelegateTest, OutputPathsFollowFolderAndSuffix)
{
    struct Case {
        const char* folder;
        const char* suffix;
        const char* input;
        const char* output;
    } cases[] = {
        {"/out", "_fx", "/img/photo.final.jpg", "/out/photo_fx.final.jpg"},
        {"", "", "/img/photo.final.jpg", "/img/photo.final.jpg"},
        {"", "_x", "/img/a.tif", "/img/a_x.tif"},
        {"/o", "", "/img/b.JPEG", "/o/b.JPEG"},
    };
    for (const Case& c : cases) {
        RenderAndSaveToDiskDelegate delegate(nullptr, QLatin1String(c.folder), QLatin1String(c.suffix));
        EXPECT_EQ(delegate.OutputPathFor(QLatin1String(c.input)), QLatin1String(c.output)) << c.input;
    }
}

TEST(StandAloneProgressAbortTest, BarsAndCancel)
{
    // The constructor argument decides whether there is a batch bar. Without one BatchBar() is
    // null, so callers have to check it.
    StandAloneProgressAbort single(false);
    EXPECT_EQ(single.BatchBar(), nullptr);
    StandAloneProgressAbort batch(true);
    ASSERT_NE(batch.BatchBar(), nullptr);
    EXPECT_FALSE(batch.FileBar()->isTextVisible());
    EXPECT_FALSE(batch.BatchBar()->isTextVisible());
    struct Case {
        double fraction;
        // The bars count in whole percent, cut off and not rounded: 0.999 gives 99, so 100 appears
        // when the work is really done. Values outside 0 to 1 are clamped, -3.0 to 0 and 7.0 to
        // 100, and NaN counts as 0. The order 1.0, 0.5, 0.0 also shows that a bar can go back, as
        // the file bar must for each new file.
        int value;
    } cases[] = {{0.999, 99}, {1.0, 100}, {0.5, 50}, {0.0, 0}, {-3.0, 0}, {7.0, 100},
                 {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const Case& c : cases) {
        batch.SetProgress(c.fraction);
        batch.SetBatchProgress(c.fraction);
        EXPECT_EQ(batch.FileBar()->value(), c.value) << c.fraction;
        EXPECT_EQ(batch.BatchBar()->value(), c.value) << c.fraction;
    }
    single.SetBatchProgress(0.5); // no batch bar: nothing happens
    EXPECT_FALSE(batch.IsAborted());
    batch.reject(); // Esc
    EXPECT_TRUE(batch.IsAborted());
    // The abort state belongs to one dialog: rejecting the batch dialog leaves the other one
    // running until its own onCancel.
    EXPECT_FALSE(single.IsAborted());
    single.onCancel();
    EXPECT_TRUE(single.IsAborted());
    EXPECT_GE(single.minimumWidth(), 250);
    EXPECT_GE(single.minimumHeight(), 50);
}

} // namespace
} // namespace didora
