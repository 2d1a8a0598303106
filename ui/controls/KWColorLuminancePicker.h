#pragma once
// The vertical strip of the colour dialog: the dominant component from 255 at
// the top to 0 at the bottom, with the other two components held at the
// field's values, and a pointer at the current value on its right. A press or
// a drag sets the value from the pointer's row and reports it twice, as the
// dominant value (hue in degrees) and as the colour it makes, on every press
// and move, changed or not.
//
// Its value runs 0..255 also for hue (the hue scaled by 255 / 360). The
// gradient is cached like the field's. UI thread only.

#include "ui/controls/ColorComponents.h"

#include <QPixmap>
#include <QWidget>

namespace didora {

class KWColorLuminancePicker : public QWidget {
    Q_OBJECT
public:
    explicit KWColorLuminancePicker(QWidget* parent = nullptr);
    ~KWColorLuminancePicker() override;

    int Value() const { return value; }
    int DominantComponent() const { return dominant; }
    /// The colour of the value and the two other components.
    QColor CurrentColor() const;

public slots:
    /// Stores the component and the two others, asks for the current colour
    /// (needCurrentColor) and repaints.
    void setDominantColorComponent(int component);
    /// Sets the value (limited to 0..255) without emitting.
    void setDominantValue(int v);
    /// Stores the other two components and emits the colour they make.
    void setNonDominantComponentValues(didora::KWColorComponentValue first, didora::KWColorComponentValue second);
    /// Takes the three values from the colour; nothing is emitted.
    void setCurrentColor(const QColor& color);

signals:
    void newColor(const QColor& color);
    void newDominantValue(int dominant_value);
    void needCurrentColor();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    /// The colour the strip shows for the dominant value `e`.
    QColor ColorForValue(int e) const;
    void PickAt(int y);
    void DropCache();
    /// Rows between the panel's top and bottom ends, at least 1.
    int Travel() const;

    int value = 100;
    KWColorComponentValue first{DominantHue, 100.0f};
    KWColorComponentValue second{DominantSaturation, 100.0f};
    QPixmap cachedImage;
    int dominant = DominantBrightness;
};

} // namespace didora
