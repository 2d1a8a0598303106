/*
 * Keeps one star geometry in step with a dial, a radius slider and two handles over the preview.
 * The member `geometry` is the single source: HandlePoints turns it into positions, and
 * UpdateHandles puts the handles there. A drag changes the geometry through ApplyHandleDrag or
 * MoveFigureBy and ends in ShowAndEmit, which refreshes handles, dial and slider. A change in the
 * panel moves the handles and emits, but leaves dial and slider as they are. SetValueWithKey loads
 * a whole text and refreshes everything without emitting ValueChanged itself.
 */
#include "ui/panels/effects/StarInPreviewControl.h"

#include "effects/framework/parameters/ModeBasedSliderScaler.h"
#include "effects/framework/parameters/ParameterDeclaration.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "effects/framework/parameters/SizeUnits.h"
#include "effects/framework/parameters/SliderScalerHost.h"
#include "image/core/FourCC.h"
#include "ui/controls/MultiModeSliderControl.h"
#include "ui/controls/RotationControl.h"
#include "ui/controls/SliderDescription.h"
#include "ui/controls/WindowServices.h"
#include "ui/inpreview/InPreviewGeometry.h"

#include <QCoreApplication>
#include <QGraphicsScene>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <boost/make_shared.hpp>

#include <cmath>

namespace didora {

namespace {

constexpr int32_t kStarCode = FourCC("lmsT");
constexpr int32_t kOrientationKey = FourCC("STdr");
constexpr int32_t kRadiusKey = FourCC("STds");

QString Tr(const char* text)
{
    return QCoreApplication::translate("StarInPreviewControl", text);
}

/// A length in pixels as a percentage of the image's diagonal; 0 without an image.
double PercentOfImage(double pixels)
{
    const Rect image = CurrentSliderScalerHost().ImageBounds();
    // With no image an adaptive length that is being dragged becomes 0 here, before the caller's
    // Clamp brings it into range.
    return image.IsEmpty() ? 0.0 : PixelsToAdaptive(image, 1.0f, 1.0f, pixels);
}

} // namespace

StarInPreviewControl::StarInPreviewControl(WindowServices* window, int key)
    : InPreviewFigureControl(window, key, kStarCode)
{
    geometry.FromString(QString());
    // `handles` owns both grab points; centreHandle and tipHandle are plain pointers for access
    // and must not be deleted.
    centreHandle = handles.Own(new InPreviewGrabPoint(kCentreHandle, window, kStarCode, this));
    tipHandle = handles.Own(new InPreviewGrabPoint(kTipHandle, window, kStarCode, this));
    const QString moveTip = Tr(QT_TRANSLATE_NOOP("StarInPreviewControl", "Drag to move the center of the star"));
    // The control is a widget and a scene item at once, so calls that both bases offer must name
    // the base. This tip belongs to the guide line in the preview, not to the panel's widget.
    QGraphicsItem::setToolTip(moveTip);
    centreHandle->setToolTip(moveTip);
    tipHandle->setToolTip(
        Tr(QT_TRANSLATE_NOOP("StarInPreviewControl", "Re-orient and Re-size the star by moving this point")));

    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    orientationControl = new RotationControl(
        kOrientationKey, Tr(QT_TRANSLATE_NOOP("StarInPreviewControl", "Orientation")),
        Tr(QT_TRANSLATE_NOOP("StarInPreviewControl", "Rotation around the center of the star. This can also be "
                                                     "controlled directly in the preview area.")),
        false);
    // One description per scaling mode, so that a single slider can read as pixels or as a
    // percentage.
    std::map<int, SliderDescription> descriptions;
    descriptions[kScalingModeFixed] =
        SliderDescription(Tr(QT_TRANSLATE_NOOP("StarInPreviewControl", "Radius (pixels)")),
                          Tr(QT_TRANSLATE_NOOP("StarInPreviewControl", "Size of the star in pixels. This can also "
                                                                       "be controlled directly in the preview area.")),
                          0, 5000, 0.8, 800, 1.0, false, 0);
    descriptions[kScalingModeAdaptive] = SliderDescription(
        Tr(QT_TRANSLATE_NOOP("StarInPreviewControl", "Radius (%)")),
        Tr(QT_TRANSLATE_NOOP("StarInPreviewControl", "Size of the star as a percentage of image size. This can also "
                                                     "be controlled directly in the preview area.")),
        0, 100, 0, 0, 1.0, false, 0);
    radiusControl =
        new MultiModeSliderControl(kRadiusKey, descriptions, boost::make_shared<ModeBasedSliderScaler>(kRadiusKey));
    layout->addWidget(orientationControl);
    layout->addWidget(radiusControl);
    setLayout(layout);

    if (window)
        connect(window, &WindowServices::ScalingModeChanged, radiusControl, &MultiModeSliderControl::OnScalingChanged);
    connect(radiusControl, &MultiModeSliderControl::ValueChanged, this, &StarInPreviewControl::OnDistanceChanged);
    connect(orientationControl, &RotationControl::ValueChanged, this, &StarInPreviewControl::OnRotationChanged);

    QGraphicsItem::setAcceptHoverEvents(true);
    // Inactive until the window names the effect: shown then.
    QGraphicsItem::setVisible(false);
    // The default registered for `key` is the text of the whole geometry, so it is parsed first
    // and only its radius goes to the slider.
    radiusControl->SetDefaultValue(star::StarGeometry(ParameterDefault(key).toString()).radius);
}

StarInPreviewControl::~StarInPreviewControl() = default;

// The centre is the middle of the selection or image rectangle plus the stored offset, and the tip
// is that centre plus the radius in the direction of the rotation. With a rectangle centred on
// (100, 100), no offset and a radius of 50 pixels, "begin" is (100, 100) and "end" lies 50 pixels
// away from it.
QMap<QString, QPointF> StarInPreviewControl::HandlePoints() const
{
    // As the effect draws it: the sizes kept to their ranges.
    star::StarGeometry shown = geometry;
    // Only the copy is clamped. The stored geometry may hold sizes out of range after
    // SetValueWithKey, and a const query must not change what ValueText returns.
    shown.ClampSizes();
    const Rect image = CurrentSliderScalerHost().ImageBounds();
    const QPointF c = InPreviewGeometry::Centre(SelectionOrImageRect()) +
                      InPreviewGeometry::OffsetAt(shown.offsetAngle, shown.OffsetDistancePixels(image, 1.0));
    QMap<QString, QPointF> points;
    points.insert(QStringLiteral("begin"), c);
    points.insert(QStringLiteral("end"),
                  c + InPreviewGeometry::OffsetAt(shown.rotation, shown.RadiusPixels(image, 1.0)));
    return points;
}

void StarInPreviewControl::UpdateHandles()
{
    // boundingRect is built from the handle positions, so the scene has to be told before they
    // move; otherwise its index and repaint area would still be those of the old line.
    QGraphicsItem::prepareGeometryChange();
    const QMap<QString, QPointF> points = HandlePoints();
    tipHandle->SetPosition(InPreviewGeometry::MapPoint(points.value(QStringLiteral("end"))));
    centreHandle->SetPosition(InPreviewGeometry::MapPoint(points.value(QStringLiteral("begin"))));
}

// Can be called repeatedly: it does nothing without a scene or once the tip handle is in one.
// SetValueWithKey and itemChange both call it, since either may come first.
void StarInPreviewControl::AddHandlesToScene()
{
    QGraphicsScene* scene = QGraphicsItem::scene();
    if (!scene || tipHandle->scene())
        return;
    scene->addItem(tipHandle);
    if (!centreHandle->scene())
        scene->addItem(centreHandle);
}

// The signal goes out last, so a listener finds handles, dial and slider already showing the
// geometry that the text describes.
void StarInPreviewControl::ShowAndEmit()
{
    UpdateHandles();
    // The dial gets the angle within one turn: 360 is shown as 0 and 370 as 10, while the stored
    // rotation stays as it is.
    orientationControl->SetValueWithKey(kOrientationKey, std::fmod(geometry.rotation, 360.0));
    radiusControl->SetValueWithKey(kRadiusKey, geometry.radius.ToString());
    emit ValueChanged(OwnKey(), geometry.ToString());
}

void StarInPreviewControl::SetValueWithKey(int in_key, QVariant val)
{
    if (!IsOwnKey(in_key))
        return;
    AddHandlesToScene();
    geometry.FromString(val.toString());
    UpdateHandles();
    orientationControl->SetValueWithKey(kOrientationKey, std::fmod(geometry.rotation, 360.0));
    radiusControl->SetValueWithKey(kRadiusKey, geometry.radius.ToString());
}

// The dial is the source of this change, so it is not written back as ShowAndEmit would do.
void StarInPreviewControl::OnRotationChanged(int, QVariant val)
{
    geometry.rotation = ValueRange(0.0, 360.0).Clamp(val.toDouble());
    UpdateHandles();
    emit ValueChanged(OwnKey(), geometry.ToString());
}

void StarInPreviewControl::OnDistanceChanged(int, QVariant val)
{
    // The parsed value brings its mode along with its number, so a change of unit in the slider
    // also decides how later drags of the tip are stored.
    geometry.radius = ParseMultiModeValue(val.toString());
    geometry.Clamp();
    UpdateHandles();
    emit ValueChanged(OwnKey(), geometry.ToString());
}

// Stores p as angle and distance from the reference centre. With that centre at (100, 100) and p
// at (130, 140), dx is 30, dy is 40 and the length 50. Fixed mode stores 50; adaptive mode stores
// 10 if the image's diagonal is 500 pixels. The mode itself is kept. Callers must follow with
// ShowAndEmit, as nothing is refreshed here.
void StarInPreviewControl::MoveCentreTo(const QPointF& p)
{
    const QPointF c = InPreviewGeometry::Centre(SelectionOrImageRect());
    const double dx = p.x() - c.x();
    const double dy = p.y() - c.y();
    const double length = std::sqrt(dx * dx + dy * dy);
    geometry.offsetDistance.value =
        geometry.offsetDistance.mode == kScalingModeAdaptive ? PercentOfImage(length) : length;
    geometry.Clamp();
    geometry.offsetAngle = ValueRange(0.0, 360.0).Clamp(InPreviewGeometry::DirectionOf(dx, dy));
}

void StarInPreviewControl::ApplyHandleDrag(int id, const QPointF& position)
{
    const QPointF p = InPreviewGeometry::MapPoint(position);
    if (id == kCentreHandle) {
        MoveCentreTo(p);
    } else if (id == kTipHandle) {
        // From the star's centre brought to whole pixels.
        const QPointF exact = HandlePoints().value(QStringLiteral("begin"));
        // Adding 0.5 before floor rounds halves upwards: (10.5, 20.4) becomes (11, 20). Radius and
        // rotation are both measured from this rounded point.
        const QPointF c(std::floor(exact.x() + 0.5), std::floor(exact.y() + 0.5));
        const double dx = p.x() - c.x();
        const double dy = p.y() - c.y();
        const double length = std::sqrt(dx * dx + dy * dy);
        geometry.radius.value = geometry.radius.mode == kScalingModeAdaptive ? PercentOfImage(length) : length;
        geometry.Clamp();
        geometry.rotation = ValueRange(0.0, 360.0).Clamp(InPreviewGeometry::DirectionOf(dx, dy));
    }
    // Runs for an unknown id too, which then emits the unchanged geometry.
    ShowAndEmit();
}

void StarInPreviewControl::MoveFigureBy(const QPointF& delta)
{
    // `delta` is added to where the centre handle stands now, so it counts as the step since the
    // last move. Radius and rotation stay untouched, and the tip follows when the handles are
    // updated.
    MoveCentreTo(centreHandle->Position() + delta);
    ShowAndEmit();
}

QString StarInPreviewControl::ValueText() const
{
    return geometry.ToString();
}

// boundingRect and shape both come from this band, so the area that takes the mouse follows the
// handles without any state of its own.
QPolygonF StarInPreviewControl::GuidePolygon() const
{
    return LineBand(centreHandle->Position(), tipHandle->Position(), centreHandle->OuterRadius());
}

QRectF StarInPreviewControl::boundingRect() const
{
    return GuidePolygon().boundingRect();
}

QPainterPath StarInPreviewControl::shape() const
{
    return ClosedPath(GuidePolygon());
}

void StarInPreviewControl::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (!activation.IsActive() || !context.CanDraw())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    const double zoom = context.Zoom();
    QPen first = style.ScaledPen(InPreviewStyle::kDarkDashPen, zoom);
    QPen second = style.ScaledPen(InPreviewStyle::kLightDashPen, zoom);
    first.setDashOffset(0.0);
    // The offset skips the first dash of the pattern, so this pen starts with what follows it.
    // value(0) gives 0 if the pen has no pattern.
    second.setDashOffset(first.dashPattern().value(0));
    // The second pass runs from the tip back to the centre.
    painter->setPen(first);
    painter->drawLine(centreHandle->Position(), tipHandle->Position());
    painter->setPen(second);
    painter->drawLine(tipHandle->Position(), centreHandle->Position());
}

QVariant StarInPreviewControl::itemChange(GraphicsItemChange change, const QVariant& v)
{
    bool on = false;
    if (FollowsActivity(change, v, activation.IsActive(), on)) {
        // The handles are scene items of their own, so showing or hiding this item does not reach
        // them unless it is passed on here.
        centreHandle->setVisible(on);
        tipHandle->setVisible(on);
    } else if (change == ItemSceneHasChanged) {
        // This change is reported after the item has its new scene, so scene() is already the
        // right one; on removal it is null and the call does nothing.
        AddHandlesToScene();
    }
    return QGraphicsItem::itemChange(change, v);
}

} // namespace didora
