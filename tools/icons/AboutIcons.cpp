// Pictures of the about box: the product's emblem, the maker's mark at the
// size of the notice row, and the credits strip (the emblem beside a row of
// tiles in the colours of the effects).

#include "tools/icons/IconCatalogue.h"
#include "tools/icons/MakerMark.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

namespace {

/// A four-pointed sparkle centred on `c` with arms of length `r`.
QPainterPath Sparkle(const QPointF& c, qreal r)
{
    const qreal w = r * 0.22;
    QPainterPath path;
    path.moveTo(c.x(), c.y() - r);
    path.quadTo(c.x() + w, c.y() - w, c.x() + r, c.y());
    path.quadTo(c.x() + w, c.y() + w, c.x(), c.y() + r);
    path.quadTo(c.x() - w, c.y() + w, c.x() - r, c.y());
    path.quadTo(c.x() - w, c.y() - w, c.x(), c.y() - r);
    path.closeSubpath();
    return path;
}

/// The product's emblem in the square at (x, y) of side s: a tile going from
/// sunset orange to evening violet, a bold white "D" cut from paths, and a
/// sparkle where the effect lands.
void Emblem(QPainter& p, qreal x, qreal y, qreal s)
{
    QLinearGradient tile(x, y, x + s, y + s);
    tile.setColorAt(0, QColor(0xff, 0xa4, 0x3a));
    tile.setColorAt(0.55, QColor(0xe0, 0x4a, 0x6a));
    tile.setColorAt(1, QColor(0x5a, 0x3c, 0xb8));
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(x + s * 0.03, y + s * 0.03, s * 0.94, s * 0.94), s * 0.22, s * 0.22);

    // A soft highlight across the upper half, as on glass.
    QLinearGradient gloss(x, y, x, y + s * 0.55);
    gloss.setColorAt(0, QColor(255, 255, 255, 90));
    gloss.setColorAt(1, QColor(255, 255, 255, 0));
    p.setBrush(gloss);
    p.drawRoundedRect(QRectF(x + s * 0.07, y + s * 0.06, s * 0.86, s * 0.46), s * 0.18, s * 0.18);

    // The letter: a stem and a bowl with a counter cut out of it.
    const qreal left = x + s * 0.26;
    const qreal top = y + s * 0.22;
    const qreal height = s * 0.56;
    const qreal stroke = s * 0.13;
    QPainterPath outer;
    outer.moveTo(left, top);
    outer.lineTo(left + s * 0.2, top);
    outer.arcTo(QRectF(left + s * 0.2 - height * 0.5, top, height, height), 90, -180);
    outer.lineTo(left, top + height);
    outer.closeSubpath();
    QPainterPath inner;
    const qreal innerTop = top + stroke;
    const qreal innerHeight = height - 2 * stroke;
    inner.moveTo(left + stroke, innerTop);
    inner.lineTo(left + s * 0.2, innerTop);
    inner.arcTo(QRectF(left + s * 0.2 - innerHeight * 0.5, innerTop, innerHeight, innerHeight), 90, -180);
    inner.lineTo(left + stroke, innerTop + innerHeight);
    inner.closeSubpath();
    p.setBrush(QColor(0x00, 0x00, 0x00, 50));
    p.drawPath((outer - inner).translated(s * 0.015, s * 0.02));
    p.setBrush(Qt::white);
    p.drawPath(outer - inner);

    p.setBrush(QColor(0xff, 0xf6, 0xc8));
    p.drawPath(Sparkle(QPointF(x + s * 0.76, y + s * 0.24), s * 0.13));
    p.drawPath(Sparkle(QPointF(x + s * 0.84, y + s * 0.42), s * 0.06));
}

} // namespace

DIDORA_ICON(product_logo, "product-logo", 96, 96)
{
    Emblem(p, 0, 0, size.width());
}

DIDORA_ICON(company_logo, "company-logo", 48, 48)
{
    didora::icons::DrawMakerMark(p, size.width());
}

DIDORA_ICON(about_credits, "about-credits", 320, 56)
{
    const qreal h = size.height();
    Emblem(p, 0, 0, h);
    // One tile per family of effects: fire, water, stone, metal, glass,
    // light, nature and texture.
    struct Tile {
        QColor from;
        QColor to;
    };
    static const Tile tiles[] = {
        {QColor(0xff, 0xd2, 0x4a), QColor(0xd8, 0x3a, 0x1c)}, {QColor(0x8a, 0xd8, 0xff), QColor(0x1e, 0x5a, 0xb4)},
        {QColor(0xee, 0xe8, 0xe0), QColor(0x8c, 0x84, 0x7a)}, {QColor(0xf4, 0xf6, 0xf8), QColor(0x5c, 0x66, 0x74)},
        {QColor(0xd6, 0xf4, 0xf0), QColor(0x4a, 0x9c, 0xa8)}, {QColor(0xff, 0xf8, 0xd0), QColor(0xe8, 0x9c, 0x2c)},
        {QColor(0xb8, 0xe0, 0x7a), QColor(0x3c, 0x7a, 0x2a)}, {QColor(0xd8, 0xa8, 0x7c), QColor(0x7a, 0x44, 0x22)},
    };
    const int n = static_cast<int>(sizeof tiles / sizeof tiles[0]);
    const qreal gap = 6;
    const qreal start = h + 14;
    const qreal side = (size.width() - start - gap * (n - 1)) / n;
    const qreal top = (h - side) / 2;
    p.setPen(Qt::NoPen);
    for (int i = 0; i < n; ++i) {
        const QRectF r(start + i * (side + gap), top, side, side);
        QRadialGradient fill(r.topLeft() + QPointF(side * 0.3, side * 0.3), side);
        fill.setColorAt(0, tiles[i].from);
        fill.setColorAt(1, tiles[i].to);
        p.setBrush(fill);
        p.drawRoundedRect(r, side * 0.18, side * 0.18);
    }
}
