#pragma once
// The editor of a colour gradient parameter (Fire, Glow, Clouds and every
// gradient-coloured effect): a Smoothness slider, the gradient bar with a
// strip of opacity stops above it and a strip of colour stops below it, and
// an Opacity slider, a Delete button and a colour control for the selected
// stop.
//
// The user adds a stop by clicking a strip (the press goes on as a drag of
// the new stop), drags stops and their midpoints, pulls a stop off the editor
// to delete it, and sets the selected stop's colour or opacity. The model
// (ColorGradient) follows every step of a gesture, so the bar always shows
// the current gradient; the gradient text (ColorGradientData::ToString) is
// published once per finished gesture: ValueChanged(key, text), then
// AddUndoStep(). SetValueWithKey reads a text leniently, rebuilds the scene
// and emits nothing.
//
// At most 25 stops of each kind: a click that would add a 26th is refused.
// A stop at location 0 is pinned and cannot be deleted. The colour and
// opacity of the stop selected last seed new stops, remembered by value (they
// survive the stop's deletion and a new value). UI thread only.

#include "image/core/KWColor.h"
#include "ui/controls/GradientEditorItems.h"
#include "ui/controls/ParameterControl.h"

#include <QMap>

#include <memory>
#include <optional>

class QGraphicsScene;
class QGraphicsView;
class QPushButton;

namespace didora {

class ColorControl;
class IntSliderControl;

class ColorGradientControl : public ParameterControl {
    Q_OBJECT
public:
    explicit ColorGradientControl(int key);
    ~ColorGradientControl() override;

    QVector<int> ParameterKeys() const override;

    /// The gradient text of the model as it stands.
    QString ValueText() const;

    const ColorGradient& Model() const { return *model; }
    QGraphicsView* View() const { return view; }
    QGraphicsScene* Scene() const { return scene; }
    ColorGradientItem* Bar() const { return bar; }
    StopBackgroundItem* OpacityStrip() const { return opacityStrip; }
    StopBackgroundItem* ColorStrip() const { return colorStrip; }
    IntSliderControl* SmoothnessSlider() const { return smoothSlider; }
    IntSliderControl* OpacitySlider() const { return opacitySlider; }
    QPushButton* DeleteButton() const { return deleteButton; }
    ColorControl* Colors() const { return colorControl; }
    GradientStopItem* SelectedStop() const { return selectedStop; }
    const QMap<fixdec, GradientStopItem*>& ColorItems() const { return colorItems; }
    const QMap<fixdec, GradientStopItem*>& OpacityItems() const { return opacityItems; }

public slots:
    void SetValueWithKey(int in_key, QVariant val) override;

signals:
    void AddUndoStep();

protected:
    void changeEvent(QEvent* event) override;

private slots:
    void ColorItemPositionChanged(fixdec oldPos, fixdec newPos);
    void OpacityItemPositionChanged(fixdec oldPos, fixdec newPos);
    void HalfStopItemPositionChanged(GradientStopItem* stop, fixdec newPos);
    void onSliderSmoothChanged(int key, QVariant value);
    void onSliderOpacChanged(int key, QVariant value);
    void ColorChanged(KWColor color);
    void onBtnOpacDeleteClick();
    void onStopChangeRequested(GradientStopItem* item);
    void onStopSelected(GradientStopItem* item);
    void onStopValueChanged();
    void onPulledOff(GradientStopItem* item, bool state);
    void onStopRemoved(GradientStopItem* item);
    void onSendUpdate();
    void onOpacityChanged(fixdec val);
    void onNewOpacityStopRequest(QPointF xPos);
    void onNewColorStopRequest(QPointF xPos);

private:
    void ItemPositionChanged(StopType type, fixdec oldPos, fixdec newPos);
    void RebuildScene();
    GradientStopItem* CreateMarkerPair(StopType type, fixdec location, const KWColor& color, fixdec opacity,
                                       fixdec midpoint);
    void PlaceMidpoints(StopType type);
    void AddStopAt(StopType type, QPointF pos);
    void DeleteStop(GradientStopItem* item);
    void SetItemsEnabled(bool on);
    void ResetSelectionWidgets();
    void RepaintBar();
    void RepaintMarkers();
    void Publish();
    QMap<fixdec, GradientStopItem*>& ItemsOf(StopType type);

    int key;
    /// The colour and opacity that seed new stops: those of the stop of each
    /// kind selected last, as they were when it was last changed.
    std::optional<KWColor> lastColor;
    std::optional<fixdec> lastOpacity;
    std::unique_ptr<ColorGradient> model;
    IntSliderControl* smoothSlider = nullptr;
    QGraphicsView* view = nullptr;
    QGraphicsScene* scene = nullptr;
    IntSliderControl* opacitySlider = nullptr;
    QPushButton* deleteButton = nullptr;
    ColorControl* colorControl = nullptr;
    ColorGradientItem* bar = nullptr;
    StopBackgroundItem* opacityStrip = nullptr;
    StopBackgroundItem* colorStrip = nullptr;
    QMap<fixdec, GradientStopItem*> colorItems;
    QMap<fixdec, GradientStopItem*> opacityItems;
    GradientStopItem* selectedStop = nullptr;
};

} // namespace didora
