// The plain window's Flickr button: it opens the upload dialog over the
// images selected in the strip.

#include "ui/mainwindow/FilterWindow.h"
#include "ui/mainwindow/flickr/ToFlickrDialog.h"
#include "ui/mainwindow/tests/MainWindowTestSupport.h"
#include "ui/preview/MultipleThumbnailsWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidgetItem>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace didora {
namespace {

using testing::ClearSettings;
using testing::StandaloneWorld;

TEST(FlickrButtonTest, ThePlainWindowsButtonOpensTheUploadDialogOverTheSelectedImages)
{
    ClearSettings();
    StandaloneWorld world(3);
    auto window = std::make_unique<FilterWindow>(nullptr);
    window->PrepareForShow();
    MultipleThumbnailsWidget* strip = window->ImageStrip();
    ASSERT_NE(strip, nullptr);
    QElapsedTimer clock;
    clock.start();
    while (strip->count() < 3 && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    ASSERT_EQ(strip->count(), 3);
    // Two of the three: the dialog gets the selection, not every image.
    strip->SelectAll(false);
    strip->item(0)->setSelected(true);
    strip->item(2)->setSelected(true);

    QToolButton* flickr = nullptr;
    for (QToolButton* button : window->findChildren<QToolButton*>())
        if (button->toolTip().contains(QStringLiteral("Flickr")))
            flickr = button;
    ASSERT_NE(flickr, nullptr);

    // The dialog runs modal: look at it from inside its event loop, then
    // close it.
    QList<int> offered;
    bool opened = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<ToFlickrDialog*>(QApplication::activeModalWidget())) {
            opened = true;
            offered = dialog->ImageIds();
            dialog->reject();
        }
    });
    poll.start(10);
    flickr->click();
    poll.stop();
    EXPECT_TRUE(opened);
    const QList<int> expected = strip->SelectedFileIndexList();
    EXPECT_EQ(offered, expected);
    EXPECT_EQ(offered.size(), 2);
}

} // namespace
} // namespace didora
