#pragma once
// The colour square of a colour control (32 x 24): a 1-pixel outline (black,
// "#999999" when disabled) around the colour. A left click opens the colour
// dialog for the colour; OK puts the dialog's colour into the swatch and
// reports it (ColorPicked), Cancel leaves it. The swatch's colour is the
// control's value. UI thread only.

#include "image/core/KWColor.h"
#include "ui/controls/ColorComponents.h"

#include <QWidget>

namespace didora {

class ColorControlSwatch : public QWidget {
    Q_OBJECT
public:
    explicit ColorControlSwatch(QWidget* parent = nullptr);
    ~ColorControlSwatch() override;

    const KWColor& Color() const { return color; }
    /// Shows `c`; emits nothing.
    void SetColor(const KWColor& c);

public slots:
    /// Runs the colour dialog for the swatch's colour (nothing while one of
    /// this swatch is open).
    void OpenColorDialog();

signals:
    /// The dialog ended with OK; `color` is its result, now the swatch's.
    void ColorPicked(const didora::KWColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool pressed = false;
    KWColor color;
    bool dialogOpen = false;
};

} // namespace didora
