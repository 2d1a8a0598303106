/*
 * Shows a strip of thumbnails in a list whose scroll position the widget controls itself. Items
 * carry their file index in Qt::UserRole and wait in pendingItems until TakeNextPendingFile hands
 * them out, nearest to the current row first. The scroll bar is given the whole int range while
 * the real one is kept in scrollMin and scrollMax, so a drag can pull the strip past its ends and
 * an animation bring it back. Keys, clicks and removals change the current item through
 * ScrollToItem, while mouse moves write to the bar directly.
 */
#include "ui/preview/MultipleThumbnailsWidget.h"

#include "image/qt/MessageBoxSeam.h"
#include "ui/controls/SignalBlockScope.h"
#include "ui/controls/UiIcons.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

namespace didora {
namespace {

const char* const kItemStyleSheet =
    "QListView::item {border: 0px none #000000;selection-color: black;selection-background-color: black;}";

// Halves go upwards, also below zero: 2.5 gives 3 and -2.5 gives -2.
int RoundHalfUp(float v)
{
    return static_cast<int>(std::floor(v + 0.5f));
}

} // namespace

void ScaleRectToFit(const Rect& source, double fractionX, double fractionY, const QSize& target, Rect& result,
                    double& scale)
{
    // An empty source gets scale 0, which puts every edge at 0; the checks at the end then widen
    // the result to one pixel each way.
    if (source.Width() <= 0 || source.Height() <= 0) {
        scale = 0.0;
    } else {
        // The smaller of the two scales makes both sides fit. A 200 x 100 source with fractions of
        // 1 and a 100 x 100 target gives min(0.5, 1) = 0.5, so 100 x 50.
        scale = std::min(fractionX * target.width() / source.Width(), fractionY * target.height() / source.Height());
    }
    // The edges are scaled, not the width and height, so the result's position scales too and its
    // size may differ by a pixel from the scaled size.
    const auto scaled = [scale](int32_t v) { return static_cast<int32_t>(std::floor(v * scale + 0.5)); };
    result = Rect(scaled(source.left), scaled(source.top), scaled(source.right), scaled(source.bottom));
    if (result.Width() <= 0)
        result.SetBottomRight(IntPoint(result.left + 1, result.bottom));
    if (result.Height() <= 0)
        result.SetBottomRight(IntPoint(result.right, result.top + 1));
}

MultipleThumbnailsWidget::MultipleThumbnailsWidget(QWidget* parent, int minimumHalfSize, float spacing,
                                                   Qt::Orientation stripOrientation, bool names, float ratio,
                                                   bool wrapAround)
    : QListWidget(parent), gridSpacing(spacing), orientation(stripOrientation), showNames(names), aspectRatio(ratio),
      wrap(wrapAround)
{
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // Dragging and animation work in pixels, so the bar's value must count pixels and not items.
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The bars are hidden but still hold the position: every movement of the strip goes through
    // the value of scrollBar.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setViewMode(QListView::IconMode);
    setUniformItemSizes(true);
    setResizeMode(QListView::Adjust);
    setSpacing(0);
    setWordWrap(false);
    setTextElideMode(Qt::ElideMiddle);

    if (orientation == Qt::Horizontal) {
        itemSize = height();
        setFlow(QListView::LeftToRight);
        setWrapping(false);
        scrollBar = horizontalScrollBar();
    } else {
        itemSize = width();
        setWrapping(true);
        scrollBar = verticalScrollBar();
    }
    itemSize = std::max(itemSize, 2 * minimumHalfSize);

    connect(scrollBar, &QScrollBar::rangeChanged, this, &MultipleThumbnailsWidget::OnRangeChanged);
    scrollAnimation.reset(new QPropertyAnimation(scrollBar, "value"));
    connect(scrollAnimation.get(), &QPropertyAnimation::finished, this,
            &MultipleThumbnailsWidget::OnScrollAnimationFinished);
    // Takes over the range the bar already has, without waiting for its first change. It must
    // follow the creation of the animation, whose state OnRangeChanged reads.
    OnRangeChanged(scrollBar->minimum(), scrollBar->maximum());

    clock.start();
    normalBase.reset(new QImage(UiPixmap(QStringLiteral("strip-base-normal")).toImage()));
    selectedBase.reset(new QImage(UiPixmap(QStringLiteral("strip-base-selected")).toImage()));
    SetItemStyleSheet(QString());
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes layouts ask heightForWidth for the strip's height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

MultipleThumbnailsWidget::~MultipleThumbnailsWidget()
{
    // The animation drives the scroll bar, which the list destroys.
    scrollAnimation->stop();
    scrollAnimation.reset();
}

int MultipleThumbnailsWidget::FileIndexOf(const QListWidgetItem* item)
{
    return item ? item->data(Qt::UserRole).toInt() : -1;
}

QListWidgetItem* MultipleThumbnailsWidget::ItemOfFile(int fileIndex) const
{
    for (int row = 0; row < count(); ++row) {
        if (FileIndexOf(item(row)) == fileIndex)
            return item(row);
    }
    return nullptr;
}

void MultipleThumbnailsWidget::SetItemStyleSheet(const QString& extra)
{
    // Replaces the whole sheet, so extra rules from an earlier call are lost while the basic item
    // rules stay.
    setStyleSheet(QString::fromLatin1(kItemStyleSheet) + extra);
}

// Stretches the base over the whole pixmap, then centres the picture on it at its own size. The
// frames are drawn before the picture, which therefore covers whatever reaches into its area.
bool MultipleThumbnailsWidget::DrawThumbnail(QPixmap& pixmap, const QImage& base, const QImage& picture,
                                             const QSize& size) const
{
    pixmap = QPixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(size)), base, QRectF(base.rect()));

    const int w = picture.width();
    const int h = picture.height();
    const int x0 = (size.width() - w) / 2;
    const int y0 = (size.height() - h) / 2;
    // The margin is that of the tighter side. In a 100 pixel square an 80 x 60 picture has margin
    // 10 and a white frame of 2, one 84 wide has 8 and a frame of 1, and one 90 wide has 5 and no
    // white frame.
    const int margin = std::min(size.width() - w, size.height() - h) / 2;
    const int frame = margin > 9 ? 2 : margin >= 8 ? 1 : 0;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    if (frame > 0) {
        QPen white(Qt::white, frame, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin);
        white.setCosmetic(true);
        painter.setPen(white);
        painter.drawRect(QRect(QPoint(x0 - 2, y0 - 2), QPoint(x0 + w + 1, y0 + h + 1)));
    }
    QPen black(Qt::black, 1, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin);
    black.setCosmetic(true);
    painter.setPen(black);
    // An outline drawn without smoothing ends one pixel beyond the QRect's right and bottom, at x0
    // + w and y0 + h, so the black line runs just outside the picture on all four sides.
    painter.drawRect(QRect(QPoint(x0 - 1, y0 - 1), QPoint(x0 + w - 1, y0 + h - 1)));
    painter.restore();

    painter.drawImage(QPoint(x0, y0), picture);
    return true;
}

// Returns null when the image does not pass the size test, has a layout not handled here, or
// cannot be drawn; callers must check. Otherwise the icon holds one pixmap on the normal base and
// one on the selected base.
boost::shared_ptr<QIcon> MultipleThumbnailsWidget::MakeThumbnailIcon(const Image<unsigned char>& image,
                                                                     const QSize& size) const
{
    boost::shared_ptr<QIcon> icon;
    if (!image.Bounds().IsInside(Rect(0, 0, size.width(), size.height())))
        return icon;

    // The picture is read in place; a layout QImage cannot read would make
    // it run past the pixels.
    const PixelFormat& format = image.format;
    QImage::Format layout = QImage::Format_Invalid;
    if (format.colorModel == ColorModelRGB && format.colorChannels == 3 && !format.hasAlpha)
        layout = QImage::Format_RGB888;
    else if (format.colorModel == ColorModelRGB && format.colorChannels == 3 && format.hasAlpha && format.alphaLast)
        layout = QImage::Format_RGBA8888;
    else if (format.colorModel == ColorModelGray && format.colorChannels == 1 && !format.hasAlpha)
        layout = QImage::Format_Grayscale8;
    if (layout == QImage::Format_Invalid || image.buffer.channels != format.samplesPerPixel)
        return icon;

    try {
        // This QImage only refers to the caller's pixels. Both pixmaps are painted from it before
        // the method returns, so the icon does not depend on the image afterwards.
        const QImage picture(image.Data(), image.Width(), image.Height(), image.buffer.rowBytes, layout);
        QPixmap normal;
        QPixmap selected;
        DrawThumbnail(normal, *normalBase, picture, size);
        DrawThumbnail(selected, *selectedBase, picture, size);
        icon.reset(new QIcon(normal));
        icon->addPixmap(selected, QIcon::Selected, QIcon::Off);
    } catch (const std::bad_alloc&) {
        // A half-made icon is dropped so that callers see a plain null. Only lack of memory is
        // reported to the user; other exceptions end in a null icon without a message.
        icon.reset();
        MessageBoxRequest request;
        request.title = QStringLiteral("Didora");
        request.text = tr("The filter ran out of available memory while rendering the preview image.");
        request.icon = QMessageBox::Critical;
        request.buttons = QMessageBox::Ok;
        request.parent = QApplication::focusWidget();
        MessageBoxSeam::Show(request);
    } catch (...) {
        icon.reset();
    }
    return icon;
}

// The item is added even when no icon could be made, so the file keeps its place in the strip and
// UpdateThumbnail can supply the picture later.
void MultipleThumbnailsWidget::AddImageItem(int fileIndex, const Image<unsigned char>& image, const QString& name,
                                            const QString& tooltip)
{
    auto* newItem = new QListWidgetItem;
    if (const boost::shared_ptr<QIcon> icon = MakeThumbnailIcon(image, QSize(itemSize, itemSize)))
        newItem->setIcon(*icon);
    newItem->setToolTip(tooltip.isEmpty() ? name : tooltip);
    if (showNames)
        newItem->setText(name);
    newItem->setData(Qt::UserRole, fileIndex);
    addItem(newItem);
    // The queue holds plain pointers to items owned by the list, so an item must leave it before
    // being deleted, as filesRemoved does.
    pendingItems.append(newItem);
}

void MultipleThumbnailsWidget::UpdateThumbnail(int fileIndex, const Image<unsigned char>& image, bool relayout)
{
    QListWidgetItem* target = ItemOfFile(fileIndex);
    if (!target)
        return;
    const boost::shared_ptr<QIcon> icon = MakeThumbnailIcon(image, QSize(itemSize, itemSize));
    // On failure the item keeps the icon it had.
    if (!icon)
        return;
    target->setIcon(*icon);
    if (relayout)
        UpdateItemLayout(size());
}

// Removes the pending item closest to the current row from the queue and returns its file index,
// or -1 when there is none. With row 2 current and rows 4 and 1 pending, the distances are 2 and
// 1, so row 1 goes first. On a tie the item queued earlier wins.
int MultipleThumbnailsWidget::TakeNextPendingFile()
{
    if (pendingItems.isEmpty())
        return -1;
    const int current = currentRow();
    // A start value beyond any real distance: with 5 items and row 2 current it is |2 - 15| = 13,
    // while no row is more than 4 away.
    qint64 bestDistance = std::abs(qint64(current) - 3 * qint64(count()));
    int best = -1;
    for (int i = 0; i < pendingItems.size(); ++i) {
        const qint64 distance = std::abs(qint64(current) - row(pendingItems[i]));
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    if (best < 0)
        return -1;
    return FileIndexOf(pendingItems.takeAt(best));
}

int MultipleThumbnailsWidget::CollectItems()
{
    // Starts the queue afresh with every item in row order, so files already handed out are handed
    // out again.
    pendingItems.clear();
    for (int row = 0; row < count(); ++row)
        pendingItems.append(item(row));
    return count();
}

// More than a getter: each selected item is also put back into the pending queue, unless it waits
// there already. SelectedFileIndexList reads the selection without that effect.
void MultipleThumbnailsWidget::SelectedFileIndexes(std::vector<int>& out)
{
    out.clear();
    for (QListWidgetItem* selectedItem : selectedItems()) {
        if (!pendingItems.contains(selectedItem))
            pendingItems.append(selectedItem);
        out.push_back(FileIndexOf(selectedItem));
    }
}

QList<int> MultipleThumbnailsWidget::SelectedFileIndexList() const
{
    QList<int> indexes;
    for (const QListWidgetItem* selectedItem : selectedItems())
        indexes.append(FileIndexOf(selectedItem));
    return indexes;
}

void MultipleThumbnailsWidget::SelectOnly(const QList<int>& rows)
{
    {
        // The widget's signals are held back during the loop, so listeners get one change for the
        // whole selection and never see it half done. The signal is sent even if nothing changed.
        SignalBlockScope block(this);
        for (int r = 0; r < count(); ++r)
            item(r)->setSelected(rows.contains(r));
    }
    emit itemSelectionChanged();
}

void MultipleThumbnailsWidget::SelectAll(bool select)
{
    {
        SignalBlockScope block(this);
        for (int r = 0; r < count(); ++r)
            item(r)->setSelected(select);
    }
    emit itemSelectionChanged();
}

void MultipleThumbnailsWidget::SelectCurrentOnly()
{
    // Listeners hear of two changes here, first the empty selection and then the current item
    // alone; without a current item the selection stays empty.
    SelectAll(false);
    if (QListWidgetItem* current = currentItem()) {
        {
            SignalBlockScope block(this);
            current->setSelected(true);
        }
        emit itemSelectionChanged();
    }
}

// Derives icon and cell size from the strip's extent across its direction. A horizontal strip 102
// high without names and with gridSpacing 0.1 has b = 100, so icons of 100 x 100 in cells of 110 x
// 100.
void MultipleThumbnailsWidget::UpdateItemLayout(const QSize& size)
{
    if (size.width() <= 0 || size.height() <= 0)
        return;
    const bool horizontal = orientation == Qt::Horizontal;
    const int b = horizontal ? size.height() - 2 : size.width();
    const float widen = 1.0f + gridSpacing;
    if (!showNames) {
        setIconSize(QSize(b, b));
        setGridSize(QSize(RoundHalfUp(float(b) * widen), b));
        return;
    }
    // Space for the name: twice the font's line height, taken from the first item, or 25 while the
    // list is empty.
    int t = 25;
    if (count() > 0) {
        const QVariant font = item(0)->data(Qt::FontRole);
        t = 2 * QFontMetrics(font.isValid() ? font.value<QFont>() : QFont()).height();
    }
    if (horizontal) {
        // A horizontal strip cannot grow in height, so the name's space is taken off the icon; in
        // a vertical one the cell becomes taller instead.
        setIconSize(QSize(b - t, b - t));
        setGridSize(QSize(RoundHalfUp(float(b - t) * widen), b));
    } else {
        setIconSize(QSize(b, b));
        const int gridHeight = orientation == Qt::Vertical ? b + t : b;
        setGridSize(QSize(RoundHalfUp(float(gridHeight) * widen), gridHeight));
    }
}

// The ratio counts along the strip over across it. With ratio 4 a horizontal strip 400 wide wants
// height 100, and a vertical one 100 wide wants 400. A ratio of about 0 gives -1, meaning no
// preference.
int MultipleThumbnailsWidget::heightForWidth(int width) const
{
    if (std::fabs(aspectRatio) > 1e-7f) {
        return orientation == Qt::Horizontal ? RoundHalfUp(float(width) / aspectRatio)
                                             : RoundHalfUp(float(width) * aspectRatio);
    }
    return -1;
}

void MultipleThumbnailsWidget::resizeEvent(QResizeEvent* event)
{
    QListWidget::resizeEvent(event);
    // The event is the viewport's (inside the frame); the layout measures
    // the whole strip.
    UpdateItemLayout(size());
    const int w = iconSize().width();
    // itemSize is the size thumbnails are rendered at, with slack so that small resizes do not
    // change it. From 100, an icon size of 110 raises it to 132; it then stays for icon sizes from
    // 110 to 132, and 109 lowers it to 109.
    if (itemSize < w) {
        itemSize = RoundHalfUp(1.2f * float(w));
        const QSize wanted(itemSize, itemSize);
        for (int r = 0; r < count(); ++r) {
            QListWidgetItem* entry = item(r);
            const QIcon old = entry->icon();
            // The existing icons are only stretched to the new size, in both states, so no cell
            // shows a picture that is too small.
            QIcon grown(old.pixmap(wanted, QIcon::Normal, QIcon::Off)
                            .scaled(wanted, Qt::IgnoreAspectRatio, Qt::FastTransformation));
            grown.addPixmap(old.pixmap(wanted, QIcon::Selected, QIcon::Off)
                                .scaled(wanted, Qt::IgnoreAspectRatio, Qt::FastTransformation),
                            QIcon::Selected, QIcon::Off);
            entry->setIcon(grown);
        }
        emit MaximumItemSizeChanged(itemSize);
    } else if (w < RoundHalfUp(float(itemSize) / 1.2f)) {
        itemSize = w;
        emit MaximumItemSizeChanged(w);
    }
    // The new layout moved the items, so the current one is brought back into view, at once and
    // without touching the selection.
    ScrollToItem(currentRow(), QItemSelectionModel::NoUpdate, false, false, false);
}

int MultipleThumbnailsWidget::ClampToRange(qint64 value) const
{
    return static_cast<int>(std::clamp<qint64>(value, scrollMin, scrollMax));
}

// Lets the strip follow at a third of the speed beyond its ends: with a range of 0 to 300, 390
// becomes 330 and -30 becomes -10. Values inside the range pass unchanged.
int MultipleThumbnailsWidget::PulledBack(qint64 value) const
{
    if (value < scrollMin)
        value = scrollMin + (value - scrollMin) / 3;
    else if (value > scrollMax)
        value = scrollMax + (value - scrollMax) / 3;
    return static_cast<int>(std::clamp<qint64>(value, INT_MIN, INT_MAX));
}

void MultipleThumbnailsWidget::OnRangeChanged(int minRange, int maxRange)
{
    if (minRange == INT_MIN)
        return; // the widening below, coming back
    // The animation's end belongs to the old range, so it is cut short and its end position taken
    // at once, to be clamped to the new range below.
    if (scrollAnimation->state() == QAbstractAnimation::Running) {
        scrollAnimation->stop();
        scrollBar->setValue(scrollAnimation->endValue().toInt());
    }
    const int old = scrollBar->value();
    scrollMin = minRange;
    scrollMax = maxRange;
    // Stores the real range first, then opens the bar to all ints, since QScrollBar would
    // otherwise clamp positions past the ends. This emits rangeChanged again, which the check at
    // the top catches.
    scrollBar->setRange(INT_MIN, INT_MAX);
    scrollBar->setValue(ClampToRange(old));
}

void MultipleThumbnailsWidget::OnScrollAnimationFinished()
{
}

// Makes a row current, reports the old and new file index if asked, and brings the item into view.
// A row past the end is ignored; force repeats the selection and the report even when the row is
// already current.
void MultipleThumbnailsWidget::ScrollToItem(int row, QItemSelectionModel::SelectionFlags flags, bool emitChange,
                                            bool animate, bool force)
{
    if (row >= count())
        return;
    // Read before anything moves: setCurrentRow and scrollToItem shift the bar at once, and the
    // animation must start from where the strip stood.
    const int start = scrollBar->value();
    if (row != currentRow() || force) {
        const int oldRow = currentRow();
        QListWidgetItem* oldItem = item(oldRow);
        setCurrentRow(row, flags);
        QListWidgetItem* newItem = currentItem();
        if (emitChange && oldRow >= 0 && oldItem && newItem)
            emit CurrentItemChangedSignal(FileIndexOf(oldItem), FileIndexOf(newItem));
    }
    if (QListWidgetItem* current = currentItem()) {
        const QRect r = visualItemRect(current);
        const bool horizontal = orientation == Qt::Horizontal;
        const int nearGap = horizontal ? r.left() : r.top();
        const int farGap = horizontal ? (width() - 1) - r.right() : (height() - 1) - r.bottom();
        // Items within 50 pixels of an edge, or beyond it, are centred so that their neighbours
        // show. In a strip 500 wide an item whose right side is at 470 has a gap of 29 and is
        // centred. NoUpdate calls scroll no further than needed.
        const bool centre = std::min(nearGap, farGap) <= 50 && flags != QItemSelectionModel::NoUpdate;
        scrollToItem(current, centre ? QAbstractItemView::PositionAtCenter : QAbstractItemView::EnsureVisible);
    }
    // The bar accepts any int, so the list's own scrolling may pass the real ends; the clamp
    // brings the target back.
    const int target = ClampToRange(scrollBar->value());
    if (!isVisible() || !animate || start == target) {
        scrollBar->setValue(target);
        return;
    }
    scrollAnimation->stop();
    scrollAnimation->setStartValue(start);
    scrollAnimation->setEndValue(target);
    scrollAnimation->setDuration(animationDuration);
    scrollAnimation->setEasingCurve(QEasingCurve::OutCubic);
    scrollAnimation->start();
}

void MultipleThumbnailsWidget::GotoNextImage()
{
    const int n = count();
    if (wrap && n == 0)
        return;
    const int current = currentRow();
    // With wrap, the last of 5 rows gives (4 + 1) % 5 = 0; the check above keeps the modulo from
    // dividing by zero. Without wrap, the last row stays, and an empty strip gives -1, which
    // equals its current row.
    const int next = wrap ? (current + 1) % n : std::min(current + 1, n - 1);
    if (next != current)
        ScrollToItem(next, QItemSelectionModel::ClearAndSelect, true, true, false);
}

void MultipleThumbnailsWidget::GotoPreviousImage()
{
    const int n = count();
    if (wrap && n == 0)
        return;
    const int current = currentRow();
    // With wrap, both row 0 and no current row (-1) lead to the last row. Without it an empty
    // strip asks for row 0, which ScrollToItem turns down.
    const int previous = wrap ? (current <= 0 ? n - 1 : current - 1) : std::max(current - 1, 0);
    if (previous != current)
        ScrollToItem(previous, QItemSelectionModel::ClearAndSelect, true, true, false);
}

void MultipleThumbnailsWidget::keyPressEvent(QKeyEvent* event)
{
    // A held key moves one image per press; its repeats are left to the parent widget.
    if (event->isAutoRepeat()) {
        event->ignore();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        GotoPreviousImage();
        event->accept();
        return;
    case Qt::Key_Right:
    case Qt::Key_Down:
        GotoNextImage();
        event->accept();
        return;
    default:
        event->ignore();
    }
}

int MultipleThumbnailsWidget::AlongStrip(const QPoint& p) const
{
    return orientation == Qt::Horizontal ? p.x() : p.y();
}

// The base class is not called, so the list starts no selection or drag of its own; what the press
// means is decided on release. Stopping the animation lets the user catch a moving strip.
void MultipleThumbnailsWidget::mousePressEvent(QMouseEvent* event)
{
    dragging = false;
    pressPos = event->pos();
    pressValue = scrollBar->value();
    scrollAnimation->stop();
    clock.restart();
    samples.assign(1, Sample{AlongStrip(pressPos), 0});
    event->accept();
}

void MultipleThumbnailsWidget::mouseMoveEvent(QMouseEvent* event)
{
    // Without a button held there is no press to measure from.
    if (event->buttons() == Qt::NoButton)
        return;
    const int delta = AlongStrip(event->pos()) - AlongStrip(pressPos);
    // Up to 10 pixels still count as a click. Once passed, the drag follows every move, even back
    // near the press point.
    if (!dragging && std::abs(delta) <= 10)
        return;
    dragging = true;
    samples.push_back(Sample{AlongStrip(event->pos()), static_cast<int>(clock.elapsed())});
    // The strip follows the pointer, so the value runs the opposite way: 40 pixels to the left add
    // 40. It is measured from the press, so rounding does not add up.
    scrollBar->setValue(PulledBack(qint64(pressValue) - delta));
    event->accept();
}

void MultipleThumbnailsWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (dragging && samples.size() >= 2)
        Fling();
    else if (!dragging)
        Click(event->pos(), event->modifiers());
    dragging = false;
    event->accept();
}

// Lets the strip run on after a drag, at the pointer's last speed. It also runs at speed 0, which
// is how a strip released past an end returns to its range.
void MultipleThumbnailsWidget::Fling()
{
    const int now = static_cast<int>(clock.elapsed());
    const Sample& last = samples.back();
    float velocity = 0.0f;
    // A pointer at rest for more than 100 ms before the release gives no speed.
    if (now - last.milliseconds <= 100) {
        const Sample& beforeLast = samples[samples.size() - 2];
        // Two samples close in time make a poor measure, so below 50 ms the average since the
        // press is used. From position 200 at 0 ms to 100 at 80 ms, with the sample before at 70
        // ms, the speed is -100 / 80 = -1.25 pixels per ms.
        const Sample& reference = last.milliseconds - beforeLast.milliseconds >= 50 ? beforeLast : samples.front();
        const int elapsed = last.milliseconds - reference.milliseconds;
        if (elapsed > 0)
            velocity = float(last.position - reference.position) / float(elapsed);
    }
    // If animationDuration were 400, a speed of -1.25 would give 400 * 0.25 * -1.25 = -125, so the
    // value would rise by 125.
    const int distance = static_cast<int>(std::floor(float(animationDuration) * 0.25f * velocity + 0.5f));
    const int value = scrollBar->value();
    const int target = PulledBack(qint64(value) - distance);
    const bool valueInside = value >= scrollMin && value <= scrollMax;
    const bool targetInside = target >= scrollMin && target <= scrollMax;

    scrollAnimation->stop();
    scrollAnimation->setStartValue(value);
    // The end is always inside the range. A target outside it only selects OutBack, which runs
    // past the end and settles back; the widened bar makes room for that.
    scrollAnimation->setEndValue(ClampToRange(target));
    // A strip already past an end returns in half the time.
    scrollAnimation->setDuration(static_cast<int>(std::floor(0.5 + animationDuration * (valueInside ? 1.0 : 0.5))));
    scrollAnimation->setEasingCurve(targetInside ? QEasingCurve::OutCubic : QEasingCurve::OutBack);
    scrollAnimation->start();
}

void MultipleThumbnailsWidget::Click(const QPoint& position, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex index = indexAt(position);
    if (!index.isValid())
        return;
    const int clicked = index.row();
    const int current = currentRow();
    if (modifiers & Qt::ShiftModifier) {
        QList<int> rows;
        // The current row does not move, so it stays the fixed end of the run for further Shift
        // clicks.
        for (int r = std::min(clicked, current); r <= std::max(clicked, current); ++r)
            rows.append(r);
        SelectOnly(rows);
    } else if (modifiers & Qt::ControlModifier) {
        // Toggles one item and leaves the current row alone; the current item itself cannot be
        // toggled this way.
        if (clicked != current) {
            {
                SignalBlockScope block(this);
                item(clicked)->setSelected(!item(clicked)->isSelected());
            }
            emit itemSelectionChanged();
        }
    } else if (modifiers == Qt::NoModifier) {
        // Force is needed when the current row is clicked while several are selected: the row is
        // unchanged, yet the selection must shrink to it.
        if (!(selectedItems().size() == 1 && clicked == current))
            ScrollToItem(clicked, QItemSelectionModel::ClearAndSelect, true, true, true);
    }
}

void MultipleThumbnailsWidget::filesRemoved(QList<int> fileIndexes)
{
    int target = -1;
    for (int r = 0; r < count();) {
        QListWidgetItem* entry = item(r);
        // The row advances only past kept items, because a removal moves the next item into the
        // same row.
        if (!fileIndexes.contains(FileIndexOf(entry))) {
            ++r;
            continue;
        }
        // The row before the removed ones becomes current: with rows 2 and 3 of five removed,
        // target is 1. If row 0 goes, -1 is raised to 0 below.
        if (target == -1)
            target = r - 1;
        pendingItems.removeAll(entry);
        // takeItem gives up the list's ownership, so the item must be deleted here, after its
        // pointer has left the queue.
        delete takeItem(r);
    }
    ScrollToItem(std::max(target, 0), QItemSelectionModel::ClearAndSelect, true, true, true);
    // ScrollToItem does nothing on an empty list, so listeners are told here with the pair 0, 0.
    if (count() == 0)
        emit CurrentItemChangedSignal(0, 0);
}

} // namespace didora
