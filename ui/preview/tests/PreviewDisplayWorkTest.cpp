// Display pictures made away from the window: a finished pass's picture, and
// the first unfiltered picture of an image, made on a worker draw what
// pictures made in the paint draw, and translucent
// pictures reach their pixmap premultiplied exactly as the pixmap would
// premultiply them.

#include "ui/preview/DisplayWork.h"
#include "ui/preview/TileRenderer.h"
#include "ui/preview/tests/PreviewTestSupport.h"

#include <QPixmap>

#include <cstring>

namespace didora {
namespace {

using PreviewDisplayWorkTest = PreviewTest;

bool SameBytes(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.format() != b.format())
        return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), static_cast<size_t>(a.width()) * a.depth() / 8) != 0)
            return false;
    return true;
}

TEST(DisplayPixmapTest, TranslucentPicturesArePremultipliedAsTheirPixmapWouldPremultiplyThem)
{
    // Every alpha with colours across the range; sizes of one band, of
    // several with a short last one, and of bands of single rows.
    const QSize sizes[] = {{1, 1}, {300, 400}, {256, 256}, {40000, 3}};
    for (const QSize& size : sizes) {
        QImage picture(size, QImage::Format_ARGB32);
        ASSERT_FALSE(picture.isNull());
        for (int y = 0; y < size.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < size.width(); ++x)
                row[x] = qRgba((x * 7 + y) % 256, (y * 13 + x * 3) % 256, (x ^ y) % 256, (x + y * 31) % 256);
        }
        const QImage premultiplied = PremultipliedForPixmap(picture);
        EXPECT_EQ(premultiplied.format(), QImage::Format_ARGB32_Premultiplied);
        const QImage expected = QPixmap::fromImage(picture).toImage();
        const QImage shown = PixmapOfDisplayPicture(premultiplied, false).toImage();
        EXPECT_TRUE(SameBytes(shown, expected)) << size.width() << " x " << size.height();
    }
}

TEST(DisplayPixmapTest, ASpareNoPixmapSharesIsWrittenAgainAndOneStillSharedIsLeftAlone)
{
    // The picture of two paints ago is written again; one a pixmap still
    // shows (or of another size) is not touched, and the picture goes into a
    // new image. Whatever the spare's format, the result is premultiplied.
    QImage picture(300, 200, QImage::Format_ARGB32);
    ASSERT_FALSE(picture.isNull());
    for (int y = 0; y < picture.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            row[x] = qRgba((x * 5 + y) % 256, (y * 11) % 256, (x ^ y) % 256, (x * 3 + y * 7) % 256);
    }
    const QImage expected = PremultipliedForPixmap(picture);
    const auto garbage = [](const QSize& size, QImage::Format format) {
        QImage image(size, format);
        image.fill(0x5a3c1e77u);
        return image;
    };

    QImage unshared = garbage(picture.size(), QImage::Format_ARGB32_Premultiplied);
    const uchar* const bits = unshared.constBits();
    const QImage written = PremultipliedForPixmap(picture, std::move(unshared));
    EXPECT_EQ(written.constBits(), bits) << "the spare's own pixels";
    EXPECT_TRUE(SameBytes(written, expected));

    const QImage shownByAPixmap = garbage(picture.size(), QImage::Format_ARGB32_Premultiplied);
    const QImage before = shownByAPixmap.copy();
    QImage shared = shownByAPixmap;
    const QImage made = PremultipliedForPixmap(picture, std::move(shared));
    EXPECT_NE(made.constBits(), shownByAPixmap.constBits());
    EXPECT_TRUE(SameBytes(made, expected));
    EXPECT_TRUE(SameBytes(shownByAPixmap, before)) << "what a pixmap shows stays";

    for (const bool otherSize : {true, false}) {
        SCOPED_TRACE(otherSize ? "another size" : "another format");
        QImage other = otherSize ? garbage(QSize(300, 199), QImage::Format_ARGB32_Premultiplied)
                                 : garbage(picture.size(), QImage::Format_ARGB32);
        const QImage result = PremultipliedForPixmap(picture, std::move(other));
        EXPECT_EQ(result.format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(result.size(), picture.size());
        EXPECT_TRUE(SameBytes(result, expected));
    }
}

TEST_F(PreviewDisplayWorkTest, AResultPictureMadeOnAWorkerDrawsWhatOneMadeInThePaintDraws)
{
    struct Case {
        const char* what;
        PixelFormat format;
        double zoom; ///< 0: fit
        bool realColour;
        bool scrollWhileMade;
    };
    const Case cases[] = {
        {"opaque, fit", kRgb, 0.0, false, false},
        {"translucent, 100 %, display transform", kRgba, 1.0, true, false},
        {"translucent, zoom 2", kRgba, 2.0, false, false},
        {"opaque, zoom 2, scrolled while the picture is made", kRgb, 2.0, false, true},
    };
    const QSize viewport(160, 120);
    const QPointF scrolledTo(190, 140);
    UseStaged(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AddImage(300, 220, c.format, Detail);
        host.realDisplayColour = c.realColour;

        host.detachDisplay = false;
        PreviewHarness& inPaint = Show(viewport, c.zoom);
        inPaint.Render();
        ASSERT_TRUE(inPaint.WaitForFullResolution());
        if (c.scrollWhileMade) {
            inPaint.CenterOn(scrolledTo);
            ASSERT_TRUE(inPaint.WaitForFullResolution());
        }
        const QImage expected = inPaint.Grab();

        host.detachDisplay = true;
        host.workerCorrections = 0;
        host.uiCorrections = 0;
        PreviewHarness& onWorker = Show(viewport, c.zoom);
        int correctionsAtDone = -1;
        QObject::connect(&onWorker.Scene().Renderer().FullRes(), &PreviewTile::processDone, &onWorker,
                         [&] { correctionsAtDone = host.uiCorrections; });
        if (c.scrollWhileMade) {
            // The first picture is held on its worker while the view moves:
            // it is dropped, and the new view's passes show.
            host.holdDetached = true;
            onWorker.Render();
            ASSERT_TRUE(onWorker.WaitUntil([&] { return host.workerCorrections > 0; }));
            onWorker.CenterOn(scrolledTo);
            host.holdDetached = false;
        } else {
            onWorker.Render();
        }
        ASSERT_TRUE(onWorker.WaitForFullResolution());
        const QImage drawn = onWorker.Grab();
        EXPECT_GT(host.workerCorrections, 0);
        EXPECT_EQ(host.uiCorrections, correctionsAtDone) << "the paint after the pass made no picture";
        if (!c.scrollWhileMade) {
            EXPECT_EQ(host.uiCorrections, 0) << "the first pictures of an image are made on workers";
        }
        EXPECT_TRUE(drawn == expected) << "the same pixels as a picture made in the paint";
        EXPECT_TRUE(boxes.isEmpty());
    }
}

} // namespace
} // namespace didora
