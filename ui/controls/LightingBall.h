#pragma once
// The shaded sphere of the lighting control (60 x 60): it shows the light of
// a LightingModel on a grey ball, and a press or a drag on it moves the
// light. The point under the pointer gives the direction (degrees
// counterclockwise from the right, as the screen shows it) and the
// inclination (90 at the centre, 0 on and outside the rim, never below the
// minimum); every press and move reports both (lightChanged) and a release
// ends the gesture (lightChangingDidEnd). Any button drags.
//
// The ball is shaded with the surfaces' LightPlaneShade from the sphere's
// surface gradient, rendered afresh on every paint. A disabled ball is a flat
// lighter grey. UI thread only.

#include "engines/LightingModel.h"

#include <QImage>
#include <QWidget>

namespace didora {

class LightingBall : public QWidget {
    Q_OBJECT
public:
    explicit LightingBall(QWidget* parent = nullptr);
    ~LightingBall() override;

    const LightingModel& State() const { return state; }
    /// The light shown; repaints.
    void SetState(const LightingModel& model);
    void SetMinimumInclination(double v) { minimumInclination = v; }
    double MinimumInclination() const { return minimumInclination; }

    /// The light of a point of the widget (see the class comment); also
    /// stores it, repaints and emits lightChanged.
    void LightFromPoint(const QPointF& point);
    /// The picture of the ball at the widget's size as it is painted
    /// (premultiplied ARGB, transparent outside the disc).
    QImage RenderBall() const;

signals:
    void lightChanged(double direction, double inclination);
    void lightChangingDidEnd();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    LightingModel state;
    double minimumInclination = 0.0;
    double maximumInclination = 90.0;
};

} // namespace didora
