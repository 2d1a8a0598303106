/*
 * Builds a scrolling page around a column of controls and decides which wheel turns scroll it. The
 * layouts fix the inner widget's size to their contents, so it grows with the controls added, and
 * the scroll area moves over whatever does not fit.
 */
#include "ui/controls/TabWidget.h"

#include <QHBoxLayout>
#include <QPalette>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cstdlib>

namespace didora {

TabWidget::TabWidget()
{
    row = new QHBoxLayout;
    column = new QVBoxLayout;
    row->setSizeConstraint(QLayout::SetFixedSize);
    column->setSizeConstraint(QLayout::SetFixedSize);
    column->setContentsMargins(0, 0, 0, 0);
    row->setContentsMargins(4, 4, 4, 4);
    row->addLayout(column);
    row->addSpacing(10);

    auto* inner = new QWidget;
    inner->setObjectName(QStringLiteral("TabInner"));
    inner->setLayout(row);
    setWidget(inner);

    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QPalette palette = viewport()->palette();
    // A palette holds a separate brush for each colour group; one left out would paint the
    // background again when the window is inactive or disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setBrush(group, QPalette::Window, QBrush(Qt::NoBrush));
    viewport()->setPalette(palette);
    setFrameShape(QFrame::NoFrame);
    horizontalWheel = true;
}

TabWidget::~TabWidget() = default;

void TabWidget::wheelEvent(QWheelEvent* event)
{
    const QPoint delta = event->angleDelta();
    // Equal turns on both axes count as vertical.
    const bool horizontal = std::abs(delta.x()) > std::abs(delta.y());
    if (horizontal && !horizontalWheel) {
        event->ignore();
        return;
    }
    QScrollArea::wheelEvent(event);
}

} // namespace didora
