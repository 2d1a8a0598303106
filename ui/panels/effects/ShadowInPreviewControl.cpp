/*
 * Keeps one shadow geometry in step with a small panel of controls and with an outline and eight
 * handles over the preview. Edits over the preview become four wanted corners, which TakeCorners
 * turns into the stored numbers, while panel edits change the geometry directly. Both ways then
 * reposition the handles from the stored geometry and emit the whole value as text. A value pushed
 * in through SetValueWithKey refreshes the same views without that emit. HandlePressed has to run
 * before a handle is dragged, because the drag is worked out from the corners it saves.
 */
#include "ui/panels/effects/ShadowInPreviewControl.h"

#include "effects/framework/parameters/ParameterMap.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "effects/framework/parameters/SelectionBasedSliderScaler.h"
#include "effects/framework/parameters/SizeUnits.h"
#include "image/core/FourCC.h"
#include "ui/controls/MultiModeSliderControl.h"
#include "ui/controls/RadioGroupControl.h"
#include "ui/controls/RotationControl.h"
#include "ui/controls/SliderDescription.h"
#include "ui/controls/WindowServices.h"
#include "ui/inpreview/InPreviewGeometry.h"
#include "ui/inpreview/QuadrilateralConstrainers.h"
#include "ui/panels/effects/ShadowOutline.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <iterator>

namespace didora {

namespace {

// Given to the base class and to each handle, so that the figure and its handles go by the same
// effect code.
constexpr int32_t kShadowCode = FourCC("lmsH");
// These three keys serve only the controls inside this panel. Changes leave the class under its
// own key, with the whole geometry as the value.
constexpr int32_t kDirectionKey = FourCC("PScd");
constexpr int32_t kDistanceKey = FourCC("SHpa");
constexpr int32_t kModeKey = FourCC("PSmo");
// Used both as the radio buttons' values and as what OnShadowModeChanged compares with, so the two
// places must keep using the same constants.
constexpr int32_t kDropMode = FourCC("sddr");
constexpr int32_t kPerspectiveMode = FourCC("sdps");

/// In the order they are made (and stacked when they enter the scene).
constexpr int kHandleOrder[] = {TopRightCorner, TopSide,           TopLeftCorner, RightSide,
                                LeftSide,       BottomRightCorner, BottomSide,    BottomLeftCorner};
constexpr int kSideHandles[] = {TopSide, RightSide, LeftSide, BottomSide};

// Does the lookup at run time. The literals are wrapped in QT_TRANSLATE_NOOP because Qt's
// extraction tool does not recognise this helper, and the context there must equal the one used
// here.
QString Tr(const char* text)
{
    return QCoreApplication::translate("ShadowInPreviewControl", text);
}

// A range test: the four side ids must be consecutive, from RightSide up to TopSide, with no
// corner id between them.
bool IsSide(int id)
{
    return id >= RightSide && id <= TopSide;
}

QPointF Midpoint(const QPointF& a, const QPointF& b)
{
    return (a + b) * 0.5;
}

} // namespace

// The window may be null: the panel then keeps its default width and none of the window's signals
// are connected.
ShadowInPreviewControl::ShadowInPreviewControl(WindowServices* window, int key)
    : InPreviewFigureControl(window, key, kShadowCode)
{
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    modeControl =
        new RadioGroupControl(kModeKey, Tr(QT_TRANSLATE_NOOP("ShadowInPreviewControl", "Shadow Mode")),
                              Tr(QT_TRANSLATE_NOOP("ShadowInPreviewControl", "Select different shadow modes")), 1, 2);
    modeControl->AddButton(kDropMode, Tr(QT_TRANSLATE_NOOP("ShadowInPreviewControl", "Drop Shadow")),
                           Tr(QT_TRANSLATE_NOOP("ShadowInPreviewControl", "Mode for creating simple shadows that "
                                                                          "appear directly under your object")));
    modeControl->AddButton(
        kPerspectiveMode, Tr(QT_TRANSLATE_NOOP("ShadowInPreviewControl", "Perspective Shadow")),
        Tr(QT_TRANSLATE_NOOP("ShadowInPreviewControl", "Mode for creating 3-D perspective shadows")));
    if (window)
        modeControl->setMinimumWidth(window->ControlWidth());
    directionControl = new RotationControl(
        kDirectionKey, Tr(QT_TRANSLATE_NOOP("ShadowInPreviewControl", "Center Offset Direction")),
        Tr(QT_TRANSLATE_NOOP("ShadowInPreviewControl",
                             "Direction the shadow is moved from the center of the selection or layer")),
        false);
    // One slider serves both units. The map holds a separate caption, tooltip and set of numbers
    // for each scaling mode, in pixels for the fixed mode and in percent for the adaptive one.
    std::map<int, SliderDescription> descriptions;
    descriptions[kScalingModeFixed] = SliderDescription(
        Tr(QT_TRANSLATE_NOOP("ShadowInPreviewControl", "Center Offset Distance (pixels)")),
        Tr(QT_TRANSLATE_NOOP("ShadowInPreviewControl",
                             "Distance in pixels the shadow is moved from the center of the selection or layer")),
        0, 4000, 0.8, 300, 1, false, 0);
    descriptions[kScalingModeAdaptive] = SliderDescription(
        Tr(QT_TRANSLATE_NOOP("ShadowInPreviewControl", "Center Offset Distance (%)")),
        Tr(QT_TRANSLATE_NOOP("ShadowInPreviewControl", "Distance the shadow is moved from the center of the "
                                                       "selection or layer as a percentage of image size")),
        0, 100, 0, 0, 1, false, 0);
    distanceControl = new MultiModeSliderControl(kDistanceKey, descriptions,
                                                 boost::make_shared<SelectionBasedSliderScaler>(kDistanceKey));
    resetButton = new QPushButton(Tr(QT_TRANSLATE_NOOP("ShadowInPreviewControl", "Reset Bounding Box")));
    resetButton->setToolTip(
        Tr(QT_TRANSLATE_NOOP("ShadowInPreviewControl", "Reset shadow shape to the original selection defaults")));
    layout->addWidget(modeControl);
    layout->addWidget(directionControl);
    layout->addWidget(distanceControl);
    layout->addWidget(resetButton);
    setLayout(layout);

    // The dial's and the mode group's own undo requests stay unconnected:
    // their changes are reported as values only.
    if (window) {
        connect(window, &WindowServices::ScalingModeChanged, distanceControl,
                &MultiModeSliderControl::OnScalingChanged);
        // A perspective shadow keeps its drop offsets' unit through a mode
        // switch: the slider follows the window's mode, not that unit.
        connect(window, &WindowServices::ScalingModeChanged, this, [this](int mode) { windowScalingMode = mode; });
    }
    // Of the panel's controls only the distance slider has its undo requests passed on.
    connect(distanceControl, &MultiModeSliderControl::AddUndoStep, this, &ShadowInPreviewControl::OnUndoStep);
    connect(distanceControl, &MultiModeSliderControl::ValueChanged, this, &ShadowInPreviewControl::OnDistanceChanged);
    connect(directionControl, &RotationControl::ValueChanged, this, &ShadowInPreviewControl::OnDirectionChanged);
    connect(modeControl, &RadioGroupControl::ValueChanged, this, &ShadowInPreviewControl::OnShadowModeChanged);
    connect(resetButton, &QPushButton::clicked, this, &ShadowInPreviewControl::OnResetClicked);

    FillToolTipTables();
    // Own hands the new handle back, so the same pointer is also registered in grabPoints, where
    // the other methods find it by id.
    for (int id : kHandleOrder)
        grabPoints.Add(ownership.Own(new InPreviewGrabPoint(id, window, kShadowCode, this)));
    // After the handles: each handle shows itself when the effect is chosen,
    // then the mode's rule hides the side handles of a drop shadow.
    if (window)
        connect(window, &WindowServices::FilterModeChanged, this, &ShadowInPreviewControl::OnFilterModeChanged);
    QGraphicsItem::setAcceptHoverEvents(true);

    // 'SHpa' has no registered default: the slider's reset shows the centre
    // offset of the registered shadow.
    const shadow::ShadowGeometry standard(ParameterDefault(key).toString());
    // The offset is measured against this rectangle, so with no selection or image the default
    // distance falls back to 0, still in the unit of the registered drop offsets.
    const Rect reference = SelectionOrImageRect();
    MultiModeValue distance;
    distance.mode = standard.dropOffsets[0].mode;
    distance.value = reference.IsEmpty() ? 0.0 : shadowoutline::CenterOffset(standard, reference).distance;
    distanceControl->SetDefaultValue(distance);

    QGraphicsItem::setToolTip(
        Tr(QT_TRANSLATE_NOOP("ShadowInPreviewControl", "Drag to move the shadow to a new position")));
    // Inactive until the window names the effect: shown then, and the
    // handles with it.
    QGraphicsItem::setVisible(false);
    // Has to come after FillToolTipTables and the creation of the handles, since it reads the
    // tables and looks up each handle.
    UpdateGrabPointToolTips();
}

ShadowInPreviewControl::~ShadowInPreviewControl() = default;

// Fills one table for each shadow mode, keyed by handle id, so that a mode switch only has to
// choose the other table.
void ShadowInPreviewControl::FillToolTipTables()
{
    const QString corner = Tr(QT_TRANSLATE_NOOP(
        "ShadowInPreviewControl",
        "Move the corner using perspective controls. Hold down control and/or shift to constrain movement."));
    const QString side = Tr(
        QT_TRANSLATE_NOOP("ShadowInPreviewControl", "Move the side anywhere. Hold down shift to constrain movement."));
    const QString dropCorner =
        Tr(QT_TRANSLATE_NOOP("ShadowInPreviewControl", "Pull the corner to a new, constrained position"));
    for (int id : {TopRightCorner, TopLeftCorner, BottomLeftCorner, BottomRightCorner}) {
        perspectiveToolTips[id] = corner;
        dropToolTips[id] = dropCorner;
    }
    for (int id : kSideHandles)
        perspectiveToolTips[id] = side;
    // Side handles are hidden for drop shadows: these never show.
    dropToolTips[RightSide] = QStringLiteral("You shouldn't be seeing this right");
    dropToolTips[LeftSide] = QStringLiteral("You shouldn't be seeing this left");
    dropToolTips[BottomSide] = QStringLiteral("You shouldn't be seeing this bottom");
    dropToolTips[TopSide] = QStringLiteral("You shouldn't be seeing this top");
}

// Computed afresh from the geometry on each call and not cached. The points run row by row, not
// around the outline: p0 top left, p1 top right, p2 bottom left, p3 bottom right.
Quadrilateral ShadowInPreviewControl::Corners() const
{
    return shadowoutline::Corners(geometry, SelectionOrImageRect());
}

void ShadowInPreviewControl::EmitValue()
{
    emit ValueChanged(OwnKey(), ValueText());
}

// Shows the stored geometry in the panel. With an empty reference rectangle no offset can be
// measured, so the dial and the slider keep what they show and only the mode buttons are updated.
void ShadowInPreviewControl::UpdatePanelControls()
{
    const Rect reference = SelectionOrImageRect();
    if (!reference.IsEmpty()) {
        // The unit is the window's scaling mode once it is one of the two known ones; until then
        // it is the unit of the first drop offset.
        const int mode = windowScalingMode == kScalingModeAdaptive || windowScalingMode == kScalingModeFixed
                             ? windowScalingMode
                             : geometry.dropOffsets[0].mode;
        const shadowoutline::CentreOffset offset = shadowoutline::CenterOffsetIn(geometry, reference, mode);
        directionControl->SetValueWithKey(kDirectionKey, QVariant(offset.direction));
        // The slider takes its value as text, the number first and then the mode. Precision -1
        // means six significant digits here, so 1234.5678 is sent as 1234.57.
        distanceControl->SetValueWithKey(kDistanceKey,
                                         QStringLiteral("%1 %2").arg(offset.distance, 0, 'g', -1).arg(mode));
    }
    modeControl->SetValueWithKey(kModeKey, QVariant(geometry.dropShadow ? kDropMode : kPerspectiveMode));
}

void ShadowInPreviewControl::UpdateGrabPoints()
{
    QGraphicsItem::prepareGeometryChange();
    if (grabPoints.IsEmpty())
        return;
    const Quadrilateral q = Corners();
    grabPoints.Find(TopRightCorner)->SetPosition(InPreviewGeometry::MapPoint(q.p1));
    grabPoints.Find(TopLeftCorner)->SetPosition(InPreviewGeometry::MapPoint(q.p0));
    grabPoints.Find(BottomRightCorner)->SetPosition(InPreviewGeometry::MapPoint(q.p3));
    grabPoints.Find(BottomLeftCorner)->SetPosition(InPreviewGeometry::MapPoint(q.p2));
    UpdateGrabPointVisibility();
    // A drop shadow's side handles are hidden and keep their last places.
    if (geometry.dropShadow)
        return;
    // The sides are placed from the corner handles' positions, so the corners must be set first.
    // With top corners at (100, 0) and (0, 0) the top handle lands at (50, 0).
    const auto at = [this](int id) { return grabPoints.Find(id)->Position(); };
    grabPoints.Find(TopSide)->SetPosition(Midpoint(at(TopRightCorner), at(TopLeftCorner)));
    grabPoints.Find(RightSide)->SetPosition(Midpoint(at(TopRightCorner), at(BottomRightCorner)));
    grabPoints.Find(BottomSide)->SetPosition(Midpoint(at(BottomRightCorner), at(BottomLeftCorner)));
    grabPoints.Find(LeftSide)->SetPosition(Midpoint(at(TopLeftCorner), at(BottomLeftCorner)));
}

// The handles are items of their own, so the figure's state has to be applied to each one. While
// the figure is visible and active, a perspective shadow shows all eight and a drop shadow only
// the four corners.
void ShadowInPreviewControl::UpdateGrabPointVisibility()
{
    const bool shown = QGraphicsItem::isVisible() && activation.IsActive();
    for (const auto& entry : grabPoints.Points())
        entry.second->setVisible(shown && !(IsSide(entry.first) && geometry.dropShadow));
}

// Must run after each change of geometry.dropShadow, which selects the table; otherwise the
// handles keep the other mode's texts.
void ShadowInPreviewControl::UpdateGrabPointToolTips()
{
    const std::map<int, QString>& table = geometry.dropShadow ? dropToolTips : perspectiveToolTips;
    for (const auto& entry : table)
        if (InPreviewGrabPoint* handle = grabPoints.Find(entry.first))
            handle->setToolTip(entry.second);
}

// Keys other than the control's own are ignored. The geometry is read first because the three
// updates after it take everything from there.
void ShadowInPreviewControl::SetValueWithKey(int in_key, QVariant val)
{
    if (!IsOwnKey(in_key))
        return;
    geometry.FromString(val.toString());
    UpdateGrabPoints();
    UpdatePanelControls();
    UpdateGrabPointToolTips();
}

// The common end of moving the figure and dragging a handle. The handles are placed from the
// geometry after the conversion, not from the corners passed in, so they show what was really
// stored.
void ShadowInPreviewControl::TakeCorners(const Quadrilateral& corners)
{
    // Without an image the value stays; the handles still go back to it.
    const Rect reference = SelectionOrImageRect();
    if (!reference.IsEmpty())
        shadowoutline::SetFromCorners(geometry, reference, corners);
    UpdateGrabPoints();
    UpdatePanelControls();
    UpdateGrabPointToolTips();
    EmitValue();
}

// The step is added to the current corners, so successive calls add up: (10, 0) twice moves the
// shadow by 20. All four points get the same step, which keeps the shape. MapPoint must not add an
// offset here, because delta is a distance and not a position.
void ShadowInPreviewControl::MoveFigureBy(const QPointF& delta)
{
    const QPointF d = InPreviewGeometry::MapPoint(delta);
    Quadrilateral q = Corners();
    q.p0 += d;
    q.p1 += d;
    q.p2 += d;
    q.p3 += d;
    TakeCorners(q);
}

// Changes nothing itself. It passes on the corners saved at the press together with the present
// pointer position, so the steps of one drag do not pile up. The modifier keys come from the
// handle, and count as none if the id is unknown.
Quadrilateral ShadowInPreviewControl::DraggedCorners(int id, const QPointF& position) const
{
    const InPreviewGrabPoint* handle = grabPoints.Find(id);
    const Qt::KeyboardModifiers modifiers = handle ? handle->Modifiers() : Qt::NoModifier;
    return shadowoutline::DraggedCorners(geometry, SelectionOrImageRect(), pressCorners, id,
                                         InPreviewGeometry::MapPoint(position), modifiers);
}

// Saves the starting shape for the whole drag; without it a drag would be worked out from the
// corners of an earlier press.
void ShadowInPreviewControl::HandlePressed(int)
{
    pressCorners = Corners();
}

void ShadowInPreviewControl::ApplyHandleDrag(int id, const QPointF& position)
{
    TakeCorners(DraggedCorners(id, position));
}

QString ShadowInPreviewControl::ValueText() const
{
    return geometry.ToString();
}

// Combines the dial's new angle with the distance and unit the slider holds now. The panel is not
// refreshed, since the dial already shows the new value.
void ShadowInPreviewControl::OnDirectionChanged(int, QVariant val)
{
    shadowoutline::ApplyCenterOffset(geometry, val.toDouble(), distanceControl->Value(), SelectionOrImageRect());
    UpdateGrabPoints();
    EmitValue();
}

void ShadowInPreviewControl::OnDistanceChanged(int, QVariant val)
{
    const Rect reference = SelectionOrImageRect();
    // The direction comes from the geometry, not from the dial, and must be read before
    // ApplyCenterOffset changes that geometry.
    const double direction = shadowoutline::CenterOffset(geometry, reference).direction;
    shadowoutline::ApplyCenterOffset(geometry, direction, ParseMultiModeValue(val.toString()), reference);
    UpdateGrabPoints();
    EmitValue();
}

// Only the flag is switched here, so the drop offsets and the perspective factors both survive and
// switching back finds them again. An unknown value leaves the flag alone, but the views are still
// refreshed and the value is emitted.
void ShadowInPreviewControl::OnShadowModeChanged(int, QVariant val)
{
    const int mode = VariantToInt(val);
    if (mode == kDropMode)
        geometry.dropShadow = true;
    else if (mode == kPerspectiveMode)
        geometry.dropShadow = false;
    UpdatePanelControls();
    UpdateGrabPointToolTips();
    // Needed after the flag has changed: it shows or hides the side handles and, for a perspective
    // shadow, moves them from the places they kept while hidden.
    UpdateGrabPoints();
    EmitValue();
}

// Resets only the numbers of the current mode, from a default-constructed geometry. The mode
// itself and the other mode's numbers stay as they are.
void ShadowInPreviewControl::OnResetClicked(bool)
{
    const shadow::ShadowGeometry standard;
    if (geometry.dropShadow)
        std::copy(std::begin(standard.dropOffsets), std::end(standard.dropOffsets), std::begin(geometry.dropOffsets));
    else
        std::copy(std::begin(standard.perspectiveFactors), std::end(standard.perspectiveFactors),
                  std::begin(geometry.perspectiveFactors));
    UpdatePanelControls();
    UpdateGrabPointToolTips();
    UpdateGrabPoints();
    EmitValue();
}

// Qt calls slots in the order they were connected, so this runs after the handles' own slots and
// has the last word on which of them show.
void ShadowInPreviewControl::OnFilterModeChanged(int)
{
    UpdateGrabPointVisibility();
}

// The mouse area is the whole box around the shadow, not its slanted outline, so a perspective
// shadow can also be grabbed in the box's empty corners. With no reference rectangle the path is
// empty and nothing can be hit.
QPainterPath ShadowInPreviewControl::shape() const
{
    QPainterPath path;
    const Rect reference = SelectionOrImageRect();
    if (reference.IsEmpty())
        return path;
    const Rect box = geometry.ShadowBounds(reference, reference, reference, 1.0);
    path.addRect(InPreviewGeometry::RectToRectF(box));
    return path;
}

// The pen width is divided by the zoom to get scene units: a width of 2 adds 4 on each side at
// zoom 0.5, but 1 at zoom 2.
QRectF ShadowInPreviewControl::boundingRect() const
{
    const Rect reference = SelectionOrImageRect();
    if (reference.IsEmpty())
        return QRectF();
    // The line is centred on the outline: half its width, and a pixel for
    // the smoothed edge, lie outside the corners' box.
    const double margin = style.Pen(InPreviewStyle::kLightDashPen).widthF() / context.Zoom();
    return InPreviewGeometry::RectToRectF(geometry.ShadowBounds(reference, reference, reference, 1.0))
        .adjusted(-margin, -margin, margin, margin);
}

// Strokes the outline through the four corners with a light and a dark pen. Only the dark pen
// changes on hover, so the light pen alone can set the margin in boundingRect as long as the
// hovered pen is no wider.
void ShadowInPreviewControl::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (!activation.IsActive() || !context.CanDraw())
        return;
    UpdateGrabPointVisibility();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addPolygon(InPreviewGeometry::QuadToPolygon(Corners()));
    outline.closeSubpath();
    const int dark = tracker.IsHovered() ? InPreviewStyle::kHoveredDarkDashPen : InPreviewStyle::kDarkDashPen;
    style.StrokeTwoTone(*painter, outline, InPreviewStyle::kLightDashPen, dark, context.Zoom());
}

// The handles join the scene the figure is in at this moment, so call this only once the figure
// has one.
void ShadowInPreviewControl::BringHandles()
{
    grabPoints.AddToScene(QGraphicsItem::scene());
    UpdateGrabPoints();
}

QVariant ShadowInPreviewControl::itemChange(GraphicsItemChange change, const QVariant& v)
{
    bool on = false;
    // When the call returns true, on tells whether the handles are to be brought in or hidden. The
    // second branch covers a figure that enters a scene while already visible and active.
    if (FollowsActivity(change, v, activation.IsActive(), on)) {
        if (on)
            BringHandles();
        else
            grabPoints.HideAll();
    } else if (change == ItemSceneHasChanged && QGraphicsItem::isVisible() && activation.IsActive()) {
        BringHandles();
    }
    // Comes after both branches, so that the side handles of a drop shadow end up hidden whatever
    // was done above.
    UpdateGrabPointVisibility();
    return QGraphicsItem::itemChange(change, v);
}

} // namespace didora
