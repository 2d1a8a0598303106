/*
 * Offers the effects in two icon grids and reports the chosen code through FilterModeChanged.
 * ShowAt builds the grids on first use, places the window beside the button and fades it in; a
 * click emits the code and fades it out, and the end of that fade hides the window. Each hide
 * event restarts the clock that MayOpen reads and emits -1, so a receiver gets -1 after a choice
 * as well. The visible flag follows the show, hide and close events.
 */
#include "ui/controls/FilterSwitchPopup.h"

#include "effects/framework/EffectCatalog.h"
#include "effects/framework/Filter.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/IHostAdapter.h"
#include "effects/framework/PreferenceStyles.h"
#include "image/core/FourCC.h"
#include "tools/icons/EffectIconResources.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPropertyAnimation>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace didora {

namespace {

constexpr int kTextureNoise = FourCC("lmtN");
constexpr int kFadeMs = 150;
/// A press this soon after the popup hid is the one that closed it.
constexpr qint64 kReopenGuardMs = 300;

// The timer starts on the first call, so only differences between two readings mean anything.
qint64 MonotonicMs()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

} // namespace

// The order here is the order of the icons in the grid; the 16 entries fill its four rows of four.
const QVector<int>& ShapeEffectCodes()
{
    static const QVector<int> codes{
        FourCC("lmbL"), FourCC("lmbV"), FourCC("lmcR"), FourCC("lmcO"), FourCC("lmdR"), FourCC("lmeL"),
        FourCC("lmeX"), FourCC("lmfI"), FourCC("lmgS"), FourCC("lmgL"), FourCC("lmiC"), FourCC("lmmT"),
        FourCC("lmrU"), FourCC("lmsH"), FourCC("lmsM"), FourCC("lmsD"),
    };
    return codes;
}

const QVector<int>& TextureEffectCodes()
{
    static const QVector<int> codes{
        FourCC("lmfU"), FourCC("lmbW"), FourCC("lmbM"), FourCC("lmcL"), FourCC("lmmE"), FourCC("lmLi"),
        FourCC("lmmA"), FourCC("lmrS"), FourCC("lmrI"), FourCC("lmsT"), FourCC("lmsW"), FourCC("lmsL"),
        FourCC("lmtN"), FourCC("lmwD"), FourCC("lmwE"), FourCC("lmwO"),
    };
    return codes;
}

// The name comes from the running filter when there is one, otherwise from the catalogue, and is
// "Unknown" if the code is not there either. The picture depends on the catalogue alone and is
// null for a code it lacks.
void EffectNameAndIcon(int code, QString& name, QPixmap& icon)
{
    const EffectCatalogEntry* found = nullptr;
    for (const EffectCatalogEntry& entry : InstalledEffectCatalog()) {
        if (entry.code == code)
            found = &entry;
    }
    const GeneralFilter* bridge = GeneralFilter::Instance();
    if (bridge && bridge->filter)
        name = bridge->filter->EffectDisplayName(code);
    else
        name = found ? QCoreApplication::translate("QObject", found->displayName) : QStringLiteral("Unknown");
    icon = QPixmap();
    if (found) {
        InitEffectIconResources();
        // The path is built from the untranslated name, so the picture does not depend on the
        // language.
        icon = QPixmap(EffectIconResourcePath(QString::fromLatin1(found->displayName)));
    }
}

bool HostImageIsCmyk()
{
    const GeneralFilter* bridge = GeneralFilter::Instance();
    // Without a host to ask, the image counts as not CMYK and no effect is disabled.
    if (!bridge || !bridge->hostAdapter)
        return false;
    return bridge->hostAdapter->PixelFormatOf(boost::shared_ptr<KWImageBuffer>()).colorModel == ColorModelCMYK;
}

FilterSwitchPopup::FilterSwitchPopup(QWidget* parent, const QSize& iconSize_)
    : QDialog(parent, Qt::Popup), iconSize(iconSize_), fadeAnimation(new QPropertyAnimation), clock(MonotonicMs)
{
    fadeAnimation->setTargetObject(this);
    fadeAnimation->setPropertyName("windowOpacity");
    connect(fadeAnimation.get(), &QAbstractAnimation::finished, this, &FilterSwitchPopup::OnShowHideAnimationFinished);
    RestartHiddenClock();
    hide();
}

FilterSwitchPopup::~FilterSwitchPopup()
{
    // The animation outlives nothing it animates.
    fadeAnimation->stop();
    fadeAnimation->setTargetObject(nullptr);
}

void FilterSwitchPopup::SetClock(Clock newClock)
{
    clock = std::move(newClock);
    // Readings of two clocks cannot be compared, so the hidden time is taken anew from the new
    // clock.
    RestartHiddenClock();
}

void FilterSwitchPopup::RestartHiddenClock()
{
    hiddenSince = clock();
}

qint64 FilterSwitchPopup::HiddenForMs() const
{
    return clock() - hiddenSince;
}

bool FilterSwitchPopup::MayOpen() const
{
    // At exactly 300 ms the popup still stays shut; from 301 ms it may open.
    return !visible && HiddenForMs() > kReopenGuardMs;
}

void FilterSwitchPopup::ShowAt(const QPoint& topLeft, const QPoint& bottomRight)
{
    BuildColumns();
    for (QListWidget* list : qAsConst(lists))
        list->clearSelection();

    // Made transparent before show(), so the window is not seen at its old position before it is
    // moved. adjustSize() must come before Placement, which needs the final size.
    setWindowOpacity(0.0);
    show();
    adjustSize();

    QWidget* owner = parentWidget() ? parentWidget() : this;
    const QScreen* screen = owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(topLeft, size());
    move(Placement(available, topLeft, bottomRight, size()));
    Fade(0.0, 1.0);
}

void FilterSwitchPopup::BuildColumns()
{
    // Built once and kept, so names and disabled entries stay as they were at the first opening.
    if (!built) {
        auto* row = new QHBoxLayout(this);
        QSize textSize(0, 0);
        const QFontMetrics metrics(font());
        // Measures the names of both lists first, so that the two columns get cells of the same
        // size.
        for (const QVector<int>* codes : {&ShapeEffectCodes(), &TextureEffectCodes()}) {
            for (int code : *codes) {
                QString name;
                QPixmap icon;
                EffectNameAndIcon(code, name, icon);
                const QRect bounds = metrics.boundingRect(name);
                textSize = textSize.expandedTo(bounds.size());
            }
        }
        auto* shape = new QWidget(this);
        AddEffectColumn(shape, tr("Shape"), textSize, ShapeEffectCodes());
        row->addWidget(shape, 0);
        auto* texture = new QWidget(this);
        AddEffectColumn(texture, tr("Texture"), textSize, TextureEffectCodes());
        row->addWidget(texture, 0);
        built = true;
    }
}

// Prefers the spot below the button with left edges aligned. If the popup would reach the right
// edge, it aligns right edges instead: on a screen from 0 to 1919, a button from 1800 to 1900 and
// a popup 400 wide give x = 1500. If it would reach the bottom, it goes above the button. Either
// switch is made only if the popup then stays clear of the opposite edge; otherwise the first
// position stands.
QPoint FilterSwitchPopup::Placement(const QRect& available, const QPoint& topLeft, const QPoint& bottomRight,
                                    const QSize& size)
{
    int x = topLeft.x();
    if (topLeft.x() + size.width() >= available.right()) {
        const int alignedRight = bottomRight.x() - size.width();
        if (alignedRight > available.left())
            x = alignedRight;
    }
    int y = bottomRight.y();
    if (bottomRight.y() + size.height() >= available.bottom()) {
        const int above = topLeft.y() - size.height();
        if (above > available.top())
            y = above;
    }
    return QPoint(x, y);
}

void FilterSwitchPopup::AddEffectColumn(QWidget* column, const QString& title, const QSize& textSize,
                                        const QVector<int>& codes)
{
    auto* layout = new QVBoxLayout(column);
    auto* heading = new QLabel(title);
    heading->setStyleSheet(MakeFontStyleSheet(QStringLiteral("*"), 18, QString()));
    layout->addWidget(heading, 0, Qt::AlignHCenter);

    // A square cell that holds the icon with its name below it, plus 20 pixels of room. A 50 x 50
    // icon and a text of 80 x 14 give max(50, 80, 64) + 20 = 100. The list is a little over four
    // cells wide and high, which matters because its scroll bars are switched off.
    const int cell = std::max({iconSize.width(), textSize.width(), iconSize.height() + textSize.height()}) + 20;
    auto* list = new QListWidget;
    list->setObjectName(QStringLiteral("filterSwitchIconList"));
    list->setMinimumSize(static_cast<int>(4.2 * cell), static_cast<int>(4.1 * cell));
    // A list of fixed layout places its icons once, at the size it has when
    // first shown: that must be this size, or the rows run past its edge.
    list->resize(list->minimumSize());
    list->setViewMode(QListView::IconMode);
    list->setResizeMode(QListView::Fixed);
    list->setMovement(QListView::Static);
    list->setGridSize(QSize(cell, cell));
    list->setIconSize(iconSize);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setFocusPolicy(Qt::NoFocus);
    connect(list, &QListWidget::itemClicked, this, &FilterSwitchPopup::OnItemClicked);

    const bool cmyk = HostImageIsCmyk();
    for (int code : codes) {
        QString name;
        QPixmap icon;
        EffectNameAndIcon(code, name, icon);
        auto* item = new QListWidgetItem(QIcon(icon), name);
        item->setData(Qt::UserRole, code);
        if (code == kTextureNoise && cmyk) {
            item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
            item->setToolTip(tr("This filter is unavailable in CMYK mode."));
        }
        list->addItem(item);
    }
    layout->addWidget(list);
    lists.append(list);
}

void FilterSwitchPopup::OnItemClicked(QListWidgetItem* item)
{
    if (!item)
        return;
    const int code = item->data(Qt::UserRole).toInt();
    // Asked again at the click, because the disabled state was set when the columns were built and
    // the image may have changed since.
    if (code == kTextureNoise && HostImageIsCmyk())
        return;
    // Emitted before the fade, so the choice takes effect at once and ahead of the -1 sent on
    // hiding.
    emit FilterModeChanged(code);
    Fade(1.0, 0.0);
}

void FilterSwitchPopup::Fade(double from, double to)
{
    // Stops a fade still under way, so that a click during the fade-in can turn it round.
    fadeAnimation->stop();
    fadeAnimation->setStartValue(from);
    fadeAnimation->setEndValue(to);
    fadeAnimation->setDuration(kFadeMs);
    fadeAnimation->start();
}

void FilterSwitchPopup::OnShowHideAnimationFinished()
{
    // Both fades end here and the opacity tells them apart: near 0 after fading out, 1 after
    // fading in.
    if (windowOpacity() < 0.05)
        hide();
}

void FilterSwitchPopup::showEvent(QShowEvent* event)
{
    // Watches the window active at the first show, once only; if none was found, the next show
    // tries again.
    if (!filterInstalled) {
        QWidget* watched = QApplication::activeWindow();
        if (watched && watched != this) {
            watched->installEventFilter(this);
            filterInstalled = true;
        }
    }
    visible = true;
    QDialog::showEvent(event);
}

void FilterSwitchPopup::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // The flag and the clock are set before the signal, so a slot that asks MayOpen already sees
    // the popup as just hidden.
    visible = false;
    RestartHiddenClock();
    emit FilterModeChanged(-1);
}

void FilterSwitchPopup::closeEvent(QCloseEvent* event)
{
    visible = false;
    RestartHiddenClock();
    QDialog::closeEvent(event);
}

// Hides the popup at once, without a fade, when the watched window moves, is resized or has its
// frame pressed, since the popup would not move along with it. Returning false lets the window
// handle the event as usual.
bool FilterSwitchPopup::eventFilter(QObject* watched, QEvent* event)
{
    Q_UNUSED(watched);
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::DragMove:
    case QEvent::NonClientAreaMouseButtonPress:
        if (visible) {
            fadeAnimation->stop();
            hide();
        }
        break;
    default:
        break;
    }
    return false;
}

} // namespace didora
