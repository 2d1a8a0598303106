/*
 * Runs the batch renderer against a fake host and a recording delegate, with an effect that passes
 * pixels through, so a correct result is the source picture itself. Most tests put images with
 * their parameters in the host list, give the delegate the pixels under the same paths, render a
 * list of host ids, then compare what the delegate recorded: files begun, images saved, error
 * text. The effect's outcome is chosen through a parameter, which lets one batch mix success,
 * cancellation and failure. The last tests cover the analytics report of a finished render and a
 * batch started from inside another.
 */
#include "effects/framework/Renderer.h"
#include "effects/framework/EffectCatalog.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/IGeneralFilter.h"
#include "effects/framework/PresetNames.h"
#include "effects/framework/RenderDelegate.h"
#include "effects/framework/appcore/Analytics.h"
#include "effects/framework/appcore/BaseGraphicsApplication.h"
#include "effects/framework/parameters/SettingsKeys.h"
#include "effects/framework/tests/EventLoopTestSupport.h"
#include "effects/testing/FakeHostAdapter.h"
#include "effects/testing/PassThroughFilter.h"
#include "effects/testing/RenderTestSupport.h"
#include "image/core/FourCC.h"
#include "image/core/Image.h"
#include "image/qt/ImageResize.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

namespace didora {
namespace {

const PixelFormat kRgba(ColorModelRGB, 3, true);

// Plays the host side of a batch and records each step. BeginFile sets the path that LoadImage and
// SaveImage then work on, so it has to be called before them for each file.
class TestDelegate : public RenderDelegate {
public:
    bool BeginBatch(const QStringList& paths) override
    {
        // Recorded before the answer is given, so a refused batch still shows which paths it was
        // offered.
        batchPaths = paths;
        return acceptBatch;
    }
    void BeginFile(int index, const QString& path, const ParameterMap&) override
    {
        begun.push_back(index);
        m_current = path;
    }
    void LoadImage(boost::shared_ptr<KWImageBuffer>& image, QString& errors, PixelFormat& pixelFormat, Rect& filterRect,
                   Rect& imageRect, Rect& selectionRect) override
    {
        const auto it = files.find(m_current);
        // A path that was never added and one added with null pixels fail alike. The message is
        // appended, not assigned, so text already in errors survives.
        if (it == files.end() || !it->second) {
            image.reset();
            errors += QStringLiteral("cannot load %1\n").arg(m_current);
            return;
        }
        image = it->second;
        pixelFormat = format;
        // All three rectangles start as the whole image. A set selection narrows selectionRect
        // alone, so filterRect and imageRect still cover the full picture.
        filterRect = imageRect = selectionRect = image->bounds;
        if (!selection.IsEmpty())
            selectionRect = selection;
    }
    int MaximumImageSize() override { return maximumSize; }
    void SaveImage(const boost::shared_ptr<KWImageBuffer>& image, KWResult result, QString&) override
    {
        // The image may be null: a successful host render calls this without pixels.
        saved.emplace_back(image, result.Code());
        savedPaths << m_current;
    }
    void ReportErrors(const QString& errors) override
    {
        // Each call replaces the text, so the counter is what shows whether errors were reported
        // once or more often.
        reported = errors;
        ++reports;
    }
    QString OutputPathFor(const QString& path) override { return path; }

    std::map<QString, boost::shared_ptr<KWImageBuffer>> files;
    PixelFormat format = kRgba;
    Rect selection; ///< empty: the whole image
    // Left at 0, images come out at their full size.
    int maximumSize = 0;
    bool acceptBatch = true;
    QStringList batchPaths;
    std::vector<int> begun;
    std::vector<std::pair<boost::shared_ptr<KWImageBuffer>, int>> saved;
    QStringList savedPaths;
    QString reported;
    int reports = 0;

private:
    QString m_current;
};

class RendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::EnsureCoreApplication();
        // The catalog holds just this effect; AddFile selects it by storing its code under FiMO.
        InstallEffectCatalog({EffectCatalogEntryFor<PassThroughFilter>()});
        m_bridge = CreateGeneralFilter(&m_host, 0);
        // A fatal failure in SetUp keeps googletest from running the test body.
        ASSERT_NE(m_bridge, nullptr);
    }
    // The bridge was given the address of m_host, so it goes here, while the fixture's members are
    // still alive.
    void TearDown() override { DestroyGeneralFilter(m_bridge); }

    /// An image of the host list whose file the delegate loads (null: it cannot).
    int AddFile(const QString& path, const boost::shared_ptr<KWImageBuffer>& pixels, int outcome = 0)
    {
        // The host's own picture is only 4x4. A saved image of the size a test asked for therefore
        // shows that the pixels came from LoadImage and not from the host list.
        const int id = m_host.AddImage(MakeTestImage(4, 4, 1, kRgba), kRgba, path);
        ParameterMap parameters;
        parameters.insert(FourCC("FiMO"), PassThroughFilter::kEffectCode);
        // Without this parameter the effect succeeds. Otherwise the value becomes the file's
        // result code in these tests: 1 is cancelled, -1 failed, -108 out of memory.
        if (outcome != 0)
            parameters.insert(PassThroughFilter::kOutcomeCode, outcome);
        m_host.SetImageParameters(id, parameters);
        m_delegate.files[path] = pixels;
        return id;
    }

    FakeHostAdapter m_host;
    IGeneralFilter* m_bridge = nullptr;
    TestDelegate m_delegate;
    Renderer m_renderer;
};

TEST_F(RendererTest, EmptyBatch)
{
    // No file ran, so the result is -1, yet errors are reported once with an empty text. A refused
    // batch differs: it also gives -1 but reports nothing.
    EXPECT_EQ(m_renderer.RenderAndSaveFiles(m_delegate, {}).Code(), -1);
    EXPECT_TRUE(m_delegate.batchPaths.isEmpty());
    EXPECT_EQ(m_delegate.reports, 1);
    EXPECT_TRUE(m_delegate.reported.isEmpty());
    EXPECT_TRUE(m_delegate.saved.empty());
}

TEST_F(RendererTest, RefusedBatchRunsNothing)
{
    m_delegate.acceptBatch = false;
    const int id = AddFile(QStringLiteral("/a.tif"), MakeTestImage(20, 20, 1, kRgba));
    EXPECT_EQ(m_renderer.RenderAndSaveFiles(m_delegate, {id}).Code(), -1);
    EXPECT_EQ(m_delegate.batchPaths, QStringList{QStringLiteral("/a.tif")});
    EXPECT_TRUE(m_delegate.begun.empty());
    EXPECT_EQ(m_delegate.reports, 0);
}

TEST_F(RendererTest, SkipsFilesThatDoNotLoad)
{
    // The two good images differ in size and in bytes per channel, so saving one in place of the
    // other cannot go unnoticed.
    const boost::shared_ptr<KWImageBuffer> a = MakeTestImage(40, 30, 1, kRgba, 1);
    const boost::shared_ptr<KWImageBuffer> c = MakeTestImage(30, 20, 2, kRgba, 3);
    const QList<int> ids = {AddFile(QStringLiteral("/a.tif"), a), AddFile(QStringLiteral("/b.tif"), nullptr),
                            AddFile(QStringLiteral("/c.tif"), c)};
    EXPECT_EQ(m_renderer.RenderAndSaveFiles(m_delegate, ids).Code(), 0);
    // The index is the place in the list, counting the file that did not load: c is begun as 2,
    // not 1.
    EXPECT_EQ(m_delegate.begun, (std::vector<int>{0, 1, 2}));
    ASSERT_EQ(m_delegate.saved.size(), 2u);
    EXPECT_TRUE(CompareImages(*m_delegate.saved[0].first, *a).Identical());
    EXPECT_TRUE(CompareImages(*m_delegate.saved[1].first, *c).Identical());
    EXPECT_EQ(m_delegate.savedPaths, (QStringList{QStringLiteral("/a.tif"), QStringLiteral("/c.tif")}));
    EXPECT_EQ(m_delegate.reported, QStringLiteral("cannot load /b.tif\n"));
}

// An effect that renders part of the image (its render area is the
// selection here, a star's square in the program) saves the whole picture:
// the source where the effect did not render.
TEST_F(RendererTest, AFileRenderOfPartOfTheImageIsSavedWhole)
{
    m_delegate.selection = Rect(10, 5, 25, 20);
    // One and two bytes per channel, so the parts outside the selection are checked at both
    // depths.
    for (int32_t bytes : {1, 2}) {
        SCOPED_TRACE(bytes);
        // The delegate serves both rounds and keeps its records; without this the second round
        // would find two saved images.
        m_delegate.saved.clear();
        const boost::shared_ptr<KWImageBuffer> a = MakeTestImage(40, 30, bytes, kRgba, 1);
        // Adds another host image under the same path, while the delegate's entry for that path is
        // replaced by the new pixels.
        const QList<int> ids = {AddFile(QStringLiteral("/a.tif"), a)};
        EXPECT_EQ(m_renderer.RenderAndSaveFiles(m_delegate, ids).Code(), 0);
        ASSERT_EQ(m_delegate.saved.size(), 1u);
        EXPECT_EQ(m_delegate.saved[0].second, 0);
        EXPECT_TRUE(CompareImages(*m_delegate.saved[0].first, *a).Identical());
    }
}

TEST_F(RendererTest, CancelledRenderIsNotSavedAndEndsTheBatch)
{
    // Only the middle file is cancelled (outcome 1), so there is one file to show that earlier
    // work is kept and one to show that nothing later starts.
    const QList<int> ids = {AddFile(QStringLiteral("/a.tif"), MakeTestImage(20, 20, 1, kRgba)),
                            AddFile(QStringLiteral("/b.tif"), MakeTestImage(20, 20, 1, kRgba), 1),
                            AddFile(QStringLiteral("/c.tif"), MakeTestImage(20, 20, 1, kRgba))};
    EXPECT_EQ(m_renderer.RenderAndSaveFiles(m_delegate, ids).Code(), 1);
    EXPECT_EQ(m_delegate.begun, (std::vector<int>{0, 1})); // the third file is not touched
    EXPECT_EQ(m_delegate.savedPaths, QStringList{QStringLiteral("/a.tif")});
    // The cancelled file gets a line of its own in the report, although the batch stops there.
    EXPECT_EQ(m_delegate.reported,
              Renderer::RenderFailureText(QStringLiteral("/b.tif"), KWResult::Cancelled, true) + QLatin1Char('\n'));
}

TEST_F(RendererTest, EveryFailedFileIsReported)
{
    // Both failures come before the good file, so the batch must go on after each of them to reach
    // /c.tif.
    const QList<int> ids = {AddFile(QStringLiteral("/a.tif"), MakeTestImage(20, 20, 1, kRgba), -108),
                            AddFile(QStringLiteral("/b.tif"), MakeTestImage(20, 20, 2, kRgba), -1),
                            AddFile(QStringLiteral("/c.tif"), MakeTestImage(20, 20, 1, kRgba))};
    // The return value stays the last image's result...
    EXPECT_EQ(m_renderer.RenderAndSaveFiles(m_delegate, ids).Code(), 0);
    // ...but neither failure is saved, and both are reported.
    EXPECT_EQ(m_delegate.savedPaths, QStringList{QStringLiteral("/c.tif")});
    // Lines appear in batch order, each ended by a newline.
    EXPECT_EQ(m_delegate.reported,
              Renderer::RenderFailureText(QStringLiteral("/a.tif"), KWResult::OutOfMemory, true) + QLatin1Char('\n') +
                  Renderer::RenderFailureText(QStringLiteral("/b.tif"), KWResult::Failed, true) + QLatin1Char('\n'));
    // If both codes gave the same wording, the comparison above could not tell one failure from
    // the other.
    EXPECT_NE(Renderer::RenderFailureText(QStringLiteral("x"), KWResult::OutOfMemory, true),
              Renderer::RenderFailureText(QStringLiteral("x"), KWResult::Failed, true));

    // The same rule the other way round: the good file runs first and the failing one last, so the
    // result is now -108 although one file was saved. A fresh delegate keeps the earlier records
    // out.
    TestDelegate last;
    last.files = m_delegate.files;
    EXPECT_EQ(m_renderer.RenderAndSaveFiles(last, {ids[2], ids[0]}).Code(), -108);
    EXPECT_EQ(last.savedPaths, QStringList{QStringLiteral("/c.tif")});
}

// Running out of memory outside the tasks (building the stages, the output
// buffer) fails that file with its own line; the batch goes on, and nothing
// leaves the loop as an exception.
TEST_F(RendererTest, OutOfMemoryOutsideTheTasksFailsOnlyThatFile)
{
    const QList<int> ids = {
        AddFile(QStringLiteral("/a.tif"), MakeTestImage(20, 20, 1, kRgba), PassThroughFilter::kOutOfMemoryInSetUp),
        AddFile(QStringLiteral("/b.tif"), MakeTestImage(20, 20, 2, kRgba))};
    KWResult result = KWResult::Done;
    // The assignment sits inside the macro so that both the result and the absence of an exception
    // are checked in one run.
    EXPECT_NO_THROW(result = m_renderer.RenderAndSaveFiles(m_delegate, ids));
    EXPECT_EQ(result.Code(), 0);
    EXPECT_EQ(m_delegate.savedPaths, QStringList{QStringLiteral("/b.tif")});
    EXPECT_EQ(m_delegate.reported,
              Renderer::RenderFailureText(QStringLiteral("/a.tif"), KWResult::OutOfMemory, true) + QLatin1Char('\n'));
    EXPECT_EQ(m_delegate.reports, 1);

    // With the failing file alone in the batch, no later success replaces its code: the result is
    // -108, nothing is saved, and errors are still reported once.
    TestDelegate alone;
    alone.files = m_delegate.files;
    EXPECT_NO_THROW(result = m_renderer.RenderAndSaveFiles(alone, {ids[0]}));
    EXPECT_EQ(result.Code(), -108);
    EXPECT_TRUE(alone.saved.empty());
    EXPECT_EQ(alone.reports, 1);
}

TEST_F(RendererTest, SizeLimitOnlyReduces)
{
    const boost::shared_ptr<KWImageBuffer> image = MakeTestImage(400, 300, 1, kRgba, 9);
    const int id = AddFile(QStringLiteral("/big.tif"), image);

    m_delegate.maximumSize = 128; // x = 0.32
    ASSERT_EQ(m_renderer.RenderAndSaveFiles(m_delegate, {id}).Code(), 0);
    ASSERT_EQ(m_delegate.saved.size(), 1u);
    const KWImageBuffer& small = *m_delegate.saved[0].first;
    // The limit applies to the longer side and the other follows: 400 becomes 128, and 300 * 0.32
    // gives 96.
    EXPECT_EQ(small.bounds, Rect(0, 0, 128, 96));
    KWImageBuffer expected(Rect(0, 0, 128, 96), 1, 4);
    // The expected picture comes from a direct ResizeImage call, and the match must be exact. If
    // the renderer's way of resizing changes, these arguments have to change with it.
    ASSERT_EQ(ResizeImage(expected, *image, 1, kRgba, image->bounds, expected.bounds, 3, 1).Code(), 0);
    EXPECT_TRUE(CompareImages(small, expected).Identical());

    // 400 equals the longer side, a scale of exactly 1; 1000 would mean a scale of 2.5. Both must
    // leave the picture untouched. Each round has its own delegate, since m_delegate still holds
    // the reduced image.
    for (int limit : {400, 1000}) {
        TestDelegate d;
        d.files = m_delegate.files;
        d.maximumSize = limit; // never enlarged
        ASSERT_EQ(m_renderer.RenderAndSaveFiles(d, {id}).Code(), 0);
        ASSERT_EQ(d.saved.size(), 1u);
        EXPECT_TRUE(CompareImages(*d.saved[0].first, *image).Identical());
    }
}

TEST_F(RendererTest, RendersTheHostImage)
{
    const boost::shared_ptr<KWImageBuffer> image = MakeTestImage(50, 40, 2, kRgba, 6);
    // The pixels go to the host and the delegate's file map stays empty, so a render that asked
    // LoadImage for this picture would end in an error.
    const int id = m_host.AddImage(image, kRgba, QStringLiteral("host"));
    ParameterMap parameters;
    parameters.insert(FourCC("FiMO"), PassThroughFilter::kEffectCode);
    m_host.SetImageParameters(id, parameters);
    m_host.SetCurrentImage(id, false);

    EXPECT_EQ(m_renderer.RenderFilesForHost(m_delegate, {id}).Code(), 0);
    ASSERT_TRUE(m_host.output);
    EXPECT_TRUE(CompareImages(*m_host.output, *image).Identical());
    ASSERT_EQ(m_delegate.saved.size(), 1u);
    // The pixels went to the host's output, so the delegate hears of the success through SaveImage
    // with a null image.
    EXPECT_FALSE(m_delegate.saved[0].first);

    // A failed host render is not handed back as a result.
    parameters.insert(PassThroughFilter::kOutcomeCode, -1);
    m_host.SetImageParameters(id, parameters);
    TestDelegate failing;
    EXPECT_EQ(m_renderer.RenderFilesForHost(failing, {id}).Code(), -1);
    // After a failure SaveImage is not called at all, not even with a null image.
    EXPECT_TRUE(failing.saved.empty());
    // The last argument is false for a host render, where the file batches above expect the text
    // made with true.
    EXPECT_EQ(failing.reported,
              Renderer::RenderFailureText(QStringLiteral("host"), KWResult::Failed, false) + QLatin1Char('\n'));
}

/// Reads the FinalRender groups of the report files in a folder, oldest name first.
std::vector<QJsonObject> ReadReports(const QString& folder)
{
    std::vector<QJsonObject> out;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.txt")}, QDir::Files)) {
        QFile f(folder + QLatin1Char('/') + name);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // Each report is a base64-encoded JSON document. Qt's JSON classes return empty objects
        // for bad text or absent keys, so a malformed report shows up as missing entries in the
        // tests.
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromBase64(f.readAll()));
        // The whole entries object is kept, with groups such as FinalRender as keys inside it.
        out.push_back(doc.object()[QStringLiteral("Session")].toObject()[QStringLiteral("entries")].toObject());
    }
    return out;
}

// Returns the value of a key that must hold exactly one. Otherwise the text gives the count, for
// example "<0 values>" for an absent key, so a failed comparison shows what went wrong.
QString Single(const QJsonObject& group, const char* key)
{
    const QJsonArray a = group[QLatin1String(key)].toArray();
    return a.size() == 1 ? a.at(0).toString() : QStringLiteral("<%1 values>").arg(a.size());
}

TEST_F(RendererTest, FinalRenderReports)
{
    QTemporaryDir common, user;
    // Kept so that the process environment can be put back at the end; the new values must be in
    // place before Analytics is constructed.
    const QByteArray oldDirs = qgetenv("XDG_DATA_DIRS"), oldHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_DIRS", QFile::encodeName(common.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(user.path()));
    QDir().mkpath(common.path() + QStringLiteral("/Dodedida"));
    {
        // The inner scope closes the file, so its contents are written out before Analytics is
        // constructed.
        QFile id(common.path() + QStringLiteral("/Dodedida/EntityResolver.guid"));
        ASSERT_TRUE(id.open(QIODevice::WriteOnly));
        id.write("3f2504e0-4f89-11d3-9a0c-0305e82c3301");
    }
    QSettings settings(BaseGraphicsApplication::MakerName(), BaseGraphicsApplication::ProductFolderName());
    settings.beginGroup(PreferenceKeys::FilterDialogGroup);
    settings.setValue(PreferenceKeys::AnalyticsEnabled, true);
    // With no stored value the default counts, which is reported below as OutputInNewLayer "1".
    settings.remove(PreferenceKeys::OutputOnNewLayer);
    Analytics analytics;
    ASSERT_TRUE(analytics.IsCollecting());
    const QString folder = analytics.ReportsFolder();

    ParameterMap parameters;
    parameters.insert(FourCC("FiMO"), PassThroughFilter::kEffectCode);
    parameters.insert(FourCC("SEna"), QStringLiteral("Local name"));
    parameters.insert(FourCC("SEca"), QStringLiteral("Local category"));
    // The en-us entry wins over the plain value when it has text: the setting is reported as
    // "Gold: bright", not "Local name". The empty en-us category falls back to "Local category".
    QVariantMap names, categories;
    names.insert(QStringLiteral("en-us"), QStringLiteral("Gold: bright"));
    categories.insert(QStringLiteral("en-us"), QString());
    parameters.insert(FourCC("SEls"), names);
    parameters.insert(FourCC("SElc"), categories);
    // Reported as SettingModified "YES"; the false SEus below gives the SettingType
    // "FactorySetting".
    parameters.insert(FourCC("SEmo"), true);
    parameters.insert(FourCC("SEus"), false);

    // An entry still pending when the render is reported; it must not end up in the render's own
    // report.
    analytics.addEntry(QStringLiteral("Session"), QStringLiteral("Earlier"), QStringLiteral("1"));
    const boost::shared_ptr<KWImageBuffer> image = MakeTestImage(40, 30, 2, kRgba);
    // The start is set 1.5 seconds back, so TimeTaken, in seconds, has a known lower bound; the
    // check uses 1.4 to leave a margin.
    m_renderer.ReportFinalRender(KWResult::Done, QDateTime::currentDateTime().addMSecs(-1500), image, parameters,
                                 &analytics);
    std::vector<QJsonObject> reports = ReadReports(folder);
    ASSERT_EQ(reports.size(), 2u); // the earlier entries form a report of their own
    // The test does not depend on which of the two files sorts first; it takes the one with a
    // FinalRender group.
    const QJsonObject render =
        (reports[0].contains(QLatin1String("FinalRender")) ? reports[0] : reports[1])[QLatin1String("FinalRender")]
            .toObject();
    // All eleven keys are checked below, so a key added to the report has to be added here too.
    EXPECT_EQ(render.keys().size(), 11);
    EXPECT_EQ(Single(render, "Result"), QStringLiteral("0"));
    // The name contains a colon, so the expected text goes through the same escaping as the
    // report.
    EXPECT_EQ(Single(render, "Setting"), EscapeFileNameCharacters(QStringLiteral("Gold: bright")));
    EXPECT_EQ(Single(render, "Category"), EscapeFileNameCharacters(QStringLiteral("Local category")));
    EXPECT_EQ(Single(render, "SettingModified"), QStringLiteral("YES"));
    EXPECT_EQ(Single(render, "SettingType"), QStringLiteral("FactorySetting"));
    EXPECT_EQ(Single(render, "FilterUsed"), QStringLiteral("PassThrough"));
    EXPECT_GE(Single(render, "TimeTaken").toDouble(), 1.4);
    EXPECT_EQ(Single(render, "HasMask"), QStringLiteral("NO"));
    EXPECT_EQ(Single(render, "Area"), QStringLiteral("40x30"));
    EXPECT_EQ(Single(render, "ColorDepth"), QStringLiteral("16"));
    EXPECT_EQ(Single(render, "OutputInNewLayer"), QStringLiteral("1"));
    // Empties the folder so that the next read finds only the report of the failed render.
    for (const QString& name : QDir(folder).entryList(QDir::Files))
        QFile::remove(folder + QLatin1Char('/') + name);

    // A failed render reports its result only; without an image the host answers.
    m_renderer.ReportFinalRender(KWResult::OutOfMemory, QDateTime::currentDateTime(), nullptr, parameters, &analytics);
    reports = ReadReports(folder);
    ASSERT_EQ(reports.size(), 1u);
    const QJsonObject failed = reports[0][QLatin1String("FinalRender")].toObject();
    EXPECT_EQ(failed.keys(), QStringList{QStringLiteral("Result")});
    EXPECT_EQ(Single(failed, "Result"), QStringLiteral("-108"));

    // Stored settings outlive the test, so the switch is removed again; the group opened above
    // still applies to this key.
    settings.remove(PreferenceKeys::AnalyticsEnabled);
    qputenv("XDG_DATA_DIRS", oldDirs);
    qputenv("XDG_DATA_HOME", oldHome);
}

TEST_F(RendererTest, RefusesANestedBatch)
{
    // Starts a second batch on the same renderer from inside BeginFile, while the outer one is
    // running.
    class NestingDelegate : public TestDelegate {
    public:
        void BeginFile(int index, const QString& path, const ParameterMap& parameters) override
        {
            // The base call comes first so that the outer batch has its current path and can go on
            // to load and save its file.
            TestDelegate::BeginFile(index, path, parameters);
            nestedResult = renderer->RenderAndSaveFiles(inner, ids).Code();
        }
        Renderer* renderer = nullptr;
        // A delegate of its own, so that anything the nested batch did would be recorded apart
        // from the outer one.
        TestDelegate inner;
        QList<int> ids;
        // No render result in these tests is 99, so the value also shows whether the nested call
        // took place.
        int nestedResult = 99;
    };
    NestingDelegate outer;
    const int id = AddFile(QStringLiteral("/a.tif"), MakeTestImage(20, 20, 1, kRgba));
    outer.files = m_delegate.files;
    outer.renderer = &m_renderer;
    outer.ids = {id};
    EXPECT_EQ(m_renderer.RenderAndSaveFiles(outer, {id}).Code(), 0);
    // The refusal is a plain -1: no paths are offered and no errors are reported, and the outer
    // batch still saves its file.
    EXPECT_EQ(outer.nestedResult, -1);
    EXPECT_TRUE(outer.inner.batchPaths.isEmpty());
    EXPECT_EQ(outer.inner.reports, 0);
    EXPECT_EQ(outer.savedPaths, QStringList{QStringLiteral("/a.tif")});
    // Once the batch is over, the next one runs.
    TestDelegate after;
    after.files = m_delegate.files;
    EXPECT_EQ(m_renderer.RenderAndSaveFiles(after, {id}).Code(), 0);
}

} // namespace
} // namespace didora
