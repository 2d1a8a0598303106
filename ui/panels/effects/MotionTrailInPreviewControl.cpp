/*
 * Edits the path of a motion trail over the preview as a curve through three points, with one
 * handle for the bend and one for the end. The state is geometry: a direction, a length with its
 * unit, and the middle point stored relative to the trail. Parameter texts, panel widgets and
 * handle drags write to it; NamedPoints turns it into scene points, from which the handles, the
 * curve and the bounding rectangle are derived. Edits by the user are limited and then emitted as
 * one text, while a value set from outside is only shown.
 */
#include "ui/panels/effects/MotionTrailInPreviewControl.h"

#include "effects/MotionTrail/MotionTrailParameters.h"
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

#include <algorithm>
#include <cmath>

namespace didora {

namespace {

constexpr int32_t kMotionTrailCode = FourCC("lmmT");
constexpr int32_t kDirectionKey = FourCC("MTdr");
constexpr int32_t kDistanceKey = FourCC("MTds");
// Limits of the middle point in units of the trail's length. Along the trail 0 is its beginning
// and 1 its end, so the point may pass either end by a fifth; across it may stray 0.6 lengths to
// either side.
const ValueRange kAlongRange(-0.2, 1.2);
const ValueRange kAcrossRange(-0.6, 0.6);
/// At most this many samples make the curve, however long it is.
constexpr double kSmallestStep = 1.0 / 20000.0;

QString Tr(const char* text)
{
    return QCoreApplication::translate("MotionTrailInPreviewControl", text);
}

double Length(const QPointF& v)
{
    return std::sqrt(v.x() * v.x() + v.y() * v.y());
}

} // namespace

// The base class receives the two keys, the texts and the length limits for the panel widgets.
// What is added here are the handles and the drawing.
MotionTrailInPreviewControl::MotionTrailInPreviewControl(WindowServices* o, int key)
    : DirectionDistanceInPreviewControl(
          o, key, kMotionTrailCode, kDirectionKey, kDistanceKey,
          PanelTexts{
              Tr(QT_TRANSLATE_NOOP("MotionTrailInPreviewControl", "Direction")),
              Tr(QT_TRANSLATE_NOOP("MotionTrailInPreviewControl",
                                   "Direction from the center of the selection toward the end of the trail")),
              Tr(QT_TRANSLATE_NOOP("MotionTrailInPreviewControl", "Length (pixels)")),
              Tr(QT_TRANSLATE_NOOP("MotionTrailInPreviewControl",
                                   "Distance in pixels from the center of the selection to the end of the trail")),
              Tr(QT_TRANSLATE_NOOP("MotionTrailInPreviewControl", "Length (%)")),
              Tr(QT_TRANSLATE_NOOP("MotionTrailInPreviewControl",
                                   "Distance from the center of the selection to the end "
                                   "of the trail as a percentage of image size"))},
          motiontrail::kLengthPixels, motiontrail::kLengthPercent)
{
    QGraphicsItem::setAcceptHoverEvents(true);
    // The default length is read out of the default text of the whole parameter, so the slider's
    // default cannot differ from it.
    DistanceSlider()->SetDefaultValue(MotionTrailGeometry::FromString(ParameterDefault(key).toString()).length);

    InPreviewGrabPoint* curvature = ownership.Own(new InPreviewGrabPoint(kCurvatureHandle, o, kMotionTrailCode, this));
    curvature->setToolTip(
        Tr(QT_TRANSLATE_NOOP("MotionTrailInPreviewControl", "Drag this point to change the curvature of the trail")));
    InPreviewGrabPoint* end = ownership.Own(new InPreviewGrabPoint(kEndHandle, o, kMotionTrailCode, this));
    end->setToolTip(Tr(QT_TRANSLATE_NOOP("MotionTrailInPreviewControl",
                                         "Drag this point to change the direction or length of the trail")));
    // UpdateGrabPoints and itemChange reach the handles through this list; ownership only keeps
    // them alive.
    grabPoints.Add(curvature);
    grabPoints.Add(end);
    // Inactive until the window names the effect: shown then, and the
    // handles with it.
    QGraphicsItem::setVisible(false);
}

MotionTrailInPreviewControl::~MotionTrailInPreviewControl() = default;

// The vector from the trail's beginning to its end in pixels. A percentage is taken of the image
// bounds, even though the trail starts at the centre of the selection.
QPointF MotionTrailInPreviewControl::TrailVector() const
{
    const MotionTrailGeometry shown = motiontrail::KeptGeometry(geometry);
    double d = shown.length.value;
    if (shown.length.mode == kScalingModeAdaptive)
        d = AdaptiveToPixels(CurrentSliderScalerHost().ImageBounds(), 1.0f, 1.0f, d);
    return InPreviewGeometry::OffsetAt(shown.direction, d);
}

// Computes the points from limited geometry, so a stored value out of range is drawn within it.
// For the middle, the vector v is combined with v turned by a right angle: with the centre at
// (100, 100), v = (80, 0), along 0.5 and across 0.25, it stands at (140, 120).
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
    points.insert(QStringLiteral("middle"), c + shown.middleAlong * v + shown.middleAcross * QPointF(-v.y(), v.x()));
    return points;
}

QPolygonF MotionTrailInPreviewControl::CurvePoints() const
{
    const QMap<QString, QPointF> named = NamedPoints();
    const QPointF b = named.value(QStringLiteral("begin"));
    const QPointF m = named.value(QStringLiteral("middle"));
    const QPointF e = named.value(QStringLiteral("end"));
    const QPointF w = 4.0 * m - 3.0 * b - e;
    const QPointF u = 2.0 * (b + e) - 4.0 * m;
    QPolygonF points;
    for (double t = 0.0; t < 1.0;) {
        points << b + w * t + u * (t * t);
        // The derivative's length tells how many pixels one unit of t covers, so 5.0 / speed puts
        // samples about five pixels apart. If the points coincide, speed is 0, the step becomes
        // infinite and the loop ends after one sample.
        const double speed = Length(w + 2.0 * t * u);
        t += std::max(5.0 / speed, kSmallestStep);
    }
    return points;
}

// To be called after a length or a middle point was written. The length limits differ by unit, so
// both ranges are passed.
void MotionTrailInPreviewControl::ApplyLimits()
{
    KeepToRanges(geometry.direction, geometry.length, motiontrail::kLengthPercent, motiontrail::kLengthPixels);
    geometry.middleAlong = kAlongRange.Clamp(geometry.middleAlong);
    geometry.middleAcross = kAcrossRange.Clamp(geometry.middleAcross);
}

void MotionTrailInPreviewControl::UpdateGrabPoints()
{
    QGraphicsItem::prepareGeometryChange();
    // The results of Find below are used without a test, so an empty list has to leave here.
    if (grabPoints.IsEmpty())
        return;
    const QMap<QString, QPointF> named = NamedPoints();
    grabPoints.Find(kCurvatureHandle)->SetPosition(named.value(QStringLiteral("middle")));
    grabPoints.Find(kEndHandle)->SetPosition(named.value(QStringLiteral("end")));
}

void MotionTrailInPreviewControl::SetValueWithKey(int in_key, QVariant val)
{
    if (!IsOwnKey(in_key))
        return;
    // The text is taken as it is, without ApplyLimits and without a signal: merely showing a value
    // must not alter the parameter. NamedPoints limits what is drawn.
    geometry = MotionTrailGeometry::FromString(val.toString());
    UpdateGrabPoints();
    ShowInPanel(geometry.direction, geometry.length);
}

// Only the direction changes. The middle point is stored relative to the trail, so the bend turns
// along with it.
void MotionTrailInPreviewControl::OnRotationChanged(int, QVariant val)
{
    QGraphicsItem::prepareGeometryChange();
    geometry.direction = KeepDirection(val.toDouble());
    UpdateGrabPoints();
    emit ValueChanged(OwnKey(), geometry.ToString());
}

// The slider's text carries number and unit together, so a change of unit arrives here as well,
// and the limits are applied for the new one.
void MotionTrailInPreviewControl::OnDistanceChanged(int, QVariant val)
{
    QGraphicsItem::prepareGeometryChange();
    geometry.length = ParseMultiModeValue(val.toString());
    ApplyLimits();
    UpdateGrabPoints();
    emit ValueChanged(OwnKey(), geometry.ToString());
}

// Turns the position of a dragged handle back into geometry. Without an image or selection there
// is no centre to measure from: the geometry stays, but the handles are reset and the value is
// still emitted.
void MotionTrailInPreviewControl::ApplyHandleDrag(int id, const QPointF& position)
{
    const QPointF p = InPreviewGeometry::MapPoint(position);
    // Rounds to whole pixels, halves upwards: 12.5 becomes 13 and -12.5 becomes -12.
    const QPointF rounded(std::floor(p.x() + 0.5), std::floor(p.y() + 0.5));
    const Rect reference = SelectionOrImageRect();
    if (!reference.IsEmpty()) {
        const QPointF c = InPreviewGeometry::Centre(reference);
        if (id == kCurvatureHandle) {
            const QPointF v = TrailVector();
            const double r = Length(v);
            // A trail of no length has no direction to measure the bend
            // against: the bend stays as it was.
            if (r >= 1e-10) {
                // The reverse of the middle point in NamedPoints. Dividing by r expresses the
                // offset in trail lengths; the products with the unit vector split it into along
                // and across. With the centre at (100, 100) and v = (80, 0), a handle at (140,
                // 120) gives q = (0.5, 0.25), hence along 0.5 and across 0.25.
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
            // The length stays in the unit it already had; a drag never switches between pixels
            // and percent.
            if (geometry.length.mode == kScalingModeFixed)
                geometry.length.value = length;
            else
                geometry.length.value = PixelsToAdaptive(CurrentSliderScalerHost().ImageBounds(), 1.0f, 1.0f, length);
            ApplyLimits();
            // Assigned after ApplyLimits, so the direction goes through KeepDirection on its own.
            // The middle point is not touched, and the bend scales and turns with the new end.
            geometry.direction = KeepDirection(InPreviewGeometry::DirectionOf(dx, dy));
        }
    }
    // Puts the handle where the limits allow. With the trail above, a bend dragged to (140, 180)
    // would be 1.0 across, is cut to 0.6 and returns to y = 148.
    UpdateGrabPoints();
    ShowInPanel(geometry.direction, geometry.length);
    emit ValueChanged(OwnKey(), geometry.ToString());
}

QRectF MotionTrailInPreviewControl::boundingRect() const
{
    // The curve lies within the triangle of its ends and the control point
    // of the parabola through the three named points.
    const QMap<QString, QPointF> named = NamedPoints();
    const QPointF b = named.value(QStringLiteral("begin"));
    const QPointF e = named.value(QStringLiteral("end"));
    // Solves the parabola for its control point. For ends (100, 100) and (180, 100) with the
    // middle at (140, 120) it is (140, 140), while the curve itself reaches only 120.
    const QPointF control = 2.0 * named.value(QStringLiteral("middle")) - 0.5 * (b + e);
    // The margin for the line's width is fixed on the screen, so it grows in scene units as the
    // zoom shrinks: 4 units at a zoom of 0.5.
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
    // Starting slightly beside the first sample gives the path some length even if CurvePoints
    // returned a single point.
    path.moveTo(points.value(0) - QPointF(0.01, 0.01));
    for (const QPointF& p : points)
        path.lineTo(p);
    style.StrokeTwoTone(*painter, path, InPreviewStyle::kDarkDashPen, InPreviewStyle::kLightDashPen, context.Zoom());
}

// When shown, the handles must be in the scene first, then become visible. When hidden, they stay
// in the scene. They are not children of this item, so their visibility is set here.
QVariant MotionTrailInPreviewControl::itemChange(GraphicsItemChange change, const QVariant& v)
{
    bool on = false;
    if (FollowsActivity(change, v, activation.IsActive(), on)) {
        if (on) {
            grabPoints.AddToScene(QGraphicsItem::scene());
            grabPoints.ShowAll();
        } else {
            grabPoints.HideAll();
        }
    }
    return QGraphicsItem::itemChange(change, v);
}

} // namespace didora
