// The pens, brushes and cursor of the in-preview handles, the zoom and
// drawability test, and the geometry helpers, with the worked values their
// users rely on.

#include "ui/inpreview/InPreviewContext.h"
#include "ui/inpreview/InPreviewCursors.h"
#include "ui/inpreview/InPreviewGeometry.h"
#include "ui/inpreview/InPreviewStyle.h"
#include "ui/inpreview/tests/InPreviewTestSupport.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <memory>

namespace didora {
namespace {

using testing::HostRects;

// The expected widths are 2 divided by the zoom: zoom 4 gives 0.5 and zoom 0.5 gives 4. On screen
// the line therefore stays two pixels wide at any of these zooms.
TEST(InPreviewStyleTest, PensHaveTheirColourWidthDashesAndScaleWithTheZoom)
{
    const InPreviewStyle style;
    struct Case {
        int key;
        double zoom;
        QColor colour;
        double width;
        bool dashed;
    };
    const Case cases[] = {
        {1, 1.0, Qt::black, 2.0, false},
        {4, 2.0, QColor(180, 205, 255), 1.0, false},
        {7, 4.0, Qt::black, 0.5, true},
        {8, 1.0, QColor(90, 102, 127), 2.0, true},
        {10, 0.5, QColor(180, 205, 255), 4.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const QPen pen = style.ScaledPen(c.key, c.zoom);
        EXPECT_EQ(pen.color(), c.colour);
        EXPECT_DOUBLE_EQ(pen.widthF(), c.width);
        EXPECT_EQ(pen.capStyle(), Qt::SquareCap);
        EXPECT_EQ(pen.joinStyle(), Qt::BevelJoin);
        if (c.dashed) {
            // Qt counts dashes in pen widths, so the pattern needs no scaling of its own: at zoom
            // 4 a dash is 5 times 0.5, or 2.5 scene units, which is 10 screen pixels.
            EXPECT_EQ(pen.dashPattern(), (QVector<qreal>{5.0, 5.0}));
        } else {
            EXPECT_EQ(pen.style(), Qt::SolidLine);
        }
    }
    // A key without a pen: Qt's default pen, its width divided all the same.
    const QPen none = style.ScaledPen(2, 1.0);
    EXPECT_EQ(none.color(), QPen().color());
    EXPECT_EQ(none.capStyle(), QPen().capStyle());
    EXPECT_DOUBLE_EQ(none.widthF(), 1.0);
}

TEST(InPreviewStyleTest, GrabPointBrushesAreTopToBottomGradientsAtNinetyPercent)
{
    const InPreviewStyle style;
    struct Case {
        int key;
        QColor top;
        QColor bottom;
    };
    const Case cases[] = {
        {5, QColor(144, 164, 204), QColor(72, 82, 102)},
        {6, QColor(180, 205, 255), QColor(90, 102, 127)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const QGradient* g = style.Brush(c.key).gradient();
        // A brush without a gradient returns null here, and the lines below dereference the
        // pointer, so the test has to stop.
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->type(), QGradient::LinearGradient);
        // In this mode coordinates run from 0 to 1 across the painted shape, so the stops (0, 0)
        // and (0, 1) mean top to bottom whatever the size of the grab point.
        EXPECT_EQ(g->coordinateMode(), QGradient::ObjectBoundingMode);
        const auto* linear = static_cast<const QLinearGradient*>(g);
        EXPECT_EQ(linear->start(), QPointF(0, 0));
        EXPECT_EQ(linear->finalStop(), QPointF(0, 1));
        ASSERT_EQ(g->stops().size(), 2);
        for (int i = 0; i < 2; ++i) {
            const QColor expected = i == 0 ? c.top : c.bottom;
            const QColor got = g->stops()[i].second;
            EXPECT_EQ(got.rgb(), expected.rgb()) << i;
            // The tolerance leaves room for an alpha kept in 8 bits: 230 of 255 is 0.90196, which
            // is 0.00196 off. The colour comparison above ignores alpha, so it is checked
            // separately here.
            EXPECT_NEAR(got.alphaF(), 0.9, 0.002) << i;
        }
    }
    EXPECT_EQ(style.Brush(3).style(), Qt::NoBrush);
}

TEST(InPreviewStyleTest, TwoToneLinesAlternateTheirDashes)
{
    // A horizontal line stroked with pens 7 and 10 at zoom 1: dashes of 10
    // pixels (5 pen widths) alternate black and light, the light ones drawn
    // second with their square caps over the black ones' ends; no gap is
    // left white.
    const InPreviewStyle style;
    QImage image(200, 20, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        // The painter lives in its own block so that painting has ended before the pixels are
        // read.
        QPainter painter(&image);
        QPainterPath path;
        path.moveTo(10, 10);
        path.lineTo(190, 10);
        style.StrokeTwoTone(painter, path, InPreviewStyle::kDarkDashPen, InPreviewStyle::kLightDashPen, 1.0);
    }
    int black = 0, light = 0, white = 0, changes = 0;
    // The 160 columns stay clear of the line's ends and hold eight periods of 20 pixels. Square
    // caps lengthen each light dash by one pixel at both ends, so a period has 12 light and 8
    // black pixels: 96 and 64 in total, with two colour changes per period making 16.
    for (int x = 20; x < 180; ++x) {
        const QRgb p = image.pixel(x, 10);
        black += p == qRgb(0, 0, 0) ? 1 : 0;
        light += p == qRgb(180, 205, 255) ? 1 : 0;
        white += p == qRgb(255, 255, 255) ? 1 : 0;
        changes += p != image.pixel(x - 1, 10) ? 1 : 0;
    }
    EXPECT_EQ(white, 0);
    EXPECT_NEAR(black, 64, 4);
    EXPECT_NEAR(light, 96, 4);
    EXPECT_NEAR(changes, 16, 1);
}

TEST(InPreviewCursorsTest, TheGrabCursorIsTheToothWithItsHotSpotAtTheCentre)
{
    const InPreviewCursors cursors;
    const QCursor tooth = cursors.Cursor(InPreviewCursors::kGrabCursor);
    const QPixmap pixmap = tooth.pixmap();
    ASSERT_FALSE(pixmap.isNull());
    // Dividing by the device pixel ratio gives the logical size, so the test also holds for a
    // pixmap drawn at a higher resolution.
    EXPECT_EQ(pixmap.size() / pixmap.devicePixelRatio(), QSize(32, 32));
    EXPECT_EQ(tooth.hotSpot(), QPoint(16, 16));
    // Drawn in the lower-right quarter only; the rest is transparent.
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    // The quarter is allowed to start one pixel before the centre: for an image 32 pixels wide,
    // columns from 15 on count as its right half.
    const int half = image.width() / 2;
    int lowerRight = 0, elsewhere = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                ++((x >= half - 1 && y >= half - 1) ? lowerRight : elsewhere);
    EXPECT_GT(lowerRight, 20);
    EXPECT_EQ(elsewhere, 0);
    EXPECT_EQ(cursors.Cursor(2).shape(), Qt::ArrowCursor);
}

TEST(InPreviewContextTest, ZoomIsClampedAndNothingIsDrawnWithoutZoomOrImage)
{
    // Zoom and drawability are separate answers. Both 1e-8 and 1e-7 report the floor of 0.0001,
    // yet the second may draw, so the drawing test must judge the raw zoom and not the clamped
    // one. The expected values pass through float because the comparison is exact: 0.1 comes back
    // as the double nearest to 0.1f.
    struct Case {
        double zoom;
        Rect image;
        double expectedZoom;
        bool canDraw;
    };
    const Case cases[] = {
        {0.0, Rect(0, 0, 100, 80), double(0.0001f), false},
        {1e-8, Rect(0, 0, 100, 80), double(0.0001f), false},
        {1e-7, Rect(0, 0, 100, 80), double(0.0001f), true},
        {2.0, Rect(0, 0, 100, 80), 2.0, true},
        {0.1, Rect(0, 0, 100, 80), double(0.1f), true},
        {1.0, Rect(0, 5, 100, 5), 1.0, false}, // no height: no image
        {1.0, Rect(3, 0, 3, 80), 1.0, true},   // no width, but a height
        {-3.0, Rect(0, 0, 100, 80), double(0.0001f), false},
        {std::nan(""), Rect(0, 0, 100, 80), double(0.0001f), false},
    };
    TestWindowServices window;
    // One context serves all cases while the window's zoom and the host change beneath it, so an
    // answer remembered from an earlier call would fail.
    const InPreviewContext context(&window);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        const HostRects host(c.image);
        window.zoom = c.zoom;
        EXPECT_EQ(context.Zoom(), c.expectedZoom);
        EXPECT_EQ(context.CanDraw(), c.canDraw);
    }
    // A usable image is installed first, so that the missing window alone accounts for the
    // refusal.
    const HostRects host(Rect(0, 0, 10, 10));
    EXPECT_FALSE(InPreviewContext(nullptr).CanDraw());
    EXPECT_EQ(InPreviewContext(nullptr).Zoom(), double(0.0001f));
    // A window that goes before its handles leaves them without a zoom.
    auto closing = std::make_unique<TestWindowServices>();
    closing->zoom = 2.0;
    const InPreviewContext watching(closing.get());
    EXPECT_TRUE(watching.CanDraw());
    closing.reset();
    EXPECT_FALSE(watching.CanDraw());
    EXPECT_EQ(watching.Zoom(), double(0.0001f));
}

TEST(InPreviewGeometryTest, BandsShortenedSegmentsOutlinesAndRectangles)
{
    using G = InPreviewGeometry;
    // The corners run a - n*m, a + n*m, b + n*m, b - n*m with the unit normal n = (dy, -dx) /
    // length. For (0, 0) to (10, 0) n is (0, -1), so half width 2 starts at (0, 2).
    EXPECT_EQ(G::SegmentBand(QPointF(0, 0), QPointF(10, 0), 2),
              QPolygonF({QPointF(0, 2), QPointF(0, -2), QPointF(10, -2), QPointF(10, 2)}));
    EXPECT_EQ(G::SegmentBand(QPointF(0, 0), QPointF(0, 10), 1),
              QPolygonF({QPointF(-1, 0), QPointF(1, 0), QPointF(1, 10), QPointF(-1, 10)}));
    // A segment of no length takes the normal (1, 0).
    EXPECT_EQ(G::SegmentBand(QPointF(5, 5), QPointF(5, 5), 2),
              QPolygonF({QPointF(3, 5), QPointF(7, 5), QPointF(7, 5), QPointF(3, 5)}));

    // Each end moves by m towards the other along the unit direction. With length 10 and m = 6 the
    // ends land on 6 and 4 and have changed places. A segment of no length uses the direction (1,
    // 0).
    struct Shortening {
        QPointF a, b;
        double m;
        QPointF first, second;
    };
    const Shortening cases[] = {
        {{0, 0}, {10, 0}, 3, {3, 0}, {7, 0}},
        {{0, 0}, {10, 0}, 6, {6, 0}, {4, 0}}, // crossed over: not clamped
        {{5, 5}, {5, 5}, 1, {6, 5}, {4, 5}},
        {{0, 0}, {0, -20}, 5, {0, -5}, {0, -15}},
    };
    for (const Shortening& c : cases) {
        const QList<QPointF> s = G::ShortenedSegment(c.a, c.b, c.m);
        ASSERT_EQ(s.size(), 2);
        EXPECT_EQ(s[0], c.first);
        EXPECT_EQ(s[1], c.second);
    }

    EXPECT_EQ(G::RectToRectF(Rect(10, 20, 110, 70)), QRectF(10, 20, 100, 50));
    Quadrilateral q;
    q.p0 = QPointF(0, 0);
    q.p1 = QPointF(10, 0);
    q.p2 = QPointF(0, 5);
    q.p3 = QPointF(10, 5);
    // The quadrilateral stores its corners row by row, p2 being lower left. The polygon must take
    // p3 before p2, or its outline would cross itself.
    EXPECT_EQ(G::QuadToPolygon(q), QPolygonF({QPointF(0, 0), QPointF(10, 0), QPointF(10, 5), QPointF(0, 5)}));
    EXPECT_EQ(G::MapPoint(QPointF(3.25, -7.5)), QPointF(3.25, -7.5));
    // Right and bottom are exclusive, so the centre lies between the first and last pixel: (0 +
    // 999) / 2 is 499.5, and a rectangle of one pixel has that pixel as its centre.
    EXPECT_EQ(G::Centre(Rect(0, 0, 1000, 800)), QPointF(499.5, 399.5));
    EXPECT_EQ(G::Centre(Rect(10, 20, 11, 21)), QPointF(10, 20));
}

TEST(InPreviewGeometryTest, DirectionsOfOffsetsUseTheStoredConstants)
{
    struct Case {
        // Offsets are in scene coordinates with y growing downwards, so a negative dy points up
        // and gives 90 degrees.
        double dx, dy;
        double degrees;
    };
    // The truncated constants leave the quarter turns a few billionths low.
    const Case cases[] = {
        {0, -10, 89.99999998},  {-10, 0, 179.99999997}, {0, 10, 269.99999995},
        {10, -10, 44.99999999}, {10, 0.001, 359.99427}, // just below the row: almost a full turn
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        const double d = InPreviewGeometry::DirectionOf(c.dx, c.dy);
        EXPECT_NEAR(d, c.degrees, 1e-5);
        EXPECT_LT(d, 360.0);
    }
    // Along the centre's own row to the right, and on the centre itself: -0.
    for (double dx : {10.0, 0.0}) {
        const double d = InPreviewGeometry::DirectionOf(dx, 0.0);
        EXPECT_EQ(d, 0.0);
        // Negative zero compares equal to zero, so the sign needs a test of its own.
        EXPECT_TRUE(std::signbit(d));
    }
    const QPointF up = InPreviewGeometry::OffsetAt(90, 100);
    // A tiny error in the angle shows up in x in proportion but hardly touches y near the top of
    // the circle, which is why y can be held to a much tighter tolerance.
    EXPECT_NEAR(up.x(), 0.0, 1e-5);
    EXPECT_NEAR(up.y(), -100.0, 1e-9);
}

} // namespace
} // namespace didora
