#pragma once
// The square field of the colour dialog: it spans the two components that
// are not dominant (ColorComponents.h), the first across from the left, the
// second from 255 at the top to 0 at the bottom, at the dominant value the
// strip has set. A ring marks the current pair; a press or a drag on the
// field moves it there and reports the pair (newNonDominantValues), also
// when it did not change.
//
// The gradient is rendered once into a cached picture, re-rendered when the
// dominant component or value or the size changes; moving the ring repaints
// the cached picture only. UI thread only.

#include "ui/controls/ColorComponents.h"

#include <QFrame>
#include <QPixmap>

namespace didora {

class KWColorPicker : public QFrame {
    Q_OBJECT
public:
    explicit KWColorPicker(QWidget* parent = nullptr);
    ~KWColorPicker() override;

    /// 260 x 260 inside the frame.
    QSize sizeHint() const override;

    int DominantComponent() const { return dominant; }

public slots:
    /// Stores the component and the two it spans, then asks for the current
    /// colour (needCurrentColor).
    void setDominantColorComponent(int component);
    /// Hue in degrees when hue dominates, else 0..255.
    void setDominantValue(int value);
    /// Takes all three values from the colour; nothing is emitted.
    void setCurrentColor(const QColor& color);

signals:
    void newNonDominantValues(didora::KWColorComponentValue _1stComponent, didora::KWColorComponentValue _2ndComponent);
    void needCurrentColor();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    /// Hue runs across when saturation or brightness dominates.
    bool HueAcross() const;
    int AcrossValue(int x, int width) const;
    int DownValue(int y, int height) const;
    void PickAt(const QPoint& widgetPosition);
    void DropCache();

    QPixmap cachedImage; ///< null while it has to be rendered
    int dominantValue = 100;
    KWColorComponentValue first{DominantHue, 0.0f};
    KWColorComponentValue second{DominantSaturation, 0.0f};
    int dominant = DominantBrightness;
};

} // namespace didora
