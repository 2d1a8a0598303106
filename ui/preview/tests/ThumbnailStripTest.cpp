// The strip of opened images: thumbnail placement and frames, the size that
// follows the strip's height, the render queue, removal of rows, and what
// clicks, drags and keys do to the current image and the selection.

#include "ui/controls/UiIcons.h"
#include "ui/preview/MultipleThumbnailsWidget.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

namespace didora {
namespace {

/// A picture of one colour: `samples` gives every pixel's samples in order.
Image<unsigned char> Picture(int w, int h, const PixelFormat& format, const std::vector<unsigned char>& samples)
{
    // `samples` must hold one value for each channel of the format, alpha included: the copy below
    // writes the whole vector at each pixel, so a longer one would run into the next pixel.
    Image<unsigned char> image(format, Rect(0, 0, w, h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            std::copy(samples.begin(), samples.end(), image.PixelAddress(x, y));
    }
    return image;
}

// The alpha of `colour` is dropped, because the format has three colour channels and no alpha.
Image<unsigned char> RgbPicture(int w, int h, QRgb colour)
{
    return Picture(w, h, PixelFormat(ColorModelRGB, 3, false),
                   {static_cast<unsigned char>(qRed(colour)), static_cast<unsigned char>(qGreen(colour)),
                    static_cast<unsigned char>(qBlue(colour))});
}

// Alpha is forced to 255 so that the result can be compared directly with qRgb() values, which are
// always opaque.
QRgb PixelOf(const QPixmap& pixmap, int x, int y)
{
    return pixmap.toImage().pixel(x, y) | 0xff000000u;
}

// The smaller of the two ratios decides. For 1000 x 500 in 118 x 118 the width allows 0.9 * 118 /
// 1000 = 0.1062, which gives 106.2 x 53.1, rounded to 106 x 53. For 300 x 600 in 142 the height
// decides: 127.8 / 600 = 0.213, and 63.9 x 127.8 becomes 64 x 128. A side never falls below 1: 2 *
// 0.0225 = 0.045 still gives 1. An empty source gives scale 0 and a 1 x 1 rectangle.
TEST(ScaleRectToFitTest, KeepsTheAspectWithinTheFractionsOfTheTarget)
{
    const struct {
        Rect source;
        QSize target;
        Rect expected;
        double scale;
    } cases[] = {
        {Rect(0, 0, 1000, 500), QSize(118, 118), Rect(0, 0, 106, 53), 0.1062},
        {Rect(0, 0, 300, 600), QSize(142, 142), Rect(0, 0, 64, 128), 0.213},
        {Rect(0, 0, 4000, 2), QSize(100, 100), Rect(0, 0, 90, 1), 0.0225},
        {Rect(0, 0, 0, 50), QSize(100, 100), Rect(0, 0, 1, 1), 0.0},
    };
    for (const auto& c : cases) {
        Rect result;
        // Starts at a value no case expects, so a call that leaves the scale unset fails, also for
        // the empty source with its scale of 0.
        double scale = -1.0;
        ScaleRectToFit(c.source, 0.9, 0.9, c.target, result, scale);
        EXPECT_EQ(result, c.expected) << c.source.right << " x " << c.source.bottom;
        EXPECT_NEAR(scale, c.scale, 1e-9);
    }
}

/// A horizontal strip in a window, as the effect window makes it.
class StripTest : public ::testing::Test {
protected:
    // The strip stays hidden here. The minimum half size of 50 is what the first ItemSize() check
    // in the size test rests on.
    StripTest()
    {
        window.resize(700, 300);
        strip = new MultipleThumbnailsWidget(&window, 50, 0.0f, Qt::Horizontal, false, 0.0f, false);
    }

    // File indexes start at 10 while rows start at 0, so a mix-up of the two shows in the results.
    // Red rises by 40 per row and wraps in qRgb() from row 7 on (280 becomes 24).
    void AddItems(int n)
    {
        for (int i = 0; i < n; ++i)
            strip->AddImageItem(10 + i, RgbPicture(80, 60, qRgb(40 * i, 90, 200)), QStringLiteral("image %1").arg(i),
                                QString());
    }
    /// Shows the strip at `height` (a hidden one gets its size when shown).
    void ShowAt(int height)
    {
        strip->resize(400, height);
        window.show();
        strip->show();
    }
    /// A new strip of 400 x 120 pixels with `n` items laid out, row 2
    /// current and selected, scrolled to its start.
    void Prepare(int n)
    {
        // Starting from a new widget keeps the queue, selection and scroll position of an earlier
        // case out of the next one. Item pointers and signal spies made before this call belong to
        // the deleted strip, so tests must create them afterwards.
        delete strip;
        strip = new MultipleThumbnailsWidget(&window, 50, 0.0f, Qt::Horizontal, false, 0.0f, false);
        strip->resize(400, 120);
        AddItems(n);
        ShowAt(120);
        // QListView may put its layout off until later. Forcing it here gives the item rectangles
        // and the scroll range their final values before a test reads them.
        strip->doItemsLayout();
        strip->ScrollToItem(2, QItemSelectionModel::ClearAndSelect, false, false, false);
        // Must come after ScrollToItem, which may have moved the bar to bring row 2 into view. The
        // mouse tests count their scroll values from 0.
        strip->horizontalScrollBar()->setValue(0);
    }
    // Events go to the viewport, where a scroll area receives its mouse input, and are handled
    // before the call returns. As in Qt's own events, a move names no button but reports the left
    // one as held, and a release names the button but no longer reports it as held.
    void Mouse(QEvent::Type type, const QPoint& at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, button, held, modifiers);
        QApplication::sendEvent(strip->viewport(), &event);
    }
    // In viewport coordinates, so the point holds only for the current scroll position.
    QPoint CentreOf(int row) const { return strip->visualItemRect(strip->item(row)).center(); }
    // A set, because selectedItems() promises no row order.
    std::set<int> SelectedRows() const
    {
        std::set<int> rows;
        for (QListWidgetItem* item : strip->selectedItems())
            rows.insert(strip->row(item));
        return rows;
    }

    // Parent of the strips, which it deletes with itself, so the fixture needs no clean-up of its
    // own.
    QWidget window;
    MultipleThumbnailsWidget* strip = nullptr;
};

// The steps build on each other, since the item size kept from one step decides what the next one
// does. The icon is the strip's height less 2. When it outgrows the item size, the new item size
// is 1.2 times the icon: 118 gives 141.6, so 142, and 148 gives 177.6, so 178. When it shrinks out
// of the band, the item size becomes the icon size itself, 117.
TEST_F(StripTest, ThumbnailSizeFollowsTheHeightWithHysteresis)
{
    AddItems(2);
    EXPECT_EQ(strip->ItemSize(), 100) << "at least twice the minimum half size";
    QSignalSpy changes(strip, &MultipleThumbnailsWidget::MaximumItemSizeChanged);
    const struct {
        int height;
        int icon;
        int itemSize;
        int signalled; ///< -1: nothing
    } steps[] = {
        {120, 118, 142, 142}, // grown: rendered 20 % larger
        {121, 119, 142, -1},  // within the band
        {120, 118, 142, -1},  // still within: 118 is not below 142 / 1.2
        {119, 117, 117, 117}, // shrunk below the band
        {150, 148, 178, 178},
    };
    for (const auto& s : steps) {
        // Drops what the previous step signalled, so the count below belongs to this step alone.
        changes.clear();
        ShowAt(s.height);
        EXPECT_EQ(strip->iconSize(), QSize(s.icon, s.icon)) << s.height;
        EXPECT_EQ(strip->gridSize(), QSize(s.icon, s.icon)) << s.height;
        EXPECT_EQ(strip->ItemSize(), s.itemSize) << s.height;
        if (s.signalled < 0) {
            EXPECT_TRUE(changes.isEmpty()) << s.height;
        } else {
            // Must stop the test on failure: the next line reads the first entry.
            ASSERT_EQ(changes.size(), 1) << s.height;
            EXPECT_EQ(changes.at(0).at(0).toInt(), s.signalled);
            // Grown thumbnails are stretched to the new size until rendered again.
            if (s.signalled > s.icon) {
                // True for the two growing steps (142 over 118, 178 over 148) and not for the
                // shrinking one, where both are 117. Nothing has rendered the items in between, so
                // a pixmap of the new size can only come from stretching the old one.
                EXPECT_TRUE(
                    strip->item(0)->icon().availableSizes().contains(QSize(strip->ItemSize(), strip->ItemSize())));
            }
        }
    }
}

// Spacing widens the cell along a horizontal strip only; its height stays at 118. A vertical strip
// takes its icon size from the full width, here 90, which is less than twice the minimum half
// size. A shape factor of 0 means no fixed height for a width (-1), while 4 gives 300 / 4 = 75.
TEST_F(StripTest, GridCellsWidenByTheSpacing)
{
    auto* spaced = new MultipleThumbnailsWidget(&window, 50, 0.25f, Qt::Horizontal, false, 0.0f, false);
    spaced->resize(400, 120);
    auto* column = new MultipleThumbnailsWidget(&window, 50, 0.0f, Qt::Vertical, false, 0.0f, true);
    column->resize(90, 300);
    window.show();
    EXPECT_EQ(spaced->iconSize(), QSize(118, 118));
    EXPECT_EQ(spaced->gridSize(), QSize(148, 118)) << "118 x 1.25 = 147.5 rounds up";
    EXPECT_EQ(column->iconSize(), QSize(90, 90));
    EXPECT_EQ(column->heightForWidth(300), -1);
    // Made after the window was shown, so it stays hidden; heightForWidth() has to work without a
    // layout.
    auto* shaped = new MultipleThumbnailsWidget(&window, 50, 0.0f, Qt::Horizontal, false, 4.0f, false);
    EXPECT_EQ(shaped->heightForWidth(300), 75);
}

// The 100 x 60 picture must be drawn unscaled, so its place follows from the size alone: for 118,
// x0 = (118 - 100) / 2 = 9 and y0 = (118 - 60) / 2 = 29. The checks read its first and last pixel,
// the latter at (108, 88), and then the frames around it.
TEST_F(StripTest, ThumbnailsSitCentredInAFrameOnTheBackingImage)
{
    const QRgb red = qRgb(230, 20, 10);
    const QImage normalBase = UiPixmap(QStringLiteral("strip-base-normal")).toImage();
    const QImage selectedBase = UiPixmap(QStringLiteral("strip-base-selected")).toImage();
    const struct {
        int size;
        int x0, y0;
        bool whiteFrame;
    } cases[] = {
        {118, 9, 29, true},  // margin 9: one white pixel
        {142, 21, 41, true}, // margin 21: two
        {110, 5, 25, false}, // margin 5: only the black frame
    };
    for (const auto& c : cases) {
        const auto icon = strip->MakeThumbnailIcon(RgbPicture(100, 60, red), QSize(c.size, c.size));
        ASSERT_TRUE(icon) << c.size;
        for (QIcon::Mode mode : {QIcon::Normal, QIcon::Selected}) {
            const QPixmap pixmap = icon->pixmap(QSize(c.size, c.size), mode, QIcon::Off);
            // The coordinates below count from this exact size, and QIcon::pixmap() may return a
            // smaller pixmap than the one asked for.
            ASSERT_EQ(pixmap.size(), QSize(c.size, c.size));
            EXPECT_EQ(PixelOf(pixmap, c.x0, c.y0), red) << c.size;
            EXPECT_EQ(PixelOf(pixmap, c.x0 + 99, c.y0 + 59), red) << c.size;
            // The black frame lies just outside the picture on all four sides.
            for (const QPoint& p : {QPoint(c.x0 - 1, c.y0 + 30), QPoint(c.x0 + 100, c.y0 + 30),
                                    QPoint(c.x0 + 50, c.y0 - 1), QPoint(c.x0 + 50, c.y0 + 60)})
                EXPECT_EQ(PixelOf(pixmap, p.x(), p.y()), qRgb(0, 0, 0)) << c.size << " at " << p.x() << "," << p.y();
            // Two pixels left of the picture is the first pixel outside the black frame, where a
            // white frame begins if there is one.
            const QRgb beyond = PixelOf(pixmap, c.x0 - 2, c.y0 + 30);
            EXPECT_EQ(beyond == qRgb(255, 255, 255), c.whiteFrame) << c.size;
            // The corner shows the backing image of the mode.
            const QImage& base = mode == QIcon::Normal ? normalBase : selectedBase;
            // Taken at the middle of the top edge, row 3, well above the picture and its frames
            // (y0 is at least 25). Red and blue together may differ by 6, so the icon's scaling
            // need not match QImage::scaled() to the last digit.
            const QRgb expectedCorner = base.scaled(c.size, c.size).pixel(c.size / 2, 3) | 0xff000000u;
            const QRgb corner = PixelOf(pixmap, c.size / 2, 3);
            EXPECT_LE(std::abs(qRed(corner) - qRed(expectedCorner)) + std::abs(qBlue(corner) - qBlue(expectedCorner)),
                      6)
                << c.size << " mode " << mode;
        }
    }
}

// CMYK pictures and pictures larger than the thumbnail give no icon. A 40 x 30 picture in 100 x
// 100 covers x 30 to 69 and y 35 to 64, so the pixel read at (50, 50) lies inside it.
TEST_F(StripTest, PicturesKeepTheirColoursOrGiveNoIcon)
{
    const struct {
        const char* what;
        PixelFormat format;
        std::vector<unsigned char> samples;
        int w, h;
        bool made;
        QRgb shown;
    } cases[] = {
        {"rgb", PixelFormat(ColorModelRGB, 3, false), {200, 30, 10}, 40, 30, true, qRgb(200, 30, 10)},
        {"rgb with alpha", PixelFormat(ColorModelRGB, 3, true), {200, 30, 10, 255}, 40, 30, true, qRgb(200, 30, 10)},
        {"gray", PixelFormat(ColorModelGray, 1, false), {90}, 40, 30, true, qRgb(90, 90, 90)},
        {"cmyk", PixelFormat(ColorModelCMYK, 4, false), {0, 0, 0, 0}, 40, 30, false, 0},
        {"wider than the thumbnail", PixelFormat(ColorModelRGB, 3, false), {1, 2, 3}, 101, 30, false, 0},
    };
    for (const auto& c : cases) {
        const auto icon = strip->MakeThumbnailIcon(Picture(c.w, c.h, c.format, c.samples), QSize(100, 100));
        EXPECT_EQ(bool(icon), c.made) << c.what;
        // An icon that is missing against expectation is reported above and must not be
        // dereferenced here; the remaining cases still run.
        if (icon && c.made) {
            EXPECT_EQ(PixelOf(icon->pixmap(QSize(100, 100)), 50, 50), c.shown) << c.what;
        }
    }
}

// Nearness is counted in rows from the current one, row 2 (file 12). Rows 1 and 3 are both one
// away and rows 0 and 4 both two away; such ties go to the file queued first. Taking a file
// removes it from the queue, and -1 means the queue is empty.
TEST_F(StripTest, TheQueueHandsOutTheNearestImageFirst)
{
    Prepare(5);
    std::vector<int> order;
    for (int file = strip->TakeNextPendingFile(); file >= 0; file = strip->TakeNextPendingFile())
        order.push_back(file);
    EXPECT_EQ(order, (std::vector<int>{12, 11, 13, 10, 14})) << "row 0 was queued before row 4";

    // Queued in the other order, row 4 wins the tie.
    std::vector<int> indexes;
    // The queue is empty at this point. File 14 is queued before file 10, and since setSelected()
    // leaves the current row at 2, both are two rows away and only the queue order decides.
    strip->SelectAll(false);
    strip->item(4)->setSelected(true);
    strip->SelectedFileIndexes(indexes);
    strip->item(4)->setSelected(false);
    strip->item(0)->setSelected(true);
    strip->SelectedFileIndexes(indexes);
    EXPECT_EQ(strip->TakeNextPendingFile(), 14);
    EXPECT_EQ(strip->TakeNextPendingFile(), 10);
    EXPECT_EQ(strip->TakeNextPendingFile(), -1);
    // Queues all five files again and returns their number; the nearest, file 12, is the next to
    // come out.
    EXPECT_EQ(strip->CollectItems(), 5);
    EXPECT_EQ(strip->TakeNextPendingFile(), 12);
}

// The last row, file 17, is current before each removal, and it loses that place even in the cases
// where it is not removed itself. One signal carries the old and the new file index. With nothing
// left it carries 0 and 0, while FileIndexOf() gives -1 for the missing item.
TEST_F(StripTest, RemovingFilesMakesTheRowBeforeTheFirstRemovedOneCurrent)
{
    const struct {
        QList<int> removed;
        int count;
        int currentFile;
        QList<QVariantList> signalled;
    } cases[] = {
        {{10, 15}, 6, 14, {{17, 14}}},
        {{12, 13}, 6, 11, {{17, 11}}},
        {{10, 11, 12, 13, 14, 15, 16, 17}, 0, -1, {{0, 0}}},
    };
    for (const auto& c : cases) {
        Prepare(8);
        strip->ScrollToItem(7, QItemSelectionModel::ClearAndSelect, false, false, false);
        strip->CollectItems();
        // Created after ScrollToItem, so that the move to row 7 is not counted.
        QSignalSpy changes(strip, &MultipleThumbnailsWidget::CurrentItemChangedSignal);
        strip->filesRemoved(c.removed);
        EXPECT_EQ(strip->count(), c.count);
        EXPECT_EQ(MultipleThumbnailsWidget::FileIndexOf(strip->currentItem()), c.currentFile);
        // Compares the whole list, so an additional signal fails the test as well as a wrong one.
        EXPECT_EQ(QList<QVariantList>(changes.begin(), changes.end()), c.signalled);
        // Removed files leave the queue too.
        std::vector<int> queued;
        for (int file = strip->TakeNextPendingFile(); file >= 0; file = strip->TakeNextPendingFile())
            queued.push_back(file);
        EXPECT_EQ(int(queued.size()), c.count);
        for (int file : queued)
            EXPECT_FALSE(c.removed.contains(file)) << file;
    }
}

TEST_F(StripTest, AShortMovementIsAClickALongerOneDragsTheStrip)
{
    const struct {
        int dx;
        int currentRow;
        int barValue;
    } cases[] = {
        {-10, 1, 0},  // 10 pixels: still a click, on the item under the release (row 1)
        {10, 2, 0},   // a click on row 2, the current and only selected one: nothing
        {-11, 2, 11}, // a drag: the strip follows the mouse
        {60, 2, -20}, // pulled past its start: a third of the way
    };
    for (const auto& c : cases) {
        Prepare(8);
        // Leaves room for the drags below: at the far end of its range the bar could not follow
        // the mouse by the full distance.
        ASSERT_GT(strip->ScrollMaximum(), 100);
        QSignalSpy changes(strip, &MultipleThumbnailsWidget::CurrentItemChangedSignal);
        // 5 pixels inside row 2, near row 1.
        const QPoint start(strip->visualItemRect(strip->item(2)).left() + 5, 60);
        Mouse(QEvent::MouseButtonPress, start);
        Mouse(QEvent::MouseMove, start + QPoint(c.dx, 0));
        // Read while the button is still down, because this is the position during the drag. The
        // 60 pixel pull gives -60 / 3 = -20, outside the normal range that starts at 0.
        EXPECT_EQ(strip->horizontalScrollBar()->value(), c.barValue) << c.dx;
        Mouse(QEvent::MouseButtonRelease, start + QPoint(c.dx, 0));
        EXPECT_EQ(strip->currentRow(), c.currentRow) << c.dx;
        EXPECT_EQ(changes.size(), c.currentRow == 2 ? 0 : 1) << c.dx;
    }
}

// Shift selects from the current row to the clicked one and wins over Ctrl when both are held.
// Ctrl toggles a single row but cannot deselect the current one. Neither moves the current row;
// only a plain click does. Alt clicks have no effect.
TEST_F(StripTest, ClickModifiersPickTheCurrentImageOrTheSelection)
{
    const struct {
        const char* what;
        int row;
        Qt::KeyboardModifiers modifiers;
        int currentRow;
        std::set<int> selected;
        int currentChanges;
        int selectionChanges;
    } cases[] = {
        {"plain click", 3, Qt::NoModifier, 3, {3}, 1, 1},
        {"shift click", 3, Qt::ShiftModifier, 2, {2, 3}, 0, 1},
        {"shift click before", 0, Qt::ShiftModifier | Qt::ControlModifier, 2, {0, 1, 2}, 0, 1},
        {"ctrl click", 0, Qt::ControlModifier, 2, {0, 2}, 0, 1},
        {"ctrl click on the current", 2, Qt::ControlModifier, 2, {2}, 0, 0},
        {"click on the current", 2, Qt::NoModifier, 2, {2}, 0, 0},
        {"alt click", 3, Qt::AltModifier, 2, {2}, 0, 0},
    };
    for (const auto& c : cases) {
        Prepare(8);
        // Both spies follow Prepare(), which replaces the strip and makes selection changes of its
        // own.
        QSignalSpy current(strip, &MultipleThumbnailsWidget::CurrentItemChangedSignal);
        QSignalSpy selection(strip, &QListWidget::itemSelectionChanged);
        const QPoint at = CentreOf(c.row);
        Mouse(QEvent::MouseButtonPress, at, c.modifiers);
        Mouse(QEvent::MouseButtonRelease, at, c.modifiers);
        EXPECT_EQ(strip->currentRow(), c.currentRow) << c.what;
        EXPECT_EQ(SelectedRows(), c.selected) << c.what;
        EXPECT_EQ(current.size(), c.currentChanges) << c.what;
        EXPECT_EQ(selection.size(), c.selectionChanges) << c.what;
    }
}

// Left and Up go back, Right and Down go forward, and each key starts from the row the previous
// one left. Three of them move: 2 to 1, 1 to 0 and 0 to 1.
TEST_F(StripTest, ArrowKeysStepThroughTheImages)
{
    Prepare(3);
    QSignalSpy changes(strip, &MultipleThumbnailsWidget::CurrentItemChangedSignal);
    const struct {
        int key;
        bool repeat;
        int row;
    } keys[] = {
        {Qt::Key_Right, false, 2}, // already the last: without wrapping nothing happens
        {Qt::Key_Left, false, 1},  {Qt::Key_Up, false, 0},
        {Qt::Key_Up, false, 0},    {Qt::Key_Down, true, 0}, // auto-repeat is ignored
        {Qt::Key_Down, false, 1},  {Qt::Key_A, false, 1},
    };
    for (const auto& k : keys) {
        QKeyEvent press(QEvent::KeyPress, k.key, Qt::NoModifier, QString(), k.repeat);
        QApplication::sendEvent(strip, &press);
        EXPECT_EQ(strip->currentRow(), k.row) << k.key;
        // An arrow key is accepted even at an end where it moves nothing, so it does not travel on
        // to the parent. Auto-repeats and other keys are left unaccepted.
        EXPECT_EQ(press.isAccepted(), !k.repeat && k.key != Qt::Key_A) << k.key;
    }
    EXPECT_EQ(changes.size(), 3);
    EXPECT_EQ(SelectedRows(), std::set<int>{1});

    // The last constructor argument turns wrapping on: next from row 2 of 3 gives row 0, and
    // previous from there gives row 2 again.
    auto* ring = new MultipleThumbnailsWidget(&window, 50, 0.0f, Qt::Horizontal, false, 0.0f, true);
    // Stepping with no items is the edge case for wrapping, as there is no row to wrap to.
    ring->GotoPreviousImage();
    EXPECT_EQ(ring->count(), 0) << "an empty ring stays empty";
    for (int i = 0; i < 3; ++i)
        ring->AddImageItem(i, RgbPicture(10, 10, qRgb(1, 2, 3)), QString(), QString());
    ring->ScrollToItem(2, QItemSelectionModel::ClearAndSelect, false, false, false);
    ring->GotoNextImage();
    EXPECT_EQ(ring->currentRow(), 0);
    ring->GotoPreviousImage();
    EXPECT_EQ(ring->currentRow(), 2);
}

} // namespace
} // namespace didora
