// Scrolling: the view keeps the display pixels still in sight and makes only
// those that come into view, and draws exactly what a view opened at the new
// place draws.

#include "ui/preview/tests/PreviewTestSupport.h"

#include <QPointF>
#include <QSet>

namespace didora {
namespace {

using PreviewScrollTest = PreviewTest;

/// The viewport of a view opened at `zoom` and centred on `centre`, with
/// no render asked for: the unfiltered picture.
QImage FreshView(TestHost& host, const QSize& viewport, double zoom, const QPointF& centre, bool original)
{
    PreviewHarness fresh(&host, viewport);
    fresh.autoRender = false;
    fresh.Scene().setShowOriginal(original);
    fresh.SetZoom(zoom);
    fresh.CenterOn(centre);
    return fresh.Grab();
}

TEST_F(PreviewScrollTest, AScrolledViewDrawsWhatAViewOpenedThereDraws)
{
    struct Case {
        const char* what;
        PixelFormat format;
        double zoom;
        bool original; ///< "show original": the full-resolution source
    };
    const Case cases[] = {
        {"opaque, zoom 2, low-resolution source", kRgb, 2.0, false},
        {"translucent, zoom 2, low-resolution source", kRgba, 2.0, false},
        {"opaque, zoom 3, full-resolution source", kRgb, 3.0, true},
        {"translucent, zoom 1.5, full-resolution source", kRgba, 1.5, true},
    };
    // Small steps each way, a jump with nothing in common, and back.
    const QPointF path[] = {{60, 45}, {63, 46}, {61, 52}, {52, 40}, {140, 110}, {137, 113}, {60, 45}};
    const QSize viewport(120, 90);
    UsePassThrough();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AddImage(180, 140, c.format, Detail);
        PreviewHarness& h = Show(viewport, c.zoom);
        h.autoRender = false;
        h.Scene().setShowOriginal(c.original);
        for (const QPointF& centre : path) {
            SCOPED_TRACE(testing::Message() << "centred on " << centre.x() << ", " << centre.y());
            h.CenterOn(centre);
            const QImage scrolled = h.Grab();
            const QImage expected = FreshView(host, viewport, c.zoom, centre, c.original);
            ASSERT_EQ(scrolled.size(), expected.size());
            EXPECT_TRUE(scrolled == expected) << "the same pixels as a view opened there";
            QSet<int> reds; // the picture is drawn, not the surround
            for (int x = 0; x < viewport.width(); ++x)
                reds.insert(PixelAt(scrolled, x, viewport.height() / 2).r);
            EXPECT_GT(reds.size(), 10);
        }
        EXPECT_TRUE(boxes.isEmpty());
    }
}

} // namespace
} // namespace didora
