/*
 * Edits a whole gradient as one parameter value in text form. SetValueWithKey parses the text into
 * the model, and RebuildScene makes a marker and a midpoint item for each stop. Edits come back as
 * signals of the items, sliders and colour control; the slots here bring the model up to date,
 * have the bar repainted and, once an edit is complete, call Publish. Stops are keyed by location
 * both in the model and in the item maps, so the two have to change together. selectedStop decides
 * which stop the opacity slider, colour control and delete button act on.
 */
#include "ui/controls/ColorGradientControl.h"

#include "effects/framework/parameters/ParameterRegistry.h"
#include "engines/ColorGradientData.h"
#include "ui/controls/ColorControl.h"
#include "ui/controls/ColorControlSwatch.h"
#include "ui/controls/IntSliderControl.h"
#include "ui/controls/SignalBlockScope.h"

#include <QEvent>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace didora {

namespace {

constexpr int kColorStripY = 37;

/// A whole percentage of a 16.16 value, as the sliders show it.
double Percent(fixdec value)
{
    // 65536 is the whole, so 32768 gives 50.0.
    return value * 100.0 / 65536.0;
}

} // namespace

// Loads the parameter's default gradient and builds the widgets, but puts no items into the scene:
// they first appear when SetValueWithKey calls RebuildScene. The embedded controls get key -1, so
// what they emit is handled here and leaves only as the gradient's text.
ColorGradientControl::ColorGradientControl(int key_) : key(key_), model(std::make_unique<ColorGradient>())
{
    ColorGradientData defaults;
    defaults.FromString(ParameterDefault(key).toString());
    model->FromData(defaults);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* group = new QGroupBox(tr("Gradient"));
    outer->addWidget(group);
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(8, 8, 8, 8);

    smoothSlider = new IntSliderControl(-1, tr("Smoothness"),
                                        tr("Smooths transitions in the gradient to remove banding"), 0, 100, 0);
    // Read while the model still holds the default gradient, so this is the default smoothness of
    // the parameter.
    smoothSlider->SetDefaultValue(Percent(model->smoothness));
    column->addWidget(smoothSlider);

    view = new QGraphicsView;
    view->setFixedSize(260, 55);
    view->setStyleSheet(QStringLiteral("QGraphicsView { border-style: none; background: transparent;}"));
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scene = new QGraphicsScene(this);
    // The view shows the editor's own coordinates, also while a pulled-off
    // stop follows the pointer beyond them.
    scene->setSceneRect(0, 0, 260, 55);
    view->setScene(scene);
    column->addWidget(view);

    auto* grid = new QGridLayout;
    opacitySlider =
        new IntSliderControl(-1, tr("Opacity"), tr("Changes the opacity of the selected opacity stop"), 0, 100, 0);
    opacitySlider->SetDefaultValue(100);
    grid->addWidget(opacitySlider, 0, 0);
    deleteButton = new QPushButton(tr("Delete"));
    grid->addWidget(deleteButton, 0, 1);
    colorControl = new ColorControl(-1, tr("Color"), QString(), true);
    grid->addWidget(colorControl, 1, 0);
    column->addLayout(grid);

    connect(smoothSlider, &ParameterControl::ValueChanged, this, &ColorGradientControl::onSliderSmoothChanged);
    connect(opacitySlider, &ParameterControl::ValueChanged, this, &ColorGradientControl::onSliderOpacChanged);
    connect(colorControl, &ColorControl::valueChanged, this, &ColorGradientControl::ColorChanged);
    connect(deleteButton, &QPushButton::clicked, this, &ColorGradientControl::onBtnOpacDeleteClick);

    ResetSelectionWidgets();
}

ColorGradientControl::~ColorGradientControl()
{
    // The items point into the model: they go first.
    scene->clear();
}

QVector<int> ColorGradientControl::ParameterKeys() const
{
    return QVector<int>{key};
}

QString ColorGradientControl::ValueText() const
{
    ColorGradientData data;
    model->ToData(data);
    return data.ToString();
}

// Emits the gradient as text, then asks for the undo step, so the new value is out before the step
// is taken. The text is read from the model, which therefore has to be up to date. Slots call this
// last: a listener may push the value straight back through SetValueWithKey, which replaces all
// items and clears selectedStop.
void ColorGradientControl::Publish()
{
    emit ValueChanged(key, QVariant(ValueText()));
    emit AddUndoStep();
}

// Returns the map itself, not a copy: callers insert and remove markers through the reference.
QMap<fixdec, GradientStopItem*>& ColorGradientControl::ItemsOf(StopType type)
{
    return type == ColorStopType ? colorItems : opacityItems;
}

// Used whenever no stop is selected; onStopSelected enables the widgets that suit the chosen kind
// again.
void ColorGradientControl::ResetSelectionWidgets()
{
    opacitySlider->setEnabled(false);
    deleteButton->setEnabled(false);
    colorControl->setEnabled(false);
}

// Takes only a text sent for its own key and ignores anything else. The model object is refilled
// rather than replaced, so the pointers that items hold to it stay valid until RebuildScene
// discards them.
void ColorGradientControl::SetValueWithKey(int in_key, QVariant val)
{
    if (in_key != key || val.userType() != QMetaType::QString)
        return;
    ColorGradientData data;
    data.FromString(val.toString());
    model->FromData(data);
    ResetSelectionWidgets();
    {
        // selectedStop still names the old stop here. Unblocked, the slider's signal could reach
        // onSliderOpacChanged, which would write 100 % to a stop of the new gradient at the same
        // location and publish it.
        SignalBlockScope block(opacitySlider);
        opacitySlider->SetValue(100);
    }
    RebuildScene();
    selectedStop = nullptr;
    // New graphics items start enabled, so a disabled control has to pass its state on after each
    // rebuild.
    SetItemsEnabled(isEnabled());
}

// Makes the scene anew from the model: two strips, the bar, then a marker and midpoint for each
// stop. The model is only read, nothing is published, and no stop is selected afterwards.
void ColorGradientControl::RebuildScene()
{
    {
        // Unblocked, the slider would answer through onSliderSmoothChanged, which writes a whole
        // percentage back into the model and publishes it.
        SignalBlockScope block(smoothSlider);
        smoothSlider->SetValue(Percent(model->smoothness));
    }
    // Items may be inside one of their own handlers (a release that
    // published, and a window that pushed the value back): they go once
    // control returns to the event loop.
    selectedStop = nullptr;
    // A child item is passed over because removing its parent takes it out of the scene too.
    for (QGraphicsItem* item : scene->items()) {
        if (item->parentItem())
            continue;
        scene->removeItem(item);
        if (auto* object = dynamic_cast<QGraphicsObject*>(item))
            object->deleteLater();
        else
            delete item;
    }
    colorItems.clear();
    opacityItems.clear();

    opacityStrip = new StopBackgroundItem;
    opacityStrip->setPos(0, 0);
    opacityStrip->setToolTip(tr("Drag stops in this area to specify gradient opacity or click to add new stop"));
    colorStrip = new StopBackgroundItem;
    colorStrip->setPos(0, kColorStripY);
    colorStrip->setToolTip(tr("Drag stops in this area to specify gradient color or click to add new stop"));
    for (StopBackgroundItem* strip : {opacityStrip, colorStrip}) {
        strip->setZValue(-2);
        scene->addItem(strip);
    }
    connect(opacityStrip, &StopBackgroundItem::NewStopRequest, this, &ColorGradientControl::onNewOpacityStopRequest);
    connect(colorStrip, &StopBackgroundItem::NewStopRequest, this, &ColorGradientControl::onNewColorStopRequest);

    // The bar works on the model itself, not on a copy, so a repaint is enough to show a changed
    // stop.
    bar = new ColorGradientItem(model.get());
    bar->setPos(5, 16);
    scene->addItem(bar);

    for (const auto& [location, stop] : model->opacityStops)
        opacityItems.insert(location,
                            CreateMarkerPair(OpacityStopType, location, KWColor(), stop.opacity, stop.midpoint));
    for (const auto& [location, stop] : model->colorStops)
        colorItems.insert(location, CreateMarkerPair(ColorStopType, location, stop.color, 0, stop.midpoint));
}

// Makes the marker of one stop and its midpoint item and adds both to the scene, which then owns
// them. Only the argument that suits the type is used: a colour stop ignores opacity, an opacity
// stop ignores color. The stop must already be in the model, and the caller files the returned
// marker in the item map.
GradientStopItem* ColorGradientControl::CreateMarkerPair(StopType type, fixdec location, const KWColor& color,
                                                         fixdec opacity, fixdec midpoint)
{
    GradientStopItem* marker = nullptr;
    if (type == ColorStopType)
        marker = new ColorStopItem(color, model.get());
    else
        marker = new OpacityStopItem(opacity, model.get());
    // Located and placed before the signals are connected, so that this first placement cannot be
    // taken for a move of the stop.
    marker->SetLocation(location);
    marker->PlaceAtLocation();
    if (type == ColorStopType) {
        connect(marker, &GradientStopItem::PositionChanged, this, &ColorGradientControl::ColorItemPositionChanged);
        connect(marker, &GradientStopItem::StopChangeRequested, this, &ColorGradientControl::onStopChangeRequested);
    } else {
        connect(marker, &GradientStopItem::PositionChanged, this, &ColorGradientControl::OpacityItemPositionChanged);
        connect(marker, &GradientStopItem::OpacityChanged, this, &ColorGradientControl::onOpacityChanged);
    }
    connect(marker, &GradientStopItem::StopSelected, this, &ColorGradientControl::onStopSelected);
    connect(marker, &GradientStopItem::ValueChanged, this, &ColorGradientControl::onStopValueChanged);
    connect(marker, &GradientStopItem::PulledOff, this, &ColorGradientControl::onPulledOff);
    connect(marker, &GradientStopItem::StopRemoved, this, &ColorGradientControl::onStopRemoved);
    connect(marker, &GradientStopItem::SendUpdate, this, &ColorGradientControl::onSendUpdate);
    scene->addItem(marker);

    // The midpoint is a top-level item of the scene, not a child of the marker, which is why
    // DeleteStop has to remove it separately.
    auto* half = new HalfStopItem(marker, model.get());
    half->SetMidpointValue(midpoint);
    marker->SetMidpoint(half);
    connect(half, &HalfStopItem::PositionChanged, this, &ColorGradientControl::HalfStopItemPositionChanged);
    connect(half, &HalfStopItem::SendUpdate, this, &ColorGradientControl::onSendUpdate);
    scene->addItem(half);
    half->Place();
    half->setEnabled(marker->isEnabled());
    return marker;
}

// Called after a stop has moved, come or gone, once the model is up to date. It places all
// midpoints of that kind again, not just the one of the changed stop.
void ColorGradientControl::PlaceMidpoints(StopType type)
{
    for (GradientStopItem* marker : qAsConst(ItemsOf(type)))
        if (marker->Midpoint())
            marker->Midpoint()->Place();
}

void ColorGradientControl::SetItemsEnabled(bool on)
{
    for (QGraphicsItem* item : scene->items())
        item->setEnabled(on);
}

// Graphics items do not follow the enabled state of the widget that shows them, so it is handed to
// them here.
void ColorGradientControl::changeEvent(QEvent* event)
{
    ParameterControl::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        SetItemsEnabled(isEnabled());
}

// The bar exists only from the first RebuildScene on, while the smoothness slider can ask for a
// repaint earlier.
void ColorGradientControl::RepaintBar()
{
    if (bar)
        bar->update();
}

// Covers both kinds, since selecting a colour stop can take the selection from an opacity stop and
// the other way round.
void ColorGradientControl::RepaintMarkers()
{
    for (auto* items : {&colorItems, &opacityItems}) {
        for (GradientStopItem* marker : qAsConst(*items)) {
            marker->update();
            if (marker->Midpoint())
                marker->Midpoint()->update();
        }
    }
}

// PositionChanged does not say which kind of stop moved, so each kind is connected to a slot of
// its own.
void ColorGradientControl::ColorItemPositionChanged(fixdec oldPos, fixdec newPos)
{
    ItemPositionChanged(ColorStopType, oldPos, newPos);
}

void ColorGradientControl::OpacityItemPositionChanged(fixdec oldPos, fixdec newPos)
{
    ItemPositionChanged(OpacityStopType, oldPos, newPos);
}

// Files a dragged stop under its new location in the item map and in the model. It relies on
// sender() to know the marker, so it has to be reached through a marker's signal. Moves are not
// published here; that waits for SendUpdate.
void ColorGradientControl::ItemPositionChanged(StopType type, fixdec oldPos, fixdec newPos)
{
    if (oldPos == newPos)
        return;
    auto* mover = qobject_cast<GradientStopItem*>(sender());
    QMap<fixdec, GradientStopItem*>& items = ItemsOf(type);
    const auto taken = items.constFind(newPos);
    // A location holds one stop of a kind. With stops at 16384 and 32768, dragging the first onto
    // 32768 blocks its marker and changes neither map; without this test the insert below would
    // overwrite the other marker's entry. A later move to a free location lifts the block.
    if (taken != items.constEnd() && taken.value() != mover) {
        if (mover)
            mover->SetBlocked(true);
        return;
    }
    if (mover)
        mover->SetBlocked(false);
    // take() gives null if nothing is filed under oldPos; the sending marker is then filed
    // instead.
    GradientStopItem* moving = items.take(oldPos);
    items.insert(newPos, moving ? moving : mover);

    if (type == ColorStopType) {
        // A pulled-off stop is not in the model, so only its item map entry moves; onPulledOff
        // puts the stop back at the marker's location.
        const auto stop = model->colorStops.find(oldPos);
        if (stop != model->colorStops.end()) {
            // Copied because erase destroys the entry, and erased before it is set again so that a
            // full gradient of 25 stops never needs room for a 26th.
            const ColorStop copy = stop->second;
            model->colorStops.erase(stop);
            model->SetColorStop(newPos, copy);
        }
    } else {
        const auto stop = model->opacityStops.find(oldPos);
        if (stop != model->opacityStops.end()) {
            const OpacityStop copy = stop->second;
            model->opacityStops.erase(stop);
            model->SetOpacityStop(newPos, copy);
        }
    }
    PlaceMidpoints(type);
    RepaintBar();
}

// newPos is the value for the stop's midpoint field, not a new location for the stop. The stop is
// looked up by its marker's location; while it is pulled off there is none to update, and
// onPulledOff later reads the midpoint from the item.
void ColorGradientControl::HalfStopItemPositionChanged(GradientStopItem* stop, fixdec newPos)
{
    if (stop->Type() == ColorStopType) {
        const auto found = model->colorStops.find(stop->Location());
        if (found != model->colorStops.end())
            found->second.midpoint = newPos;
    } else {
        const auto found = model->opacityStops.find(stop->Location());
        if (found != model->opacityStops.end())
            found->second.midpoint = newPos;
    }
    RepaintBar();
}

void ColorGradientControl::onSliderSmoothChanged(int, QVariant value)
{
    if (value.userType() != QMetaType::Int)
        return;
    // The slider's 50 becomes 0.5 and is stored as 32768.
    model->smoothness = ToFixdec(value.toInt() / 100.0);
    RepaintBar();
    Publish();
}

void ColorGradientControl::onSliderOpacChanged(int, QVariant value)
{
    // The cast gives null both when nothing is selected and when a colour stop is, so the slider
    // then changes nothing.
    auto* stop = qobject_cast<OpacityStopItem*>(selectedStop);
    if (!stop || value.userType() != QMetaType::Int)
        return;
    // 75 becomes 49152 and 100 becomes 65536, the upper limit. The value is kept twice, in the
    // marker and in the model's stop, and both have to be set.
    const fixdec opacity = std::clamp(ToFixdec(value.toInt() / 100.0), 0, 65536);
    stop->SetOpacity(opacity);
    const auto found = model->opacityStops.find(stop->Location());
    if (found != model->opacityStops.end())
        found->second.opacity = opacity;
    lastOpacity = opacity;
    stop->update();
    // Comes back to onStopValueChanged, which repaints the bar.
    emit stop->ValueChanged();
    Publish();
}

// Gives a colour chosen in the colour control to the selected colour stop, in marker and model
// alike. A stop that is pulled off has no model entry; its marker keeps the colour for its return.
void ColorGradientControl::ColorChanged(KWColor color)
{
    auto* stop = qobject_cast<ColorStopItem*>(selectedStop);
    if (!stop)
        return;
    stop->SetColor(color);
    const auto found = model->colorStops.find(stop->Location());
    if (found != model->colorStops.end())
        found->second.color = color;
    lastColor = color;
    stop->update();
    emit stop->ValueChanged();
    Publish();
}

// The button leaves a stop at location 0 in place, whichever kind it is.
void ColorGradientControl::onBtnOpacDeleteClick()
{
    if (!selectedStop || selectedStop->Location() == 0)
        return;
    DeleteStop(selectedStop);
}

void ColorGradientControl::onStopRemoved(GradientStopItem* item)
{
    DeleteStop(item);
}

// Removes a stop from the model, the item map and the scene, then clears the selection and
// publishes. Type and location are read first because they are the keys for the lookups that
// follow.
void ColorGradientControl::DeleteStop(GradientStopItem* item)
{
    const StopType type = item->Type();
    const fixdec location = item->Location();
    if (type == ColorStopType)
        model->RemoveColorStop(location);
    else
        model->RemoveOpacityStop(location);
    QMap<fixdec, GradientStopItem*>& items = ItemsOf(type);
    // Only this marker's own entry goes; a different marker filed under the location stays.
    if (items.value(location) == item)
        items.remove(location);
    // The marker may be inside its own release handler: it goes once control
    // returns to the event loop.
    for (QGraphicsObject* gone :
         {static_cast<QGraphicsObject*>(item->Midpoint()), static_cast<QGraphicsObject*>(item)}) {
        if (!gone)
            continue;
        // removeItem hands ownership back to the caller, so the scene no longer deletes the item.
        scene->removeItem(gone);
        gone->deleteLater();
    }
    PlaceMidpoints(type);
    selectedStop = nullptr;
    ResetSelectionWidgets();
    RepaintBar();
    Publish();
}

// The marker passed in is not used: the dialog's colour returns through valueChanged to
// ColorChanged, which applies it to selectedStop.
void ColorGradientControl::onStopChangeRequested(GradientStopItem*)
{
    colorControl->Swatch()->OpenColorDialog();
}

// Makes the marker the target of the edit widgets, enables those of its kind and loads its value
// into them. That value also becomes the one a newly added stop of the kind starts with.
void ColorGradientControl::onStopSelected(GradientStopItem* item)
{
    selectedStop = item;
    if (auto* stop = qobject_cast<ColorStopItem*>(item)) {
        opacitySlider->setEnabled(false);
        colorControl->setEnabled(true);
        deleteButton->setEnabled(true);
        {
            SignalBlockScope block(colorControl);
            colorControl->SetColor(stop->Color());
        }
        lastColor = stop->Color();
    } else if (auto* stop = qobject_cast<OpacityStopItem*>(item)) {
        colorControl->setEnabled(false);
        opacitySlider->setEnabled(true);
        deleteButton->setEnabled(true);
        {
            // Unblocked, merely selecting a stop could publish: an opacity of 21845, a third,
            // would return from the slider as a whole percentage and replace the exact value.
            SignalBlockScope block(opacitySlider);
            opacitySlider->SetValue(Percent(stop->Opacity()));
        }
        lastOpacity = stop->Opacity();
    }
    RepaintMarkers();
}

void ColorGradientControl::onStopValueChanged()
{
    RepaintBar();
}

// With state true the stop leaves the model, so the bar shows the gradient without it, while the
// marker stays in the item map and keeps its location occupied. With false the stop is rebuilt
// from the marker's own value and midpoint.
void ColorGradientControl::onPulledOff(GradientStopItem* item, bool state)
{
    const fixdec location = item->Location();
    if (item->Type() == ColorStopType) {
        if (state) {
            model->RemoveColorStop(location);
        } else if (auto* stop = qobject_cast<ColorStopItem*>(item)) {
            // 32768, half of 65536, stands in when the marker has no midpoint item.
            const fixdec midpoint = item->Midpoint() ? item->Midpoint()->MidpointValue() : 32768;
            try {
                model->SetColorStop(location, ColorStop{stop->Color(), midpoint});
            } catch (const ColorGradient::ColorGradientException&) {
                // Cannot happen: the stop was one of at most 25 before.
            }
        }
    } else {
        if (state) {
            model->RemoveOpacityStop(location);
        } else if (auto* stop = qobject_cast<OpacityStopItem*>(item)) {
            const fixdec midpoint = item->Midpoint() ? item->Midpoint()->MidpointValue() : 32768;
            try {
                model->SetOpacityStop(location, OpacityStop{stop->Opacity(), midpoint});
            } catch (const ColorGradient::ColorGradientException&) {
            }
        }
    }
    PlaceMidpoints(item->Type());
    RepaintBar();
}

void ColorGradientControl::onSendUpdate()
{
    Publish();
}

void ColorGradientControl::onOpacityChanged(fixdec val)
{
    // The change came from the marker, so the slider only follows; blocked, it does not send the
    // value back through onSliderOpacChanged.
    SignalBlockScope block(opacitySlider);
    opacitySlider->SetValue(Percent(val));
    lastOpacity = val;
}

void ColorGradientControl::onNewOpacityStopRequest(QPointF xPos)
{
    AddStopAt(OpacityStopType, xPos);
}

void ColorGradientControl::onNewColorStopRequest(QPointF xPos)
{
    AddStopAt(ColorStopType, xPos);
}

// Adds a stop where a strip was pressed, selects its marker and starts a drag on it. The model is
// changed before any item is made, so a refused stop leaves no marker behind.
void ColorGradientControl::AddStopAt(StopType type, QPointF pos)
{
    // A press right of the last stop position lies beyond the end: it makes
    // a stop at the end.
    const fixdec location = std::clamp(LocationOfX(pos.x()), 0, 65536);
    QMap<fixdec, GradientStopItem*>& items = ItemsOf(type);
    const size_t held = type == ColorStopType ? model->colorStops.size() : model->opacityStops.size();
    // At most 25 stops of a kind, one marker per location: such a click adds
    // nothing.
    if (held >= static_cast<size_t>(ColorGradient::kMaxStops) || items.contains(location))
        return;
    // Without an earlier selection or edit of the kind, a new stop is white or fully opaque
    // (65536).
    const KWColor color = lastColor.value_or(KWColor(QColor(Qt::white)));
    const fixdec opacity = lastOpacity.value_or(65536);
    try {
        if (type == ColorStopType)
            model->SetColorStop(location, ColorStop{color, ColorGradient::kHalf});
        else
            model->SetOpacityStop(location, OpacityStop{opacity, ColorGradient::kHalf});
    } catch (const ColorGradient::ColorGradientException&) {
        return;
    }
    GradientStopItem* marker = CreateMarkerPair(type, location, color, opacity, ColorGradient::kHalf);
    marker->setEnabled(isEnabled());
    marker->Midpoint()->setEnabled(isEnabled());
    // Filed before PlaceMidpoints, which finds the markers through this map.
    items.insert(location, marker);
    PlaceMidpoints(type);
    if (!marker->isSelected()) {
        // setSelected adds to a selection instead of replacing it, so the old one is cleared
        // first.
        scene->clearSelection();
        marker->setSelected(true);
    }
    marker->StartDrag();
    RepaintBar();
    Publish();
}

} // namespace didora
