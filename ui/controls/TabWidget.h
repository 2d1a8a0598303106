#pragma once
// The scrolling page that holds one column of parameter controls; the effect
// window makes one per tab of its control panel. The column sits in an inner
// widget named "TabInner", 4 pixels from every side with 10 more pixels on
// its right; the vertical scroll bar is shown only while the column is taller
// than the page, the horizontal one never; the page has no frame and a
// transparent viewport. (The column keeps its width either way: the window
// leaves room for the scroll bar beside it.)
//
// A horizontal wheel turn is left to the parent while HorizontalWheel() is
// false; every other wheel event scrolls the page. UI thread only.

#include <QScrollArea>

class QHBoxLayout;
class QVBoxLayout;

namespace didora {

class TabWidget : public QScrollArea {
    Q_OBJECT
public:
    TabWidget();
    ~TabWidget() override;

    /// Where the page's controls go, one under the other (the first item of
    /// the inner widget's layout).
    QVBoxLayout* ControlColumn() const { return column; }

    bool HorizontalWheel() const { return horizontalWheel; }
    void SetHorizontalWheel(bool on) { horizontalWheel = on; }

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    bool horizontalWheel = true;
    QHBoxLayout* row = nullptr;
    QVBoxLayout* column = nullptr;
};

} // namespace didora
