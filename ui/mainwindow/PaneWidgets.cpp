/*
 * Implements a tool button that signals double-clicks, a search field with a button inside it, and
 * a container for pages of controls. In the search field, the constructor reserves room for the
 * button and resizeEvent puts it there; both start from the same frame width and size hint, so
 * they must be changed together. The container picks its layout once, in the constructor, and
 * cannot switch later.
 */
#include "ui/mainwindow/PaneWidgets.h"

#include "effects/framework/PreferenceStyles.h"
#include "ui/controls/ButtonTabWidget.h"
#include "ui/controls/UiIcons.h"

#include <QFrame>
#include <QMouseEvent>
#include <QStyle>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>

namespace didora {

CustomButton::CustomButton(QWidget* parent) : QToolButton(parent)
{
}

// The signal goes out first. The base handler then treats the second press as an ordinary mouse
// press, so the button still goes down and clicks as usual.
void CustomButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    emit doubleClicked();
    QWidget::mouseDoubleClickEvent(event);
}

namespace {

int FrameWidth(const QWidget* w)
{
    return w->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
}

} // namespace

LineEditWithButton::LineEditWithButton() : QLineEdit(nullptr), clearButton(new QToolButton(this))
{
    clearButton->setObjectName(QStringLiteral("ClearSearchButton"));
    const QPixmap search = UiPixmap(QStringLiteral("search"));
    clearButton->setIcon(QIcon(search));
    // The pixmap's size is in device pixels and the icon size in logical ones: 32 pixels at a
    // ratio of 2 give 16.
    clearButton->setIconSize(search.size() / std::max(1.0, search.devicePixelRatio()));
    clearButton->setCursor(Qt::ArrowCursor);
    clearButton->setStyleSheet(
        QStringLiteral("QToolButton#ClearSearchButton { border: none; padding: 0px; background: transparent; }"));
    connect(clearButton, &QToolButton::clicked, this, &QLineEdit::clear);
    connect(this, &QLineEdit::textChanged, this, &LineEditWithButton::updateCloseButton);

    const int fw = FrameWidth(this);
    const QSize b = clearButton->sizeHint();
    // The padding keeps typed text from running under the button. With a button 20 wide and a
    // frame of 2 it is 23 pixels. The size hint is read only now because the icon and style set
    // above determine it.
    setStyleSheet(QStringLiteral("QLineEdit { padding-right: %1px; } ").arg(b.width() + fw + 1));
    const QSize hint = minimumSizeHint();
    setMinimumSize(std::max(hint.width(), b.height() + 2 * fw + 2), std::max(hint.height(), b.height() + 2 * fw + 2));
}

void LineEditWithButton::updateCloseButton(const QString& text)
{
    // Only the icon changes; the icon size from the constructor stays, so the reserved padding
    // still fits.
    clearButton->setIcon(UiIcon(text.isEmpty() ? QStringLiteral("search") : QStringLiteral("clear")));
}

void LineEditWithButton::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    const int fw = FrameWidth(this);
    const QSize b = clearButton->sizeHint();
    // rect().right() is the width less one. In a field of 200 by 26 with a frame of 2 and a button
    // of 20 by 20, x is 199 - 2 - 20 = 177 and y is (25 + 1 - 20) / 2 = 3.
    clearButton->move(rect().right() - fw - b.width(), (rect().bottom() + 1 - b.height()) / 2);
}

ControlLayoutWidget::ControlLayoutWidget(bool singlePageMode) : singlePage(singlePageMode)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    if (singlePage) {
        auto* frame = new QFrame;
        frame->setContentsMargins(0, 0, 0, 0);
        frame->setFrameShape(QFrame::Box);
        column = new QVBoxLayout(frame);
        column->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(frame);
        // Leaving here makes no tab connection, so in this mode currentChanged is not emitted by
        // itself; it takes a call to currentTabChanged.
        return;
    }
    tabs = new ButtonTabWidget;
    tabs->setContentsMargins(0, 0, 0, 0);
    tabs->setObjectName(QStringLiteral("parameterPane"));
    tabs->tabBar()->setStyleSheet(MakeFontStyleSheet(QStringLiteral("QTabBar"), 14, QString()));
    tabs->tabBar()->setObjectName(QStringLiteral("rightSidePane"));
    tabs->setUsesScrollButtons(true);
    outer->addWidget(tabs);
    connect(tabs, &QTabWidget::currentChanged, this, &ControlLayoutWidget::currentTabChanged);
}

void ControlLayoutWidget::currentTabChanged(int index)
{
    emit currentChanged(index);
}

} // namespace didora
