// The window and the images it opens: a chosen image becomes current at once,
// and its picture is shown when the host has read its file.

#include "app/StandaloneHostAdapter.h"
#include "app/tests/fixtures/ImageFixtures.h"
#include "ui/mainwindow/FilterWindow.h"
#include "ui/mainwindow/tests/MainWindowTestSupport.h"
#include "ui/preview/MultipleThumbnailsWidget.h"
#include "ui/preview/Preview.h"
#include "ui/preview/TileRenderer.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace didora {
namespace {

using testing::ClearSettings;
using testing::StandaloneWorld;

TEST(FilterWindowImageTest, AChosenImageIsCurrentAtOnceAndItsPictureIsShownWhenItsFileIsRead)
{
    ClearSettings();
    StandaloneWorld world(1);
    QTemporaryDir dir;
    fixtures::JpegOptions wide;
    wide.width = 150;
    wide.height = 40;
    const QString path = dir.filePath(QStringLiteral("wide.jpg"));
    ASSERT_TRUE(fixtures::WriteJpeg(path, wide));

    auto window = std::make_unique<FilterWindow>(nullptr);
    window->PrepareForShow();
    window->resize(900, 700);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(testing::WaitForStrip(*window));
    StandaloneHostAdapter& host = world.Host();
    const int first = host.CurrentImageId();
    host.AddFiles(QStringList{path});
    const int wideId = host.ImageIds().last();
    ASSERT_NE(wideId, first);
    ASSERT_EQ(window->ImageStrip()->count(), 2);
    EXPECT_EQ(host.CurrentImageId(), first) << "an image added at once after the first does not take its place";

    QSignalSpy loaded(&host, &StandaloneHostAdapter::imageLoaded);
    window->ImageStrip()->ScrollToItem(1, QItemSelectionModel::ClearAndSelect, true, false, false);
    // At once: the chosen image is current, its file not read yet.
    EXPECT_EQ(host.CurrentImageId(), wideId);
    EXPECT_TRUE(host.ImageBounds().IsEmpty()) << "the window reads files in the background";
    EXPECT_EQ(host.LoadingImageId(), wideId);

    ASSERT_TRUE(loaded.count() > 0 || loaded.wait(20000));
    EXPECT_EQ(loaded.first().first().toInt(), wideId);
    // The preview starts over on the picture's size and renders it.
    Preview* scene = window->PreviewScene();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->sceneRect(), QRectF(0, 0, 150, 40));
    PreviewTile& full = scene->Renderer().FullRes();
    ASSERT_TRUE(QTest::qWaitFor([&] { return full.Result() && !full.ResultInvalid(); }, 20000));
    // At the picture's proportions (3.75 : 1), not the first one's (3 : 2).
    EXPECT_GT(full.RenderRect().Width(), 3 * full.RenderRect().Height());
    window->close();
}

TEST(FilterWindowImageTest, ThePictureShownStaysWhenThePyramidCompletes)
{
    // The preview reads only pyramid levels that stay as they are: the
    // pyramid's completion leaves the picture shown as it is (it used to
    // start the view over: the picture went blank until a new pass ended).
    ClearSettings();
    StandaloneWorld world(1);
    auto window = std::make_unique<FilterWindow>(nullptr);
    window->PrepareForShow();
    window->resize(900, 700);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    Preview* scene = window->PreviewScene();
    ASSERT_NE(scene, nullptr);
    PreviewTile& full = scene->Renderer().FullRes();
    QTRY_VERIFY_WITH_TIMEOUT(full.Result() && !full.ResultInvalid() && !full.IsBusy(), 20000);
    const auto shown = full.Result();
    int passes = 0;
    QObject::connect(&full, &PreviewTile::passStarted, [&passes] { ++passes; });

    emit world.Host().ImagePyramidDone();
    EXPECT_FALSE(full.ResultInvalid()) << "the picture is still the one to draw";
    EXPECT_EQ(full.Result(), shown);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(passes, 0) << "nothing is rendered again";
    EXPECT_FALSE(full.ResultInvalid());
    EXPECT_NE(scene->Renderer().CurrentPixmap(QPoint()), nullptr);
    window->close();
}

} // namespace
} // namespace didora
