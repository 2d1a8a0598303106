/*
 * Edits one motion trail value, made of a direction, a length with its unit mode and a bend point,
 * both from panel controls and from two handles in the preview. The member `geometry` is the
 * single state behind it all: panel slots and handle drags write to it, reposition the handles and
 * then emit the whole value as one string. Values set from outside take the same path without that
 * signal. Handles, curve and bounding rectangle all derive from NamedPoints, which places the
 * geometry at the centre of the selection or image, so they agree with each other.
 */
#include "ui/inpreview/MotionTrailInPreviewControl.h"

#include "effects/MotionTrail/MotionTrailParameters.h"
#include "effects/framework/parameters/ModeBasedSliderScaler.h"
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

#include <algorithm>
#include <cmath>

namespace didora {

namespace {

constexpr int32_t kMotionTrailCode = FourCC("lmmT");
constexpr int32_t kDirectionKey = FourCC("MTdr");
constexpr int32_t kDistanceKey = FourCC("MTds");
const ValueRange kDirectionRange(0.0, 360.0);
// The bend point is stored relative to the trail: 0 along is its beginning, 1 its end. It may
// therefore go 20% of the length past either end, and 60% of the length to either side.
const ValueRange kAlongRange(-0.2, 1.2);
const ValueRange kAcrossRange(-0.6, 0.6);
/// At most this many samples make the curve, however long it is.
constexpr double kSmallestStep = 1.0 / 20000.0;

QString Tr(const char* text)
{
    // The context must equal the one in the QT_TRANSLATE_NOOP markers below, or the lookup falls
    // back to the English source text.
    return QCoreApplication::translate("MotionTrailInPreviewControl", text);
}

double Length(const QPointF& v)
{
    return std::sqrt(v.x() * v.x() + v.y() * v.y());
}

} // namespace

MotionTrailInPreviewControl::MotionTrailInPreviewControl(WindowServices* o, int key)
    : InPreviewParameterControl(key), owner(o), activation(o, kMotionTrailCode, this), context(o)
{
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    rotation = new RotationControl(
        kDirectionKey, Tr(QT_TRANSLATE_NOOP("MotionTrailInPreviewControl", "Direction")),
        Tr(QT_TRANSLATE_NOOP("MotionTrailInPreviewControl",
                             "Direction from the center of the selection toward the end of the trail")),
        false);
    const ValueRange& pixels = motiontrail::kLengthPixels;
    const ValueRange& percent = motiontrail::kLengthPercent;
    std::map<int, SliderDescription> descriptions;
    descriptions[kScalingModeFixed] = SliderDescription(
        Tr(QT_TRANSLATE_NOOP("MotionTrailInPreviewControl", "Length (pixels)")),
        Tr(QT_TRANSLATE_NOOP("MotionTrailInPreviewControl",
                             "Distance in pixels from the center of the selection to the end of the trail")),
        pixels.low, pixels.high, 0.8, 800, 1, false, 0);
    descriptions[kScalingModeAdaptive] = SliderDescription(
        Tr(QT_TRANSLATE_NOOP("MotionTrailInPreviewControl", "Length (%)")),
        Tr(QT_TRANSLATE_NOOP("MotionTrailInPreviewControl", "Distance from the center of the selection to the end "
                                                            "of the trail as a percentage of image size")),
        percent.low, percent.high, 0, 0, 1, false, 0);
    distanceSlider =
        new MultiModeSliderControl(kDistanceKey, descriptions, boost::make_shared<ModeBasedSliderScaler>(kDistanceKey));
    layout->addWidget(rotation);
    layout->addWidget(distanceSlider);
    setLayout(layout);

    // Without an owner the slider gets no notice of scaling mode changes; the rest of the control
    // is still built.
    if (owner)
        connect(owner, &WindowServices::ScalingModeChanged, distanceSlider, &MultiModeSliderControl::OnScalingChanged);
    connect(distanceSlider, &MultiModeSliderControl::AddUndoStep, this, &MotionTrailInPreviewControl::OnUndoStep);
    connect(distanceSlider, &MultiModeSliderControl::ValueChanged, this,
            &MotionTrailInPreviewControl::OnDistanceChanged);
    connect(rotation, &RotationControl::ValueChanged, this, &MotionTrailInPreviewControl::OnRotationChanged);

    QGraphicsItem::setAcceptHoverEvents(true);
    distanceSlider->SetDefaultValue(MotionTrailGeometry::FromString(ParameterDefault(key).toString()).length);

    // `ownership` governs the handles' lifetime, while `grabPoints` is used to find, place and
    // show them by id. Each handle reports its drags to this control.
    InPreviewGrabPoint* curvature = ownership.Own(new InPreviewGrabPoint(kCurvatureHandle, o, kMotionTrailCode, this));
    curvature->setToolTip(
        Tr(QT_TRANSLATE_NOOP("MotionTrailInPreviewControl", "Drag this point to change the curvature of the trail")));
    InPreviewGrabPoint* end = ownership.Own(new InPreviewGrabPoint(kEndHandle, o, kMotionTrailCode, this));
    end->setToolTip(Tr(QT_TRANSLATE_NOOP("MotionTrailInPreviewControl",
                                         "Drag this point to change the direction or length of the trail")));
    grabPoints.Add(curvature);
    grabPoints.Add(end);
    // Inactive until the window names the effect: shown then, and the
    // handles with it.
    QGraphicsItem::setVisible(false);
}

MotionTrailInPreviewControl::~MotionTrailInPreviewControl() = default;

QPointF MotionTrailInPreviewControl::TrailVector() const
{
    const MotionTrailGeometry shown = motiontrail::KeptGeometry(geometry);
    // A fixed length is already in pixels. An adaptive one is converted against the image bounds,
    // so the vector can change with the image while `geometry` stays the same.
    double d = shown.length.value;
    if (shown.length.mode == kScalingModeAdaptive)
        d = AdaptiveToPixels(CurrentSliderScalerHost().ImageBounds(), 1.0f, 1.0f, d);
    return InPreviewGeometry::OffsetAt(shown.direction, d);
}

QMap<QString, QPointF> MotionTrailInPreviewControl::NamedPoints() const
{
    const MotionTrailGeometry shown = motiontrail::KeptGeometry(geometry);
    const Rect reference = SelectionOrImageRect();
    // Without an image or a selection everything stands at the origin.
    const QPointF c = reference.IsEmpty() ? QPointF() : InPreviewGeometry::Centre(reference);
    const QPointF v = reference.IsEmpty() ? QPointF() : TrailVector();
    QMap<QString, QPointF> points;
    points.insert(QStringLiteral("begin"), c);
    points.insert(QStringLiteral("end"), c + v);
    // (-v.y, v.x) is the trail vector turned by a quarter, so both factors are fractions of the
    // trail's length. With v = (100, 0), along 0.5 and across 0.2 the bend point lies at c + (50,
    // 20).
    points.insert(QStringLiteral("middle"), c + shown.middleAlong * v + shown.middleAcross * QPointF(-v.y(), v.x()));
    return points;
}

QPolygonF MotionTrailInPreviewControl::CurvePoints() const
{
    const QMap<QString, QPointF> named = NamedPoints();
    const QPointF b = named.value(QStringLiteral("begin"));
    const QPointF m = named.value(QStringLiteral("middle"));
    const QPointF e = named.value(QStringLiteral("end"));
    // Coefficients of the parabola b + w*t + u*t*t that passes through b at t = 0, m at 0.5 and e
    // at 1. For b = (0, 0), m = (50, 20), e = (100, 0) they are w = (100, 80) and u = (0, -80); t
    // = 0.5 gives (50, 40 - 20), which is m.
    const QPointF w = 4.0 * m - 3.0 * b - e;
    const QPointF u = 2.0 * (b + e) - 4.0 * m;
    QPolygonF points;
    for (double t = 0.0; t < 1.0;) {
        points << b + w * t + u * (t * t);
        // The length of the derivative: scene units travelled per unit of t. Stepping by 5 / speed
        // puts the samples about 5 units apart; a speed of 128 gives steps of about 0.04. If all
        // three points coincide the speed is 0, the quotient is infinite and the loop ends with
        // one sample. As t stays below 1, the end point itself is not sampled.
        const double speed = Length(w + 2.0 * t * u);
        t += std::max(5.0 / speed, kSmallestStep);
    }
    return points;
}

void MotionTrailInPreviewControl::ApplyLimits()
{
    geometry.direction = kDirectionRange.Clamp(geometry.direction);
    if (geometry.length.mode == kScalingModeAdaptive) {
        geometry.length.value = motiontrail::kLengthPercent.Clamp(geometry.length.value);
    } else if (geometry.length.mode == kScalingModeFixed) {
        geometry.length.value = motiontrail::kLengthPixels.Clamp(geometry.length.value);
    } else {
        // A length in neither known mode has no range to be held to, so it becomes an adaptive
        // length of zero.
        geometry.length.mode = kScalingModeAdaptive;
        geometry.length.value = 0.0;
    }
    geometry.middleAlong = kAlongRange.Clamp(geometry.middleAlong);
    geometry.middleAcross = kAcrossRange.Clamp(geometry.middleAcross);
}

void MotionTrailInPreviewControl::UpdateGrabPoints()
{
    QGraphicsItem::prepareGeometryChange();
    if (grabPoints.IsEmpty())
        return;
    const QMap<QString, QPointF> named = NamedPoints();
    // The constructor adds both handles, so a collection that is not empty holds both ids and the
    // results of Find are used unchecked.
    grabPoints.Find(kCurvatureHandle)->SetPosition(named.value(QStringLiteral("middle")));
    grabPoints.Find(kEndHandle)->SetPosition(named.value(QStringLiteral("end")));
}

void MotionTrailInPreviewControl::ShowInPanel()
{
    // The geometry may hold a full 360 degrees, which the rotation control is given as 0.
    rotation->SetValueWithKey(kDirectionKey, std::fmod(geometry.direction, 360.0));
    distanceSlider->SetValueWithKey(kDistanceKey, geometry.length.ToString());
}

void MotionTrailInPreviewControl::SetValueWithKey(int in_key, QVariant val)
{
    // Values for other parameters are ignored. For its own key the control emits no ValueChanged
    // here, so a value set from outside is not reported back by this method.
    if (!IsOwnKey(in_key))
        return;
    geometry = MotionTrailGeometry::FromString(val.toString());
    UpdateGrabPoints();
    ShowInPanel();
}

void MotionTrailInPreviewControl::OnRotationChanged(int, QVariant val)
{
    // Qt has to be told before the bounding rectangle changes, and boundingRect is computed from
    // `geometry`; otherwise the old outline could stay on screen.
    QGraphicsItem::prepareGeometryChange();
    geometry.direction = kDirectionRange.Clamp(val.toDouble());
    UpdateGrabPoints();
    emit ValueChanged(OwnKey(), geometry.ToString());
}

void MotionTrailInPreviewControl::OnDistanceChanged(int, QVariant val)
{
    QGraphicsItem::prepareGeometryChange();
    // The text carries the unit mode along with the number, so this can also switch the mode in
    // which a later drag of the end handle stores its length.
    geometry.length = ParseMultiModeValue(val.toString());
    ApplyLimits();
    UpdateGrabPoints();
    emit ValueChanged(OwnKey(), geometry.ToString());
}

void MotionTrailInPreviewControl::OnUndoStep()
{
    emit AddUndoStep();
}

void MotionTrailInPreviewControl::GrabPointPressed(int)
{
}

void MotionTrailInPreviewControl::ApplyDrag(int id, const QPointF& position)
{
    const QPointF p = InPreviewGeometry::MapPoint(position);
    // Snaps to whole pixels, halves going up: 2.5 becomes 3 and -2.5 becomes -2.
    const QPointF rounded(std::floor(p.x() + 0.5), std::floor(p.y() + 0.5));
    const Rect reference = SelectionOrImageRect();
    // With no rectangle to measure from, the geometry stays as it is, and UpdateGrabPoints below
    // returns the handles to the origin.
    if (!reference.IsEmpty()) {
        const QPointF c = InPreviewGeometry::Centre(reference);
        if (id == kCurvatureHandle) {
            const QPointF v = TrailVector();
            const double r = Length(v);
            // A trail of no length has no direction to measure the bend
            // against: the bend stays as it was.
            if (r >= 1e-10) {
                // The inverse of the formula in NamedPoints: the offset is measured in trail
                // lengths, then split by dot and cross product with the trail's unit vector. With
                // v = (100, 0) and an offset of (50, 20), q is (0.5, 0.2), giving along 0.5 and
                // across 0.2.
                const QPointF q = (rounded - c) / r;
                const QPointF unit = v / r;
                geometry.middleAlong = q.x() * unit.x() + q.y() * unit.y();
                geometry.middleAcross = unit.x() * q.y() - q.x() * unit.y();
            }
            ApplyLimits();
        } else if (id == kEndHandle) {
            const double dx = rounded.x() - c.x();
            const double dy = rounded.y() - c.y();
            const double length = std::sqrt(dx * dx + dy * dy);
            // The drag keeps the current unit: pixels in fixed mode, otherwise a percentage
            // converted against the image bounds. The bend factors are left alone, so the curve
            // turns and stretches along with its end.
            if (geometry.length.mode == kScalingModeFixed)
                geometry.length.value = length;
            else
                geometry.length.value = PixelsToAdaptive(CurrentSliderScalerHost().ImageBounds(), 1.0f, 1.0f, length);
            ApplyLimits();
            geometry.direction = kDirectionRange.Clamp(InPreviewGeometry::DirectionOf(dx, dy));
        }
    }
    // This also moves the dragged handle, from the pointer's position to the rounded and limited
    // one. A bend dragged to 1.5 along is cut to 1.2, and its handle stops there.
    UpdateGrabPoints();
    ShowInPanel();
    emit ValueChanged(OwnKey(), geometry.ToString());
}

void MotionTrailInPreviewControl::GrabPointMoved(int id, QPointF position)
{
    ApplyDrag(id, position);
}

void MotionTrailInPreviewControl::GrabPointReleased(int id, QPointF position)
{
    // The release brings its own position, which has to be in the value before the undo step is
    // announced.
    ApplyDrag(id, position);
    emit AddUndoStep();
}

int MotionTrailInPreviewControl::ActiveMode()
{
    return activation.Mode();
}

QRectF MotionTrailInPreviewControl::boundingRect() const
{
    // The curve lies within the triangle of its ends and the control point
    // of the parabola through the three named points.
    const QMap<QString, QPointF> named = NamedPoints();
    const QPointF b = named.value(QStringLiteral("begin"));
    const QPointF e = named.value(QStringLiteral("end"));
    // Control point of the same parabola as a quadratic Bezier curve. With the ends at (0, 0) and
    // (100, 0) and the middle at (50, 20) it is (50, 40), twice as far out as the curve itself
    // gets.
    const QPointF control = 2.0 * named.value(QStringLiteral("middle")) - 0.5 * (b + e);
    // Two screen pixels in scene units, 4 at zoom 0.5. The stroke reaches 1 pixel to each side and
    // its square caps about 1.4 at their corners, so both fit in the margin.
    const double pen = 2.0 / context.Zoom();
    return QPolygonF({b, e, control}).boundingRect().adjusted(-pen, -pen, pen, pen);
}

void MotionTrailInPreviewControl::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (!activation.IsActive() || !context.CanDraw())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    const QPolygonF points = CurvePoints();
    QPainterPath path;
    // The start lies slightly off the first sample so that the path has some length even when
    // CurvePoints returns a single point.
    path.moveTo(points.value(0) - QPointF(0.01, 0.01));
    for (const QPointF& p : points)
        path.lineTo(p);
    style.StrokeTwoTone(*painter, path, InPreviewStyle::kDarkDashPen, InPreviewStyle::kLightDashPen, context.Zoom());
}

QVariant MotionTrailInPreviewControl::itemChange(GraphicsItemChange change, const QVariant& v)
{
    bool on = false;
    if (FollowsActivity(change, v, activation.IsActive(), on)) {
        if (on) {
            // The handles are created before this item stands in a scene, so they join its scene
            // here, ahead of being shown.
            grabPoints.AddToScene(QGraphicsItem::scene());
            grabPoints.ShowAll();
        } else {
            grabPoints.HideAll();
        }
    }
    // The base class sees every change, handled above or not, because for some changes Qt uses the
    // returned value.
    return QGraphicsItem::itemChange(change, v);
}

} // namespace didora
