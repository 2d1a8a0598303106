#pragma once
// The dials of RotationControl: a full circle for a direction and a quarter
// circle for an inclination (0 along the page, 90 straight up), each 55 x 55
// pixels.
//
// Angles are whole degrees counterclockwise from the direction pointing right
// on the screen. A press with the left button among the pressed buttons
// starts a drag: until the next button release anywhere, every mouse move of
// the program turns the dial and is swallowed (no other widget sees it), and
// the release turns it once more, is swallowed too and ends the drag with
// sendUndoStep(). Every turn emits newRotation with the raw angle: 0 to 360
// for the direction dial (a pointer exactly right of the centre gives 360,
// just above that line 0); the inclination dial measures around its corner
// point and reports whatever angle that gives, which its control folds into
// 0..90. UI thread only.

#include <QWidget>

namespace didora {

class RotationCanvas : public QWidget {
    Q_OBJECT
public:
    explicit RotationCanvas(QWidget* parent = nullptr);
    ~RotationCanvas() override;

    int Angle() const { return angle; }
    /// Sets the angle shown; emits nothing (the caller repaints).
    void SetAngle(int degrees) { angle = degrees; }
    bool IsDragging() const { return dragging; }

    /// Turns the dial toward a pointer at `globalPos` and emits newRotation;
    /// a pointer on the pivot itself changes nothing.
    virtual void UpdateAngleFromCursor(const QPoint& globalPos);

signals:
    void newRotation(int angle);
    void sendUndoStep();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    /// The angle of a pointer around a pivot given in widget coordinates.
    void TurnAround(const QPoint& pivot, const QPoint& globalPos);
    /// The outline colour: light on the dark panels, grey while disabled.
    QColor PenColor() const;

    int angle = 0;

private:
    bool dragging = false;
};

class InclinationCanvas : public RotationCanvas {
    Q_OBJECT
public:
    explicit InclinationCanvas(QWidget* parent = nullptr);
    ~InclinationCanvas() override;

    /// Measures around the quarter circle's corner, (12, height - 13).
    void UpdateAngleFromCursor(const QPoint& globalPos) override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace didora
