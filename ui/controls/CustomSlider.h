#pragma once
// The slider of the slider controls: a click puts the handle under the
// pointer at once (and a drag goes on from there), a double click reports
// itself instead of acting, the wheel is left to the surrounding page, and a
// symmetric range (minimum = -maximum) shows a centre mark above the groove,
// in the text colour.
// Tick marks are never drawn.

#include <QSlider>

namespace didora {

class CustomSlider : public QSlider {
    Q_OBJECT
public:
    explicit CustomSlider(Qt::Orientation orientation, QWidget* parent = nullptr);
    ~CustomSlider() override;

signals:
    /// The left button was released.
    void mouseWasReleased();
    void doubleClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace didora
