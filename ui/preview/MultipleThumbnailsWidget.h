#pragma once
// The strip of opened images of the standalone program: square thumbnails in
// a list, one per image, with the current image (the one being worked on)
// and a selection for batch work. A click picks an image, Shift and Ctrl
// select several, the arrow keys step through them, and a drag flings the
// strip with eased animations and a rubber-band overshoot at its ends.
//
// The strip neither loads nor renders images. The window adds items (a file
// index and an 8-bit picture already scaled to fit the thumbnail size, see
// ScaleRectToFit), asks TakeNextPendingFile which thumbnail to render next
// (nearest to the current image first), hands results in through
// UpdateThumbnail and reacts to CurrentItemChangedSignal (the current image
// changed) and MaximumItemSizeChanged (thumbnails must be rendered at a new
// size; CollectItems queues them all). The thumbnail size follows the strip's
// height with hysteresis: rendered 20 % larger than the icons when growing,
// rendered again once the icons shrink below about 83 % of it.
//
// Scrolling: the list's scroll bar along the strip keeps the whole int range
// so that a drag can pull the strip past its ends; the real range is kept in
// ScrollMinimum()..ScrollMaximum(), to which every scroll of the strip's own
// is clamped.
//
// UI thread only; the strip owns its items, icons and backing images.

#include "image/core/Image.h"
#include "image/core/Rect.h"

#include <QElapsedTimer>
#include <QIcon>
#include <QImage>
#include <QItemSelectionModel>
#include <QList>
#include <QListWidget>
#include <QPoint>
#include <QSize>
#include <QString>

#include <boost/shared_ptr.hpp>

#include <vector>

class QPropertyAnimation;
class QScrollBar;

namespace didora {

/// Fits `source` into `target` shrunk by the two fractions: scale = the
/// smaller of fractionX x target width / source width and fractionY x
/// target height / source height; every coordinate of `source` times scale,
/// rounded as floor(v + 0.5), with a side of 0 or less widened to 1 pixel.
/// A source without area gives scale 0 and a 1 x 1 result at its origin.
void ScaleRectToFit(const Rect& source, double fractionX, double fractionY, const QSize& target, Rect& result,
                    double& scale);

class MultipleThumbnailsWidget : public QListWidget {
    Q_OBJECT
public:
    /// `orientation` Qt::Horizontal (a row that scrolls sideways) or
    /// Qt::Vertical; the thumbnail size starts at the strip's height (width)
    /// and at least 2 x `minimumHalfSize`. `gridSpacing` widens each cell by
    /// that fraction of the icon; `aspectRatio` (0: none) is the height for
    /// width the strip asks of its layout; `wrap` lets next and previous go
    /// round the ends.
    MultipleThumbnailsWidget(QWidget* parent, int minimumHalfSize, float gridSpacing, Qt::Orientation orientation,
                             bool showNames, float aspectRatio, bool wrap);
    ~MultipleThumbnailsWidget() override;

    /// Appends an item for the file, with a thumbnail icon of `image` (which
    /// must fit ItemSize() x ItemSize()), `tooltip` (the name when empty) and
    /// the name as its text when names are shown; queues it for rendering.
    void AddImageItem(int fileIndex, const Image<unsigned char>& image, const QString& name, const QString& tooltip);
    /// Gives the first item of `fileIndex` a new thumbnail; with `relayout`
    /// the items are laid out again once an icon was made. Unknown indexes
    /// are ignored.
    void UpdateThumbnail(int fileIndex, const Image<unsigned char>& image, bool relayout);
    /// The queued item nearest to the current row (the earliest queued on a
    /// tie), taken out of the queue: its file index; -1 when none is queued.
    int TakeNextPendingFile();
    /// Queues every item in row order; returns how many there are.
    int CollectItems();
    /// The selected items' file indexes (selection order); each is queued
    /// for rendering when it is not queued already.
    void SelectedFileIndexes(std::vector<int>& out);
    /// The selected items' file indexes (selection order); nothing queued.
    QList<int> SelectedFileIndexList() const;
    /// Selects (or deselects) every item, then itemSelectionChanged once.
    void SelectAll(bool select);
    /// Leaves only the current item selected.
    void SelectCurrentOnly();
    /// The item style sheet followed by `extra`.
    void SetItemStyleSheet(const QString& extra);
    /// Makes `row` current (with the selection `flags`) when it differs from
    /// the current row or `force` is set, emitting CurrentItemChangedSignal
    /// with `emitChange` when there was a current item before; then scrolls
    /// it into view (centred when it stood within 50 pixels of an edge and
    /// flags are given), animated when asked and visible. Rows at or beyond
    /// the end are ignored.
    void ScrollToItem(int row, QItemSelectionModel::SelectionFlags flags, bool emitChange, bool animate, bool force);
    /// Lays the items out for a strip of `size`: icons of its height less 2
    /// (its width when vertical), less room for names when they are shown.
    void UpdateItemLayout(const QSize& size);
    /// The thumbnail icon of `image` centred on the backing image of `size`
    /// with a thin frame (a white one too when the margin allows), in a
    /// normal and a selected form; null when the image does not fit `size`
    /// or has a layout other than 8-bit RGB (with or without alpha) or gray.
    boost::shared_ptr<QIcon> MakeThumbnailIcon(const Image<unsigned char>& image, const QSize& size) const;

    int ItemSize() const { return itemSize; }
    int ScrollMinimum() const { return scrollMin; }
    int ScrollMaximum() const { return scrollMax; }
    /// The file index stored in `item`.
    static int FileIndexOf(const QListWidgetItem* item);

    /// With an aspect ratio: the width divided by it (horizontal) or times
    /// it (vertical), rounded; -1 without one.
    int heightForWidth(int width) const override;

signals:
    /// The current item changed: the previous and the new item's file index
    /// ((0, 0) once the strip became empty).
    void CurrentItemChangedSignal(int p_OldIndex, int p_NewIndex);
    /// Thumbnails are now wanted at this size.
    void MaximumItemSizeChanged(int p_NewMaximumItemSize);

public slots:
    /// Removes the items of the files and makes the row before the first
    /// removed one current.
    void filesRemoved(QList<int> fileIndexes);
    void GotoNextImage();
    void GotoPreviousImage();

protected slots:
    void OnRangeChanged(int minRange, int maxRange);
    void OnScrollAnimationFinished();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Sample {
        int position;
        int milliseconds;
    };

    int AlongStrip(const QPoint& p) const;
    /// A value past the real range pulled back to a third of its overshoot.
    int PulledBack(qint64 value) const;
    int ClampToRange(qint64 value) const;
    void Fling();
    void Click(const QPoint& position, Qt::KeyboardModifiers modifiers);
    void SelectOnly(const QList<int>& rows);
    QListWidgetItem* ItemOfFile(int fileIndex) const;
    bool DrawThumbnail(QPixmap& pixmap, const QImage& base, const QImage& picture, const QSize& size) const;

    int itemSize = 0;
    float gridSpacing = 0.0f;
    int orientation = Qt::Horizontal;
    bool showNames = false;
    float aspectRatio = 0.0f;
    QList<QListWidgetItem*> pendingItems;
    boost::shared_ptr<QImage> normalBase;
    boost::shared_ptr<QImage> selectedBase;
    bool wrap = false;
    bool dragging = false;
    QPoint pressPos;
    int pressValue = 0;
    QScrollBar* scrollBar = nullptr;
    boost::shared_ptr<QPropertyAnimation> scrollAnimation;
    QElapsedTimer clock;
    int scrollMin = 0;
    int scrollMax = 0;
    int animationDuration = 500;
    std::vector<Sample> samples;
};

} // namespace didora
