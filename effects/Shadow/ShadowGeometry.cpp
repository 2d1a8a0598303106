/*
 * Holds the shadow's shape as four corner moves and turns them into pixels. Text or defaults fill
 * the fields; Moves picks the drop offsets or the perspective factors and yields eight distances,
 * which Corners adds to the base rectangle and IsTranslation compares. ShadowBounds carries a
 * rectangle through the resulting quad, and ShadowInverseMap prepares constants for going back
 * from the quad to the base. Arrays of eight share one order: x then y for top left, top right,
 * bottom left, bottom right.
 */
#include "effects/Shadow/ShadowGeometry.h"

#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/SizeUnits.h"
#include "effects/framework/parameters/ValueText.h"
#include "engines/SaturatedRect.h"
#include "image/core/FourCC.h"
#include "image/core/Numeric.h"

#include <QStringList>

#include <algorithm>

namespace didora::shadow {

namespace {

// One kind, eight offsets and eight factors: 1 + 8 + 8.
constexpr int kFieldCount = 17;
/// The farthest a corner is moved from the base rectangle, in pixels.
constexpr double kMaxMove = 1073741824.0; // 2^30

// Even entries are fractions of the base's width, odd ones of its height. On a 100 x 100 base the
// top left corner moves 8.5 right and 186 down, so the top edge lands below the bottom edge, which
// stays put.
const double kDefaultFactors[8] = {0.0848329, 1.86, 0.12987, 1.86441, 0.0, 0.0, 0.0, 0.0};

double Move(double v)
{
    return v < -kMaxMove ? -kMaxMove : (v > kMaxMove ? kMaxMove : v); // finite inputs only
}

} // namespace

// Every corner gets the same offset pair, 2 across and 1 down, so the default drop shadow is a
// plain translation.
ShadowGeometry::ShadowGeometry()
{
    for (int i = 0; i < 8; ++i) {
        dropOffsets[i].mode = kScalingModeAdaptive;
        dropOffsets[i].value = i % 2 == 0 ? 2.0 : 1.0;
        perspectiveFactors[i] = kDefaultFactors[i];
    }
}

// Delegates first because FromString reads maxAdaptiveDistance before it resets the object.
ShadowGeometry::ShadowGeometry(const QString& text) : ShadowGeometry()
{
    FromString(text);
}

QString ShadowGeometry::ToString() const
{
    QString text = QString::number(dropShadow ? 1 : 0);
    for (const MultiModeValue& offset : dropOffsets)
        text += QLatin1Char('|') + offset.ToString();
    for (double factor : perspectiveFactors)
        text += QLatin1Char('|') + GeneralNumberText(factor);
    return text;
}

// Fewer than 17 fields leave the defaults in place; extra fields are ignored.
void ShadowGeometry::FromString(const QString& text)
{
    // Not part of the text, so it is carried across the reset.
    const float keep = maxAdaptiveDistance;
    *this = ShadowGeometry();
    maxAdaptiveDistance = keep;
    const QStringList parts = text.split(QLatin1Char('|'), Qt::KeepEmptyParts);
    if (parts.size() < kFieldCount)
        return;
    bool isInteger = false;
    const int kind = parts[0].toInt(&isInteger, 10);
    // Any non-zero integer means drop; a kind that is not an integer means perspective.
    dropShadow = isInteger && kind != 0;
    for (int i = 0; i < 8; ++i)
        ParseMultiModeValue(dropOffsets[i], parts[1 + i]);
    for (int i = 0; i < 8; ++i) {
        double factor = 0.0;
        // An unreadable factor becomes 0, not its default, so that corner does not move along that
        // axis.
        perspectiveFactors[i] = ParseFiniteNumber(parts[9 + i], factor) ? factor : 0.0;
    }
}

// Drop offsets are measured against `reference` and `pixelScale`; perspective moves use neither,
// only the base's own size. With a 200 x 100 base and the default factors, move[0] is about 17 and
// move[1] is 186.
void ShadowGeometry::Moves(const Rect& base, const Rect& reference, double pixelScale, double move[8]) const
{
    if (dropShadow) {
        const float factor = AdaptiveScaleFactor(FourCC("SHpa"));
        for (int i = 0; i < 8; ++i)
            move[i] = Move(MultiModeValueToPixels(reference, static_cast<float>(pixelScale), factor, dropOffsets[i]));
    } else {
        const double w = static_cast<double>(base.right) - base.left;
        const double h = static_cast<double>(base.bottom) - base.top;
        for (int i = 0; i < 8; ++i)
            move[i] = Move(perspectiveFactors[i] * (i % 2 == 0 ? w : h));
    }
}

ShadowQuad ShadowGeometry::Corners(const Rect& base, const Rect& reference, double pixelScale) const
{
    const double l = base.left;
    const double t = base.top;
    const double r = base.right;
    const double b = base.bottom;
    double move[8];
    Moves(base, reference, pixelScale, move);
    ShadowQuad q;
    q.topLeft = DoublePoint(l + move[0], t + move[1]);
    q.topRight = DoublePoint(r + move[2], t + move[3]);
    q.bottomLeft = DoublePoint(l + move[4], b + move[5]);
    q.bottomRight = DoublePoint(r + move[6], b + move[7]);
    return q;
}

// Compares the moves in pixels, exactly and after clamping, so a perspective shadow with matching
// moves counts too. `offset` is left untouched when the answer is false.
bool ShadowGeometry::IsTranslation(const Rect& base, const Rect& reference, double pixelScale,
                                   DoublePoint& offset) const
{
    double move[8];
    Moves(base, reference, pixelScale, move);
    for (int i = 2; i < 8; ++i) {
        if (move[i] != move[i % 2])
            return false;
    }
    offset = DoublePoint(move[0], move[1]);
    return true;
}

Rect ShadowGeometry::ShadowBounds(const Rect& base, const Rect& reference, const Rect& mapped, double pixelScale) const
{
    // An empty base would make the divisions below divide by zero.
    if (base.IsEmpty())
        return base;
    const ShadowQuad q = Corners(base, reference, pixelScale);
    const double l = base.left;
    const double r = base.right;
    const double t = base.top;
    const double b = base.bottom;
    // Position of `mapped` within the base: s runs from 0 at the left to 1 at the right, u from 0
    // at the bottom to 1 at the top. Values outside 0 to 1 extrapolate: for a base from 0 to 100,
    // a `mapped` from 25 to 125 gives s = 0.25 and 1.25.
    const double s[2] = {(mapped.left - l) / (r - l), (mapped.right - l) / (r - l)};
    const double u[2] = {(mapped.top - b) / (t - b), (mapped.bottom - b) / (t - b)};
    double minX = 0.0;
    double minY = 0.0;
    double maxX = 0.0;
    double maxY = 0.0;
    bool first = true;
    // A bilinear map takes its extremes over a rectangle at the corners, so four points are
    // enough.
    for (double si : s) {
        for (double ti : u) {
            const double x = q.bottomLeft.x * (1 - si) * (1 - ti) + q.bottomRight.x * si * (1 - ti) +
                             q.topLeft.x * (1 - si) * ti + q.topRight.x * si * ti;
            const double y = q.bottomLeft.y * (1 - si) * (1 - ti) + q.bottomRight.y * si * (1 - ti) +
                             q.topLeft.y * (1 - si) * ti + q.topRight.y * si * ti;
            // The first point replaces the zeros, which would otherwise pull the origin into the
            // bounds.
            minX = first ? x : std::min(minX, x);
            maxX = first ? x : std::max(maxX, x);
            minY = first ? y : std::min(minY, y);
            maxY = first ? y : std::max(maxY, y);
            first = false;
        }
    }
    return Rect(FloorToInt(minX), FloorToInt(minY), CeilToInt(maxX), CeilToInt(maxY));
}

// With s and t as in ShadowBounds, a quad point is bl + s e1 + t e2 + s t e12. The height is top
// minus bottom, hence negative, so that t grows upwards from the bottom edge.
ShadowInverseMap::ShadowInverseMap(const Rect& base, const ShadowQuad& quad)
    : m_left(base.left), m_bottom(base.bottom), m_width(static_cast<double>(base.right) - base.left),
      m_height(static_cast<double>(base.top) - base.bottom), m_tl(quad.topLeft), m_tr(quad.topRight),
      m_bl(quad.bottomLeft), m_br(quad.bottomRight)
{
    m_e1 = DoublePoint(m_br.x - m_bl.x, m_br.y - m_bl.y);
    m_e2 = DoublePoint(m_tl.x - m_bl.x, m_tl.y - m_bl.y);
    // Right edge minus left edge: zero for a parallelogram, which makes m_c zero as well.
    m_e12 = DoublePoint((m_tr.x - m_br.x) - (m_tl.x - m_bl.x), (m_tr.y - m_br.y) - (m_tl.y - m_bl.y));
    m_d = Cross(m_tr.x - m_br.x, m_tr.y - m_br.y, m_tl.x - m_br.x, m_tl.y - m_br.y);
    // Eliminating t for a point at h from the bottom left corner gives s² (e12 x e1) + s (h x e12
    // + e2 x e1) + h x e2 = 0. m_c and m_e2e1 are the parts that do not depend on the point.
    m_c = Cross(m_e12.x, m_e12.y, m_e1.x, m_e1.y);
    m_e2e1 = Cross(m_e2.x, m_e2.y, m_e1.x, m_e1.y);
}

} // namespace didora::shadow
