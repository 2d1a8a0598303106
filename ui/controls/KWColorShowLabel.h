#pragma once
// The two-part swatch of the colour dialog: the current colour above the
// colour the dialog started with. A click on the lower half goes back to the
// starting colour (colorReverted); a drag from the swatch carries the current
// colour to other widgets, and a colour dropped on it becomes the current
// colour of the swatch (colorDropped). UI thread only.

#include "image/core/KWColor.h"
#include "ui/controls/ColorComponents.h"

#include <QFrame>
#include <QRgb>

namespace didora {

class KWColorShowLabel : public QFrame {
    Q_OBJECT
public:
    /// Both halves show `initial`.
    explicit KWColorShowLabel(const KWColor& initial, QWidget* parent = nullptr);
    ~KWColorShowLabel() override;

    const KWColor& CurrentColor() const { return currentColor; }
    const KWColor& StartingColor() const { return startingColor; }
    /// The upper half; repaints, emits nothing.
    void SetCurrentColor(const KWColor& color);

signals:
    void colorDropped(QRgb color);
    void colorReverted(const didora::KWColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    KWColor currentColor;
    KWColor startingColor;
    bool pressed = false;
    int pressX = 0;
    int pressY = 0;
};

} // namespace didora
