/*
 * Keeps one direction and distance in step between a panel dial and slider, a draggable handle and
 * a line drawn over the preview. Changes arrive by three ways: a value pushed in, a move of the
 * dial or slider, and a drag of the handle. Each way stores the value first, and MoveHandle then
 * places the handle from what was stored. A pushed value and a drag also refresh the panel, while
 * panel changes and drags emit the whole value as text. Drawing and bounds are worked out from the
 * same stored value, so no second copy of the end point has to be kept.
 */
#include "ui/panels/effects/ExtrudeInPreviewControl.h"

#include "effects/Backlight/BacklightParameters.h"
#include "effects/Extrude/ExtrudeParameters.h"
#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/EffectValueHelpers.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "effects/framework/parameters/SizeUnits.h"
#include "effects/framework/parameters/SliderScalerHost.h"
#include "image/core/FourCC.h"
#include "ui/controls/MultiModeSliderControl.h"
#include "ui/inpreview/InPreviewGeometry.h"

#include <QCoreApplication>
#include <QGraphicsScene>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace didora {

namespace {

constexpr int32_t kExtrudeCode = FourCC("lmeX");
constexpr int32_t kBacklightCode = FourCC("lmbL");
/// The panel's two child controls; 'EXdk' also names the distance's
/// adaptive factor.
constexpr int32_t kDirectionKey = FourCC("EXdr");
constexpr int32_t kDistanceKey = FourCC("EXdk");
// Given to the grab point and compared in ApplyHandleDrag, so both must use the same constant.
constexpr int kHandleId = 0;

// The context must equal the one named in the QT_TRANSLATE_NOOP marks below, or their translations
// are not found.
QString Tr(const char* text)
{
    return QCoreApplication::translate("ExtrudeInPreviewControl", text);
}

} // namespace

// The base class is built before any member, so its arguments cannot use texts or the two ranges;
// that is why they are worked out a second time for the members. An effect code that is neither of
// the two gets the generic texts but the Extrude ranges.
ExtrudeInPreviewControl::ExtrudeInPreviewControl(WindowServices* o, int key, int effectCode)
    : DirectionDistanceInPreviewControl(
          o, key, effectCode, kDirectionKey, kDistanceKey, PanelTextsOf(TextsOf(effectCode)),
          effectCode == kBacklightCode ? backlight::kDriftPixels : extrude::kDistancePixels,
          effectCode == kBacklightCode ? backlight::kDriftPercent : extrude::kDistancePercent),
      texts(TextsOf(effectCode)),
      percentRange(effectCode == kBacklightCode ? backlight::kDriftPercent : extrude::kDistancePercent),
      pixelRange(effectCode == kBacklightCode ? backlight::kDriftPixels : extrude::kDistancePixels)
{
    // A starting value of direction 0 and 1 percent, which stands until SetValueWithKey or a user
    // change replaces it.
    value.angle = 0.0;
    value.distance.mode = kScalingModeAdaptive;
    value.distance.value = 1.0;
    grabPoint = handles.Own(new InPreviewGrabPoint(kHandleId, o, effectCode, this));

    QGraphicsItem::setAcceptHoverEvents(true);
    grabPoint->setToolTip(Text("Endpoint tooltip"));
    // Inactive until the window names the effect: shown then.
    QGraphicsItem::setVisible(false);

    // Only the distance half of the registered default is used here: it becomes the slider's
    // default value. The current value is left alone.
    DirectionDistanceValue registered;
    registered.FromString(ParameterDefault(key).toString());
    DistanceSlider()->SetDefaultValue(registered.distance);
}

ExtrudeInPreviewControl::~ExtrudeInPreviewControl() = default;

std::map<std::string, QString> ExtrudeInPreviewControl::TextsOf(int effectCode)
{
    // Selects the text column: 'lmbL' gives 0, 'lmeX' gives 1 and any other code gives 2. The
    // order must match the three strings in each row.
    const int column = effectCode == kBacklightCode ? 0 : effectCode == kExtrudeCode ? 1 : 2;
    struct Row {
        const char* key;
        const char* text[3];
    };
    // The static table holds untranslated strings, and Tr runs on each call. Translating inside
    // the table would freeze the language of the first call.
    static const Row rows[] = {
        {"Distance fixed",
         {QT_TRANSLATE_NOOP("ExtrudeInPreviewControl", "Backlight Distance (pixels)"),
          QT_TRANSLATE_NOOP("ExtrudeInPreviewControl", "Extrude Distance (pixels)"),
          QT_TRANSLATE_NOOP("ExtrudeInPreviewControl", "Distance (pixels)")}},
        {"Distance fixed tooltip",
         {QT_TRANSLATE_NOOP("ExtrudeInPreviewControl", "Distance in pixels the light rays travel"),
          QT_TRANSLATE_NOOP("ExtrudeInPreviewControl", "Distance in pixels the extrude travels"),
          QT_TRANSLATE_NOOP("ExtrudeInPreviewControl", "Distance in pixels the effect extends")}},
        {"Distance adaptive",
         {QT_TRANSLATE_NOOP("ExtrudeInPreviewControl", "Backlight Distance (%)"),
          QT_TRANSLATE_NOOP("ExtrudeInPreviewControl", "Extrude Distance (%)"),
          QT_TRANSLATE_NOOP("ExtrudeInPreviewControl", "Distance (%)")}},
        {"Distance adaptive tooltip",
         {QT_TRANSLATE_NOOP("ExtrudeInPreviewControl", "Distance the light rays travel as a percentage of image size"),
          QT_TRANSLATE_NOOP("ExtrudeInPreviewControl", "Distance in the extrude travels as a percentage of image size"),
          QT_TRANSLATE_NOOP("ExtrudeInPreviewControl", "Distance the effect extends as a percentage of image size")}},
        {"Direction",
         {QT_TRANSLATE_NOOP("ExtrudeInPreviewControl", "Backlight Direction"),
          QT_TRANSLATE_NOOP("ExtrudeInPreviewControl", "Extrude Direction"),
          QT_TRANSLATE_NOOP("ExtrudeInPreviewControl", "Direction")}},
        {"Direction tooltip",
         {QT_TRANSLATE_NOOP("ExtrudeInPreviewControl", "Direction in which the light rays travel"),
          QT_TRANSLATE_NOOP("ExtrudeInPreviewControl", "Direction in which the extrude travels"),
          QT_TRANSLATE_NOOP("ExtrudeInPreviewControl", "Direction in which the effect extends")}},
        {"Endpoint tooltip",
         {QT_TRANSLATE_NOOP("ExtrudeInPreviewControl",
                            "Drag this point to change the direction and distance the light rays travel"),
          QT_TRANSLATE_NOOP("ExtrudeInPreviewControl",
                            "Drag this point to change the direction and distance of the extrusion"),
          QT_TRANSLATE_NOOP("ExtrudeInPreviewControl",
                            "Drag this point to change the direction and distance the effect extends")}},
    };
    std::map<std::string, QString> texts;
    for (const Row& row : rows)
        texts.emplace(row.key, Tr(row.text[column]));
    return texts;
}

// The six texts are filled in by position, so their order has to follow the fields of PanelTexts.
// A key missing from the table makes at() throw std::out_of_range, whereas Text below returns an
// empty string.
DirectionDistanceInPreviewControl::PanelTexts
ExtrudeInPreviewControl::PanelTextsOf(const std::map<std::string, QString>& texts)
{
    const auto text = [&texts](const char* key) { return texts.at(key); };
    return PanelTexts{text("Direction"),         text("Direction tooltip"),
                      text("Distance fixed"),    text("Distance fixed tooltip"),
                      text("Distance adaptive"), text("Distance adaptive tooltip")};
}

QString ExtrudeInPreviewControl::Text(const std::string& textKey) const
{
    const auto it = texts.find(textKey);
    return it == texts.end() ? QString() : it->second;
}

// Builds the text from the stored numbers as they are. Direction 30 with an adaptive distance of
// 12.5 gives "30|12.5 1179869540", where the last number is the code 'FSad'.
QString ExtrudeInPreviewControl::ValueText() const
{
    OffsetValue text;
    text.direction = value.angle;
    text.distance = value.distance;
    return text.ToString();
}

// Changes the stored value in place. SetValueWithKey does not call it, so a pushed distance may
// lie outside its range; DistanceInPixels therefore clamps for itself.
void ExtrudeInPreviewControl::ApplyLimits()
{
    KeepToRanges(value.angle, value.distance, percentRange, pixelRange);
}

double ExtrudeInPreviewControl::DistanceInPixels() const
{
    // As the effect renders it: kept to the mode's range.
    if (value.distance.mode == kScalingModeFixed)
        return pixelRange.Clamp(value.distance.value);
    // The percentage is clamped before the conversion, as the range is in percent. ApplyHandleDrag
    // converts back with the same bounds, 1.0f and factor; change both together or the handle will
    // drift from the pointer.
    return AdaptiveToPixels(CurrentSliderScalerHost().ImageBounds(), 1.0f, AdaptiveScaleFactor(kDistanceKey),
                            percentRange.Clamp(value.distance.value));
}

QPointF ExtrudeInPreviewControl::HandlePosition() const
{
    return InPreviewGeometry::Centre(SelectionOrImageRect()) +
           InPreviewGeometry::OffsetAt(value.angle, DistanceInPixels());
}

// Reads the stored value, so callers must change that first.
void ExtrudeInPreviewControl::MoveHandle()
{
    QGraphicsItem::prepareGeometryChange();
    grabPoint->SetPosition(HandlePosition());
}

void ExtrudeInPreviewControl::ShowInPanel()
{
    DirectionDistanceInPreviewControl::ShowInPanel(value.angle, value.distance);
}

void ExtrudeInPreviewControl::SetValueWithKey(int in_key, QVariant val)
{
    if (!IsOwnKey(in_key))
        return;
    // The handle is a separate item and may not be in a scene yet. The test avoids adding it
    // twice, which Qt warns about.
    if (!grabPoint->scene() && QGraphicsItem::scene())
        QGraphicsItem::scene()->addItem(grabPoint);
    value.FromString(val.toString());
    MoveHandle();
    ShowInPanel();
}

// The dial already shows the new angle, so the panel is not refreshed from here.
void ExtrudeInPreviewControl::OnRotationChanged(int, QVariant val)
{
    value.angle = KeepDirection(val.toDouble());
    MoveHandle();
    emit ValueChanged(OwnKey(), ValueText());
}

// The text carries the scaling mode as well as the number. Both must be parsed before ApplyLimits,
// because the mode decides which range applies.
void ExtrudeInPreviewControl::OnDistanceChanged(int, QVariant val)
{
    value.distance = ParseMultiModeValue(val.toString());
    ApplyLimits();
    MoveHandle();
    emit ValueChanged(OwnKey(), ValueText());
}

// Turns the pointer position into direction and distance from the centre. An offset of 30 and 40
// gives a distance of 50, stored as 50 pixels in fixed mode or converted to a percentage in
// adaptive mode; the mode itself stays. Past the end of the range the handle stops while the
// pointer goes on, because MoveHandle places it from the limited value.
void ExtrudeInPreviewControl::ApplyHandleDrag(int id, const QPointF& position)
{
    if (id == kHandleId) {
        const QPointF p = InPreviewGeometry::MapPoint(position);
        const QPointF c = InPreviewGeometry::Centre(SelectionOrImageRect());
        const double dx = p.x() - c.x();
        const double dy = p.y() - c.y();
        const double r = std::sqrt(dx * dx + dy * dy);
        if (value.distance.mode == kScalingModeAdaptive)
            value.distance.value =
                PixelsToAdaptive(CurrentSliderScalerHost().ImageBounds(), 1.0f, AdaptiveScaleFactor(kDistanceKey), r);
        else
            value.distance.value = r;
        ApplyLimits();
        value.angle = KeepDirection(InPreviewGeometry::DirectionOf(dx, dy));
    }
    MoveHandle();
    ShowInPanel();
    emit ValueChanged(OwnKey(), ValueText());
}

QRectF ExtrudeInPreviewControl::boundingRect() const
{
    // The reference rectangle, and the line where it reaches past it.
    const QPointF start = InPreviewGeometry::Centre(SelectionOrImageRect());
    const QPointF end = HandlePosition();
    // Two view pixels expressed in scene units, so the margin stays the same on screen: 1 unit at
    // zoom 2, 4 units at zoom 0.5.
    const double pen = 2.0 / context.Zoom();
    // A line running up or to the left gives a rectangle of negative size, so it is normalized
    // before the margin is added.
    return InPreviewGeometry::RectToRectF(SelectionOrImageRect())
        .united(QRectF(start, end).normalized().adjusted(-pen, -pen, pen, pen));
}

// Hit testing covers only the reference rectangle. The line beyond it does not count, and the
// handle is an item with its own shape.
QPainterPath ExtrudeInPreviewControl::shape() const
{
    QPainterPath path;
    path.addRect(InPreviewGeometry::RectToRectF(SelectionOrImageRect()));
    return path;
}

void ExtrudeInPreviewControl::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (!activation.IsActive() || !context.CanDraw())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath line;
    line.moveTo(InPreviewGeometry::Centre(SelectionOrImageRect()));
    line.lineTo(HandlePosition());
    style.StrokeTwoTone(*painter, line, InPreviewStyle::kDarkDashPen, InPreviewStyle::kLightDashPen, context.Zoom());
}

// The handle is not a child of this item, so it does not inherit its visibility or scene. Both are
// passed on here: it is shown or hidden with the activity, and joins the scene this item enters if
// it has none.
QVariant ExtrudeInPreviewControl::itemChange(GraphicsItemChange change, const QVariant& v)
{
    bool on = false;
    if (FollowsActivity(change, v, activation.IsActive(), on)) {
        grabPoint->setVisible(on);
    } else if (change == ItemSceneHasChanged) {
        // The scene is null when the item has just left one, and then there is nothing to join.
        if (QGraphicsScene* scene = QGraphicsItem::scene(); scene && !grabPoint->scene())
            scene->addItem(grabPoint);
    }
    return QGraphicsItem::itemChange(change, v);
}

} // namespace didora
