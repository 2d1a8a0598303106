/*
 * Lets the user edit the two ends of a lightning bolt directly over the preview. A parameter text
 * is parsed into endpoints, and EndpointPosition turns those coordinates into scene points for the
 * handles and for the band that can be grabbed. Drags take the opposite way: StorePoint converts a
 * scene point back into coordinates, and the text built from them goes out with ValueChanged.
 * Since endpoints is the state that everything else is derived from, code that changes it must
 * also see to the handles and the item's geometry.
 */
#include "ui/panels/effects/LightningInPreviewControl.h"

#include "effects/framework/parameters/FrameworkCodes.h"
#include "effects/framework/parameters/SizeUnits.h"
#include "image/core/FourCC.h"
#include "ui/controls/WindowServices.h"
#include "ui/inpreview/InPreviewGeometry.h"

#include <QCoreApplication>
#include <QGraphicsScene>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace didora {

namespace {

constexpr int32_t kLightningCode = FourCC("lmLi");
// The ids travel with the handles and come back in ApplyHandleDrag, where StorePoint uses them to
// choose the coordinates to write.
constexpr int kStartId = 0;
constexpr int kEndId = 1;

// The texts passed in are wrapped in QT_TRANSLATE_NOOP so that Qt's extraction tool finds the
// literals; the context named there must equal the one used here.
QString Tr(const char* text)
{
    return QCoreApplication::translate("LightningInPreviewControl", text);
}

} // namespace

LightningInPreviewControl::LightningInPreviewControl(WindowServices* owner, int key)
    : InPreviewFigureControl(owner, key, kLightningCode)
{
    endpoints.FromString(QString());
    startHandle = handles.Own(new InPreviewGrabPoint(kStartId, owner, kLightningCode, this));
    endHandle = handles.Own(new InPreviewGrabPoint(kEndId, owner, kLightningCode, this));
    startHandle->setToolTip(Tr(QT_TRANSLATE_NOOP("LightningInPreviewControl", "Drag to move the lightning origin")));
    endHandle->setToolTip(Tr(QT_TRANSLATE_NOOP("LightningInPreviewControl", "Drag to move the lightning destination")));
    QGraphicsItem::setToolTip(Tr(QT_TRANSLATE_NOOP("LightningInPreviewControl", "Drag to move the lighting bolt")));
    QGraphicsItem::setAcceptHoverEvents(true);
    QGraphicsItem::setFlag(ItemIsMovable);
    QGraphicsItem::setFlag(ItemIsSelectable);
    // Inactive until the window names the effect: shown then.
    QGraphicsItem::setVisible(false);
    // Without an owner there is no signal to follow, and a scaling switch can then arrive only
    // through SetValueWithKey.
    if (owner)
        connect(owner, &WindowServices::ScalingModeChanged, this, &LightningInPreviewControl::OnScalingChanged);
}

LightningInPreviewControl::~LightningInPreviewControl() = default;

// Converts the coordinates to pixels and adds the rectangle's corner. With a selection starting at
// x = 100 and 200 wide, 25 percent becomes 50 pixels and the point stands at 150.
QPointF LightningInPreviewControl::EndpointPosition(const MultiModeValue& x, const MultiModeValue& y) const
{
    const Rect r = SelectionOrImageRect();
    // Working on copies leaves the scalers inside endpoints untouched by this const method.
    ModeAndSelectionDimensionBasedSliderScaler xScaler = endpoints.xScaler;
    ModeAndSelectionDimensionBasedSliderScaler yScaler = endpoints.yScaler;
    const double px = r.left + xScaler.ConvertValue(x.value, x.mode, kScalingModeFixed);
    const double py = r.top + yScaler.ConvertValue(y.value, y.mode, kScalingModeFixed);
    // The extent is taken as at least 1, so an empty rectangle still gives KeptNearReference a
    // positive size to measure with.
    return QPointF(lightning::KeptNearReference(px, r.left, std::max(double(r.Width()), 1.0)),
                   lightning::KeptNearReference(py, r.top, std::max(double(r.Height()), 1.0)));
}

void LightningInPreviewControl::PlaceHandles()
{
    QGraphicsItem::prepareGeometryChange();
    startHandle->SetPosition(EndpointPosition(endpoints.startX, endpoints.startY));
    endHandle->SetPosition(EndpointPosition(endpoints.endX, endpoints.endY));
}

// Called from two places, because either the first value or the scene may come first. Without a
// scene it does nothing, and a repeated call adds nothing.
void LightningInPreviewControl::AddHandlesToScene()
{
    QGraphicsScene* scene = QGraphicsItem::scene();
    if (!scene || startHandle->scene())
        return;
    scene->addItem(startHandle);
    if (!endHandle->scene())
        scene->addItem(endHandle);
}

bool LightningInPreviewControl::ConvertTo(int mode)
{
    if (mode != kScalingModeAdaptive && mode != kScalingModeFixed)
        return false;
    const auto convert = [mode](MultiModeValue& v, ModeAndSelectionDimensionBasedSliderScaler& scaler) {
        // The value must be converted before the mode is overwritten, as the conversion starts
        // from the old mode. In a selection 200 wide, 25 percent becomes 50 pixels.
        v.value = scaler.ConvertValue(v.value, v.mode, mode);
        v.mode = mode;
    };
    convert(endpoints.startX, endpoints.xScaler);
    convert(endpoints.startY, endpoints.yScaler);
    convert(endpoints.endX, endpoints.xScaler);
    convert(endpoints.endY, endpoints.yScaler);
    return true;
}

void LightningInPreviewControl::SetValueWithKey(int in_key, QVariant val)
{
    if (IsOwnKey(in_key)) {
        AddHandlesToScene();
        endpoints.FromString(val.toString());
        PlaceHandles();
    } else if (in_key == kScalingModeCode) {
        // A switch of mode changes the units but not where the points stand, so the handles are
        // not placed again.
        ConvertTo(val.toInt());
    }
}

void LightningInPreviewControl::OnScalingChanged(int new_mode)
{
    // An unknown mode leaves the coordinates as they were, and then nothing is emitted.
    if (ConvertTo(new_mode))
        emit ValueChanged(OwnKey(), endpoints.ToString());
}

// The reverse of EndpointPosition, except that nothing is limited here. An id that is neither
// start nor end changes nothing; x and y are null together, so testing x is enough.
void LightningInPreviewControl::StorePoint(int id, const QPointF& position)
{
    const Rect r = SelectionOrImageRect();
    const QPointF p = InPreviewGeometry::MapPoint(position);
    MultiModeValue* x = id == kStartId ? &endpoints.startX : id == kEndId ? &endpoints.endX : nullptr;
    MultiModeValue* y = id == kStartId ? &endpoints.startY : id == kEndId ? &endpoints.endY : nullptr;
    if (!x)
        return;
    // The offset is measured from the rectangle's edge in pixels and stored in the mode the
    // coordinate already has: 150 in a selection from 100, 200 wide, is stored as 50 pixels or 25
    // percent.
    x->value = endpoints.xScaler.ConvertValue(p.x() - r.left, kScalingModeFixed, x->mode);
    y->value = endpoints.yScaler.ConvertValue(p.y() - r.top, kScalingModeFixed, y->mode);
}

void LightningInPreviewControl::ApplyHandleDrag(int id, const QPointF& position)
{
    // The bounding rectangle is computed from endpoints, so the scene has to be told before
    // StorePoint changes them; otherwise it keeps an outdated area.
    QGraphicsItem::prepareGeometryChange();
    StorePoint(id, position);
    emit ValueChanged(OwnKey(), endpoints.ToString());
}

// Both new points are read from the handles before PlaceHandles moves them, so the two get the
// same shift. No signal is sent from here.
void LightningInPreviewControl::MoveFigureBy(const QPointF& delta)
{
    StorePoint(kStartId, startHandle->Position() + delta);
    StorePoint(kEndId, endHandle->Position() + delta);
    PlaceHandles();
}

QString LightningInPreviewControl::ValueText() const
{
    return endpoints.ToString();
}

QPolygonF LightningInPreviewControl::BoltPolygon() const
{
    return LineBand(EndpointPosition(endpoints.startX, endpoints.startY),
                    EndpointPosition(endpoints.endX, endpoints.endY), startHandle->OuterRadius());
}

QRectF LightningInPreviewControl::boundingRect() const
{
    return BoltPolygon().boundingRect();
}

// Limits hits to the band along the axis. With the bounding rectangle as shape, a slanted bolt
// would catch presses far away from its line.
QPainterPath LightningInPreviewControl::shape() const
{
    return ClosedPath(BoltPolygon());
}

void LightningInPreviewControl::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (!activation.IsActive() || !context.CanDraw())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    // The axis is shortened by the handles' outer radius, so that the dashes do not run into the
    // circles.
    const QList<QPointF> axis =
        InPreviewGeometry::ShortenedSegment(startHandle->Position(), endHandle->Position(), endHandle->OuterRadius());
    QPainterPath line;
    line.moveTo(axis[0]);
    line.lineTo(axis[1]);
    style.StrokeTwoTone(*painter, line, InPreviewStyle::kLightDashPen,
                        tracker.IsHovered() ? InPreviewStyle::kHoveredDarkDashPen : InPreviewStyle::kDarkDashPen,
                        context.Zoom());
}

// The handles are separate scene items, not children, so hiding this item does not hide them;
// their visibility has to be passed on here.
QVariant LightningInPreviewControl::itemChange(GraphicsItemChange change, const QVariant& v)
{
    bool on = false;
    if (FollowsActivity(change, v, activation.IsActive(), on)) {
        endHandle->setVisible(on);
        startHandle->setVisible(on);
    } else if (change == ItemSceneHasChanged) {
        AddHandlesToScene();
    }
    return QGraphicsItem::itemChange(change, v);
}

} // namespace didora
