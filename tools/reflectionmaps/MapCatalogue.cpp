/*
 * Builds the list of ready-made reflection maps, each entry pairing its texts with a callable that
 * paints the scene onto a MapCanvas; nothing is painted while the list is built. Outdoor maps fill
 * an Outdoor and run through PaintOutdoor, which works from back to front: sky, relief, city,
 * trees, then ground. The ground comes last because water is made by reading back the rows already
 * painted above the horizon. Interiors and textures have painters of their own that layer
 * gradients, shapes and noise in a similar way. Noise is driven by fixed seeds, so a map changes
 * only when its numbers or painter do.
 */
#include "tools/reflectionmaps/MapCatalogue.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace didora {
namespace mapgen {

namespace {

constexpr float kPi = 3.14159265f;

// ---------------------------------------------------------------------------
// Outdoor scenes: sky, sun, clouds, distant relief, ground or water.

enum class Ground { Grass, Sand, Snow, Beach, Lake, Road, Field };

// Settings for one outdoor scene. The defaults describe a complete grassy landscape, so a map sets
// only what differs. Positions and heights are fractions of the canvas, but sunRadius and
// cloudScale are pixels and do not grow with it.
struct Outdoor {
    Colour zenith = Rgb(40, 90, 170);
    Colour horizonSky = Rgb(185, 210, 235);
    float horizon = 0.55f;         ///< fraction of the height
    float sunX = 0.7f, sunY = 0.2f; ///< fractions
    float sunRadius = 18.0f;
    float sunStrength = 0.6f;
    Colour sunColour = Rgb(255, 245, 220);
    float clouds = 0.35f;          ///< coverage 0..1
    // Horizontal noise divisor in pixels: a larger value gives broader clouds.
    float cloudScale = 120.0f;
    Colour cloudColour = Rgb(250, 250, 250);
    float mountains = 0.0f;        ///< relief height, fraction of the height
    // The default puts the line a whole canvas height above the picture, out of reach of the
    // roughly 12 pixels by which PaintRidge lets the snow line wander.
    float snowLine = -1.0f;        ///< fraction of the height above which relief is snow; below 0 none
    Colour mountainColour = Rgb(90, 105, 130);
    float trees = 0.0f;            ///< tree-line height, fraction of the height
    Colour treeColour = Rgb(35, 70, 35);
    bool city = false;
    Ground ground = Ground::Grass;
    // groundFar is the colour at the horizon and groundNear the one at the bottom edge; rows
    // between are mixed linearly.
    Colour groundFar = Rgb(110, 150, 70);
    Colour groundNear = Rgb(60, 110, 40);
    float shore = 0.75f;           ///< beach and lake: where the water meets the land
    Colour water = Rgb(40, 100, 140);
    // The painters add small constants to this seed for each layer, so that clouds, relief and
    // ground grain do not repeat one another's pattern. A new layer needs an offset of its own.
    uint32_t seed = 1;
};

// Fills the rows above the horizon pixel by pixel, then puts the sun over the finished clouds. The
// glows may spill below the horizon, which does not show because PaintGround overwrites those rows
// afterwards.
void PaintSky(MapCanvas& c, const Outdoor& p)
{
    const float H = static_cast<float>(c.Height()), W = static_cast<float>(c.Width());
    const float hy = p.horizon * H;
    c.ForEach([&](int32_t x, int32_t y, Colour& px) {
        // PaintGround skips exactly the rows this test lets through, so the two together cover the
        // canvas without a gap or an overlap, even when hy is not a whole number.
        if (y >= hy)
            return;
        // The exponent holds the zenith colour further down the sky: halfway to the horizon t is
        // 0.5^1.6, about 0.33, not 0.5.
        const float t = std::pow(Clamp01((y + 0.5f) / hy), 1.6f);
        px = Mix(p.zenith, p.horizonSky, t);
        if (p.clouds > 0.0f) {
            // Clouds flatten toward the horizon.
            const float squash = 0.35f + 0.65f * (1.0f - t);
            // With a cloudScale of 120 the vertical divisor falls from 120 at the top to 42 at the
            // horizon, while the horizontal one stays at 120.
            const float n = Fractal(x / p.cloudScale, y / (p.cloudScale * squash), p.seed + 11u, 5);
            // The coverage slides the threshold over the noise. At 0.35 the edges are 0.3 and
            // 0.55, so clouds begin where n exceeds 0 and are full from 0.25. At 0.8 they begin at
            // -0.9, which covers nearly the whole sky; at 0.05 they need n above 0.6 and leave
            // only wisps.
            const float cover = SmoothStep(1.0f - 2.0f * p.clouds, 1.25f - 2.0f * p.clouds, n + 0.3f);
            if (cover > 0.0f) {
                const float shade = 0.78f + 0.22f * Clamp01(0.5f + Fractal(x / 40.0f, y / 30.0f, p.seed + 19u, 3));
                // Even a full cloud lets 8 percent of the sky colour through, so clouds take on
                // some of the gradient behind them.
                px = Mix(px, p.cloudColour * shade, cover * 0.92f);
            }
        }
    });
    // The disc is drawn at full opacity whatever the strength, so this test is what lets a
    // strength of 0 remove the sun entirely, as the overcast and dusk maps need.
    if (p.sunStrength > 0.0f) {
        const float sx = p.sunX * W, sy = p.sunY * H;
        // Two added glows make the halo: a wide one at half strength and a tight one at full
        // strength. For a radius of 18 pixels they have radii of 162 and 45.
        c.Glow(sx, sy, p.sunRadius * 9.0f, p.sunColour, p.sunStrength * 0.5f);
        c.Glow(sx, sy, p.sunRadius * 2.5f, p.sunColour, p.sunStrength);
        c.SoftDisc(sx, sy, p.sunRadius, 1.5f, Rgb(255, 255, 250), 1.0f);
    }
}

/// Fills from a ridge line down to the horizon with a hazy colour.
void PaintRidge(MapCanvas& c, float horizonY, float height, float frequency, uint32_t seed, int octaves,
                const Colour& colour, const Colour& haze, float texture, float snowY = -1.0f)
{
    // Works column by column: the noise gives a ridge height for x, and the pixels from there down
    // to horizonY are blended over what is already on the canvas. Ridges painted later therefore
    // stand in front of earlier ones.
    for (int32_t x = 0; x < c.Width(); ++x) {
        const float n = 0.5f + 0.5f * Fractal1D(x * frequency, seed, octaves);
        // The noise moves the ridge between about a quarter of the height and the full height, so
        // the relief does not drop to nothing. A height of 100 gives a ridge 25 to 100 pixels
        // above horizonY.
        const float ridge = horizonY - height * (0.25f + 0.75f * n);
        // Starts at the row that contains the ridge, which is only partly covered, and is clipped
        // to the canvas because a tall ridge can rise above the top.
        for (int32_t y = std::max(0, static_cast<int32_t>(ridge)); y < static_cast<int32_t>(horizonY) && y < c.Height();
             ++y) {
            // Runs from 0 at the ridge to 1 at the horizon, so the haze thickens toward the foot.
            // The lower bound of 1 on the divisor avoids dividing by zero on a very low ridge.
            const float depth = Clamp01((y - ridge) / std::max(1.0f, horizonY - ridge));
            const float grain = texture * Fractal(x / 9.0f, y / 6.0f, seed + 5u, 3);
            Colour col = Mix(colour, haze, 0.45f * depth) * (1.0f + grain);
            // Snow above a ragged snow line.
            if (y < snowY + 12.0f * Fractal(x / 30.0f, 0.5f, seed + 9u, 3))
                col = Mix(Rgb(242, 246, 252), col, 0.15f + 0.3f * Clamp01(grain * 4.0f));
            // Coverage of the ridge's own row, which smooths the outline. For a ridge at 40.3, row
            // 40 gets 0.7 and the rows below it are clamped to 1.
            const float edge = Clamp01(y + 1.0f - ridge);
            c.Blend(x, y, col, edge);
        }
    }
}

// Walks from left to right, placing one building after another until the canvas width is passed.
// Sizes, tone and gap come from hashes of the building's index, with the second argument 1 to 4
// keeping the four values independent. The scale must be positive, because the step to the next
// building is proportional to it.
void PaintCity(MapCanvas& c, float horizonY, uint32_t seed, float scale)
{
    float x = -5.0f;
    int32_t index = 0;
    while (x < c.Width()) {
        // At scale 1 buildings are 18 to 48 pixels wide and 20 to 110 high.
        const float w = (18.0f + 30.0f * Hash01(index, 1, seed)) * scale;
        const float h = (20.0f + 90.0f * Hash01(index, 2, seed)) * scale;
        const float top = horizonY - h;
        const float tone = 0.25f + 0.25f * Hash01(index, 3, seed);
        c.SoftRect(x, top, x + w, horizonY + 1.0f, 0.6f, Colour(tone, tone * 1.05f, tone * 1.15f), 1.0f);
        // Windows sit on a grid of 6 by 7 pixels at scale 1, kept a few pixels away from the
        // walls, the roof and the foot of the building.
        for (float wy = top + 4.0f * scale; wy < horizonY - 4.0f * scale; wy += 7.0f * scale) {
            for (float wx = x + 3.0f * scale; wx < x + w - 4.0f * scale; wx += 6.0f * scale) {
                // Hashing the window's pixel position gives each one its own state without storing
                // anything. Values above 0.55 are lit, a little under half of them, and higher
                // values are drawn more opaque.
                const float lit = Hash01(static_cast<int32_t>(wx), static_cast<int32_t>(wy), seed + 7u);
                if (lit > 0.55f)
                    c.SoftRect(wx, wy, wx + 2.5f * scale, wy + 3.5f * scale, 0.5f, Rgb(255, 225, 160),
                               0.5f + 0.5f * lit);
            }
        }
        x += w + 2.0f * scale * Hash01(index, 4, seed);
        ++index;
    }
}

// Replaces all rows from the horizon down. It must run after the sky and whatever stands on the
// horizon, since water mirrors those pixels and the beach takes its haze colour from them.
void PaintGround(MapCanvas& c, const Outdoor& p)
{
    const float H = static_cast<float>(c.Height()), W = static_cast<float>(c.Width());
    const float hy = p.horizon * H;
    const float shoreY = p.shore * H;
    const bool beach = p.ground == Ground::Beach;
    // The beach's sea fades into the haze at the horizon, and its water runs
    // into the sand through a band of wet sand and faint foam, so that neither
    // line is a hard edge (a surface reflecting the map would show each as a
    // sharp line across the picture).
    const float haze = 0.12f * H;
    // Half the height of the band where water turns to sand; the band reaches this far above and
    // below the shore line.
    const float surf = 0.035f * H;
    // The haze takes the sky's colour just above the horizon (the sun's glow
    // included), averaged along the row so that a cloud there leaves no streak.
    std::vector<Colour> hazeColour;
    if (beach) {
        // Sampled before the ground pass begins. The lower bound keeps the row on the canvas when
        // the horizon is at the very top.
        const int32_t row = std::max(0, static_cast<int32_t>(hy) - 1);
        // The average reaches a tenth of the width to either side.
        const int32_t radius = std::max(1, c.Width() / 10);
        hazeColour.resize(static_cast<size_t>(c.Width()));
        for (int32_t x = 0; x < c.Width(); ++x) {
            Colour sum;
            int32_t n = 0;
            // The window is cut off at the canvas borders, so n counts the pixels really summed.
            // It includes x itself and is therefore at least 1 when the sum is divided.
            for (int32_t k = std::max(0, x - radius); k <= std::min(c.Width() - 1, x + radius); ++k, ++n)
                sum = sum + c.At(k, row);
            hazeColour[static_cast<size_t>(x)] = sum * (1.0f / static_cast<float>(n));
        }
    }
    // Colour of one water pixel at or below the horizon. It reads only rows above the horizon,
    // which the ground pass does not write, so the result does not depend on the order in which
    // pixels are visited.
    const auto water = [&](int32_t x, int32_t y, float t) {
        // The sky mirrored in the water, broken by ripples.
        const float ripple = Fractal(x / 60.0f, (y - hy) / (2.0f + 10.0f * t), p.seed + 31u, 4);
        // Reflects the row in the horizon: with hy at 140, row 150 reads row 130. The ripple
        // shifts that by up to about 1.8 pixels at the horizon and 7.8 at the bottom, so nearby
        // reflections break up more.
        int32_t my = static_cast<int32_t>(2.0f * hy - y + ripple * 6.0f * (0.3f + t));
        // Keeps the mirrored row inside the sky. Without this, ripples near the horizon could pick
        // up ground pixels, and water deeper than the sky is high would read above the canvas;
        // there the top row repeats instead.
        my = std::max(0, std::min(static_cast<int32_t>(hy) - 1, my));
        const Colour sky = c.At(x, my);
        // 0 at the horizon and 1 at the shore. It raises the share of the water's own colour from
        // 0.35 to 0.75, so distant water reflects more of the sky than water near the shore.
        const float depth = Clamp01((y - hy) / std::max(1.0f, shoreY - hy));
        Colour w = Mix(sky * 0.85f, p.water, 0.35f + 0.4f * depth) * (1.0f + 0.12f * ripple);
        // hazeColour is filled only for a beach; for a lake it is empty and must not be indexed.
        if (beach) {
            // Starts near 1 at the horizon and reaches 0 after 12 percent of the canvas height.
            // Squaring it below makes the haze thin out sooner: where h is 0.5 only a quarter of
            // the haze remains.
            const float h = 1.0f - SmoothStep(hy, hy + haze, y + 0.5f);
            w = Mix(w, hazeColour[static_cast<size_t>(x)], h * h);
        }
        return w;
    };
    // Colour of one land pixel: the far-to-near mix, lightened or darkened by a grain that depends
    // on the kind of ground. t is 0 at the horizon and 1 at the bottom edge.
    const auto land = [&](int32_t x, int32_t y, float t) {
        const Colour base = Mix(p.groundFar, p.groundNear, t);
        float grain = 0.0f;
        switch (p.ground) {
        case Ground::Grass:
        case Ground::Field:
            // The vertical divisor grows from 4 at the horizon to 24 at the bottom, so the tufts
            // look larger close to the viewer.
            grain = 0.18f * Fractal(x / 14.0f, y / (4.0f + 20.0f * t), p.seed + 41u, 4);
            // Crop rows are a sine across x measured from the middle of the picture. Half a wave
            // is (6 + 40t)(0.2 + t) pixels, about 1.2 at the horizon and 55 at the bottom, so the
            // rows fan out toward the viewer.
            if (p.ground == Ground::Field)
                grain += 0.12f * std::sin((x - W * 0.5f) / (6.0f + 40.0f * t) * kPi / (0.2f + t));
            break;
        case Ground::Sand:
        case Ground::Beach:
            // Fine grain plus broad wind ripples about 157 pixels long, whose phase is bent by
            // slow noise so that they do not run as straight bars.
            grain = 0.08f * Fractal(x / 6.0f, y / 3.0f, p.seed + 43u, 3) +
                    0.06f * std::sin(x / 25.0f + Fractal(x / 80.0f, y / 20.0f, p.seed + 47u, 2) * 4.0f);
            break;
        case Ground::Snow:
            grain = 0.05f * Fractal(x / 30.0f, y / 8.0f, p.seed + 53u, 4);
            break;
        case Ground::Lake:
            grain = 0.15f * Fractal(x / 12.0f, y / 6.0f, p.seed + 59u, 4);
            break;
        case Ground::Road:
            grain = 0.1f * Fractal(x / 10.0f, y / 5.0f, p.seed + 61u, 3);
            break;
        }
        return base * (1.0f + grain);
    };
    c.ForEach([&](int32_t x, int32_t y, Colour& px) {
        if (y < hy)
            return;
        // The lower bound of 1 guards the division when the horizon lies at or near the bottom
        // edge.
        const float t = Clamp01((y + 0.5f - hy) / std::max(1.0f, H - hy));
        if (beach) {
            // The shore line itself wanders a little along the beach.
            const float shore = shoreY + 0.4f * surf * Fractal(x / 90.0f, 0.5f, p.seed + 71u, 3);
            // Position within the surf band: 0 is pure water, 0.5 the shore line, 1 pure land. The
            // noise for the shore line uses a fixed second coordinate, so the line depends on x
            // alone.
            const float v = SmoothStep(shore - surf, shore + surf, y + 0.5f);
            // Outside the band only one of the two colours is computed. Inside it the sand is
            // darkened to 0.9 as if wet, and the foam peaks at 0.3 on the shore line and fades to
            // both sides; at v = 0.25 it is 0.15.
            if (v <= 0.0f)
                px = water(x, y, t);
            else if (v >= 1.0f)
                px = land(x, y, t);
            else
                px = Mix(Mix(water(x, y, t), land(x, y, t) * 0.9f, v), Rgb(245, 245, 240),
                         0.3f * (1.0f - std::fabs(2.0f * v - 1.0f)));
            return;
        }
        // A lake changes from water to land at a single row, without the beach's wandering line or
        // foam. The other kinds of ground are land throughout.
        px = p.ground == Ground::Lake && y < shoreY ? water(x, y, t) : land(x, y, t);
    });

    // The road is a second pass over the finished land, so the verges keep the ground colours and
    // grain.
    if (p.ground == Ground::Road) {
        // A road running from the vanishing point at the horizon's middle.
        const float vx = W * 0.5f;
        c.ForEach([&](int32_t x, int32_t y, Colour& px) {
            if (y < hy)
                return;
            const float t = (y + 0.5f - hy) / std::max(1.0f, H - hy);
            // Half the road's width: 4 pixels at the horizon, growing linearly to 4 plus 45
            // percent of the canvas width at the bottom.
            const float half = 4.0f + t * W * 0.45f;
            // Position across the road, -1 and 1 being its edges whatever the row. Markings given
            // in u narrow with distance by themselves.
            const float u = (x + 0.5f - vx) / half;
            if (std::fabs(u) > 1.0f)
                return;
            Colour asphalt = Rgb(70, 72, 76) * (1.0f + 0.12f * Fractal(x / 5.0f, y / 3.0f, p.seed + 67u, 3));
            const float lineWidth = 0.03f;
            // Two solid lines, where u is between 0.90 and 0.96 on either side.
            if (std::fabs(std::fabs(u) - 0.93f) < lineWidth)
                asphalt = Rgb(230, 230, 225);
            // The logarithm lengthens the dashes toward the viewer: each dash and gap together
            // multiply t + 0.02 by about 1.4. The 0.02 keeps the logarithm finite at the horizon,
            // and the 100 keeps the argument positive (it is about 76 at t = 0), since fmod of a
            // negative value would be negative and always count as a dash.
            const float dash = std::fmod(std::log(t + 0.02f) * 6.0f + 100.0f, 2.0f);
            if (std::fabs(u) < lineWidth * 0.8f && dash < 1.0f)
                asphalt = Rgb(235, 200, 60);
            px = asphalt;
        });
    }
}

// The order of the calls is the depth order: each layer covers the ones before it, and PaintGround
// needs them all in place for its reflections.
void PaintOutdoor(MapCanvas& c, const Outdoor& p)
{
    const float H = static_cast<float>(c.Height());
    const float hy = p.horizon * H;
    PaintSky(c, p);
    // Layers on the horizon are given hy + 1 so that they reach the last row above the ground.
    // With hy at 140.8 the relief fills down to row 140 and the ground begins at 141; when hy is
    // whole, the ground paints over the extra row.
    if (p.mountains > 0.0f)
        PaintRidge(c, hy + 1.0f, p.mountains * H, 1.0f / 140.0f, p.seed + 3u, 6, p.mountainColour, p.horizonSky,
                   0.1f, p.snowLine * H);
    if (p.city)
        PaintCity(c, hy + 1.0f, p.seed + 5u, 1.0f);
    // A tree line is a ridge with much quicker noise, one step per 18 pixels where mountains take
    // 140. Its haze is a lighter green instead of the sky colour, so the trees stay dark and
    // close.
    if (p.trees > 0.0f)
        PaintRidge(c, hy + 1.0f, p.trees * H, 1.0f / 18.0f, p.seed + 4u, 4, p.treeColour, p.treeColour * 1.3f, 0.2f);
    PaintGround(c, p);
}

// ---------------------------------------------------------------------------
// Studio and interior scenes.

struct Box {
    // PaintStudio multiplies x by the canvas width and y by its height; x0 and y0 are the smaller
    // corner.
    float x0, y0, x1, y1; ///< fractions of the canvas
    Colour colour;
    float glow;
};

// Paints wall and floor as two gradients meeting at floorY, a fraction of the height, then the
// boxes in list order, so a later box covers an earlier one.
void PaintStudio(MapCanvas& c, const Colour& top, const Colour& bottom, const Colour& floorColour, float floorY,
                 const std::vector<Box>& boxes, uint32_t seed)
{
    const float W = static_cast<float>(c.Width()), H = static_cast<float>(c.Height());
    c.VerticalGradient(0.0f, floorY, top, bottom);
    // The floor is darkest where it meets the wall, which makes the joint visible even when both
    // have similar colours.
    c.VerticalGradient(floorY, 1.0f, floorColour * 0.7f, floorColour);
    // The mottling goes on before the boxes, so the lights themselves stay smooth.
    c.ForEach([&](int32_t x, int32_t y, Colour& px) {
        px = px * (1.0f + 0.03f * Fractal(x / 50.0f, y / 50.0f, seed, 3));
    });
    for (const Box& b : boxes) {
        // Corner radius of 8 percent of the box's shorter side, with that side compared in
        // fractions and then scaled by the smaller canvas dimension.
        const float radius = 0.08f * std::min(b.x1 - b.x0, b.y1 - b.y0) * std::min(W, H);
        c.Glow(0.5f * (b.x0 + b.x1) * W, 0.5f * (b.y0 + b.y1) * H, 0.6f * (b.x1 - b.x0) * W, b.colour, 0.18f);
        c.Softbox(b.x0 * W, b.y0 * H, b.x1 * W, b.y1 * H, radius, b.colour, b.glow);
        // A faint reflection on the floor below a box that reaches it.
        if (b.y1 < floorY) {
            // The box's lower edge mirrored in the floor line. With the floor at 0.7, an edge at
            // 0.62 gives 0.78, so the patch runs from 0.70 to 0.78; an edge at 0.25 gives 1.15,
            // which is off the canvas, and no reflection is drawn.
            const float mirror = 2.0f * floorY - b.y1;
            if (mirror < 1.0f)
                c.SoftRect(b.x0 * W, floorY * H, b.x1 * W, std::min(1.0f, mirror) * H, 6.0f, b.colour, 0.12f);
        }
    }
    c.Vignette(0.35f);
}

/// Window panes with mullions across a wall band, showing a bright exterior.
void PaintWindowWall(MapCanvas& c, float x0, float y0, float x1, float y1, int columns, int rows,
                     const Colour& outsideTop, const Colour& outsideBottom, const Colour& frame, uint32_t seed)
{
    const float W = static_cast<float>(c.Width()), H = static_cast<float>(c.Height());
    const float left = x0 * W, right = x1 * W, top = y0 * H, bottom = y1 * H;
    const float bar = 3.0f;
    // The whole area is first filled with the frame colour. The panes are painted over it, and the
    // mullions are simply what they leave uncovered.
    c.SoftRect(left - bar, top - bar, right + bar, bottom + bar, 1.0f, frame, 1.0f);
    const float cw = (right - left) / columns, rh = (bottom - top) / rows;
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < columns; ++i) {
            // Each pane gives up half a bar on every side, so neighbouring panes are 3 pixels
            // apart.
            const float px0 = left + i * cw + bar * 0.5f, px1 = left + (i + 1) * cw - bar * 0.5f;
            const float py0 = top + j * rh + bar * 0.5f, py1 = top + (j + 1) * rh - bar * 0.5f;
            for (int32_t y = std::max(0, static_cast<int32_t>(py0)); y < std::min(c.Height(), static_cast<int32_t>(py1));
                 ++y) {
                // Measured over the whole window and not the single pane, so the view outside
                // continues from pane to pane behind the mullions.
                const float t = (y - top) / std::max(1.0f, bottom - top);
                for (int32_t x = std::max(0, static_cast<int32_t>(px0));
                     x < std::min(c.Width(), static_cast<int32_t>(px1)); ++x) {
                    Colour outside = Mix(outsideTop, outsideBottom, t);
                    outside = outside * (1.0f + 0.08f * Fractal(x / 30.0f, y / 20.0f, seed + 2u, 3));
                    c.At(x, y) = outside;
                }
            }
        }
    }
}

// Lays the lamps out as if on a flat ceiling seen in perspective: d0 and d1 are inverse distances
// of a row's near and far edge, and a value of 0 would lie on the horizon.
void PaintCeilingPanels(MapCanvas& c, float horizonY, int rows, int columns, const Colour& light)
{
    const float W = static_cast<float>(c.Width()), H = static_cast<float>(c.Height());
    for (int j = 0; j < rows; ++j) {
        // Rows come closer together toward the horizon.
        const float d0 = 1.0f / (j + 1.0f), d1 = 1.0f / (j + 1.4f);
        // The first row spans 0 to 0.29 of the ceiling's height, the second 0.5 to 0.58, so rows
        // also get flatter with distance.
        const float y0 = horizonY * H * (1.0f - d0), y1 = horizonY * H * (1.0f - d1);
        const float spread = 0.25f + 0.75f * d0;
        for (int i = 0; i < columns; ++i) {
            // Column centres spread evenly over -1..1; four columns give -0.75, -0.25, 0.25 and
            // 0.75. The spread then pulls them toward the middle in distant rows.
            const float u = (i + 0.5f) / columns * 2.0f - 1.0f;
            const float cx = W * 0.5f + u * W * 0.5f * spread;
            // The extra 2 pixels keep the farthest lamps from shrinking to nothing.
            const float half = W * 0.05f * d0 + 2.0f;
            c.Softbox(cx - half, y0, cx + half, y1, 2.0f, light, 0.3f);
        }
    }
}

// Three stacked gradients form ceiling, wall and floor, meeting at 0.42 and 0.62 of the height.
// The fractions used for lamps, windows and desks below are matched to these borders and have to
// move with them.
void PaintOffice(MapCanvas& c)
{
    const Colour wall = Rgb(165, 160, 150), ceiling = Rgb(205, 205, 200), floorColour = Rgb(95, 90, 85);
    c.VerticalGradient(0.0f, 0.42f, ceiling, ceiling * 0.85f);
    c.VerticalGradient(0.42f, 0.62f, wall, wall * 0.9f);
    c.VerticalGradient(0.62f, 1.0f, floorColour * 0.8f, floorColour);
    PaintCeilingPanels(c, 0.42f, 6, 4, Rgb(255, 252, 240));
    PaintWindowWall(c, 0.04f, 0.43f, 0.46f, 0.6f, 5, 2, Rgb(170, 205, 240), Rgb(225, 235, 240), Rgb(60, 62, 66), 7);
    PaintWindowWall(c, 0.56f, 0.43f, 0.96f, 0.6f, 5, 2, Rgb(170, 205, 240), Rgb(215, 230, 235), Rgb(60, 62, 66), 9);
    // Desks and partitions in front of the windows.
    for (int i = 0; i < 7; ++i) {
        // Desk positions are in pixels and not fractions: the seven desks cover x from 30 to 618
        // whatever the canvas width.
        const float x0 = 30.0f + i * 88.0f, w = 60.0f;
        c.SoftRect(x0, 0.6f * c.Height(), x0 + w, 0.66f * c.Height(), 1.0f, Rgb(70, 68, 66), 1.0f);
        c.SoftRect(x0 + 8.0f, 0.555f * c.Height(), x0 + 30.0f, 0.6f * c.Height(), 1.0f, Rgb(35, 35, 40), 1.0f);
    }
    // Adds a carpet-like speckle, only below the lower edge of the desks.
    c.ForEach([&](int32_t x, int32_t y, Colour& px) {
        if (y > 0.66f * c.Height())
            px = px * (1.0f + 0.06f * Fractal(x / 8.0f, y / 8.0f, 71u, 3));
    });
    c.Vignette(0.2f);
}

// Paints a hall from the back wall forward, with grime and vignette laid over everything at the
// end. The lamp colour tints only the glow around the hanging lamps; the lamps themselves are near
// white.
void PaintIndustrial(MapCanvas& c, uint32_t seed, const Colour& lamp, bool pipes)
{
    const float W = static_cast<float>(c.Width()), H = static_cast<float>(c.Height());
    c.VerticalGradient(0.0f, 0.55f, Rgb(45, 48, 52), Rgb(85, 88, 90));
    c.VerticalGradient(0.55f, 1.0f, Rgb(70, 70, 68), Rgb(110, 108, 100));
    // Roof trusses: diagonal and horizontal beams.
    for (int i = 0; i < 9; ++i) {
        // Nine posts on eight equal bays, so the first and the last are centred on the canvas
        // borders.
        const float x = i * W / 8.0f;
        c.SoftRect(x - 4.0f, 0.0f, x + 4.0f, 0.45f * H, 1.0f, Rgb(30, 32, 34), 1.0f);
        // The diagonal is stamped as a row of 80 small discs. It runs from 0.05 to 0.35 of the
        // height across one bay, joining the two horizontal beams drawn after it.
        for (int32_t k = 0; k < 80; ++k) {
            const float t = k / 80.0f;
            const float bx = x + t * W / 8.0f, by = 0.05f * H + t * 0.3f * H;
            c.SoftDisc(bx, by, 2.0f, 1.0f, Rgb(35, 36, 38), 1.0f);
        }
    }
    c.SoftRect(0.0f, 0.05f * H, W, 0.07f * H, 1.0f, Rgb(28, 30, 32), 1.0f);
    c.SoftRect(0.0f, 0.35f * H, W, 0.37f * H, 1.0f, Rgb(28, 30, 32), 1.0f);
    // Skylight strips and hanging lamps.
    c.Softbox(0.1f * W, 0.12f * H, 0.9f * W, 0.18f * H, 3.0f, Rgb(215, 225, 235), 0.4f);
    for (int i = 0; i < 6; ++i) {
        const float x = (i + 0.5f) * W / 6.0f, y = 0.42f * H;
        c.Glow(x, y, 40.0f, lamp, 0.7f);
        c.SoftDisc(x, y, 6.0f, 1.0f, Rgb(255, 250, 235), 1.0f);
    }
    if (pipes) {
        const float ys[3] = {0.48f, 0.53f, 0.6f};
        const Colour tints[3] = {Rgb(150, 60, 45), Rgb(140, 140, 145), Rgb(60, 100, 140)};
        for (int k = 0; k < 3; ++k) {
            // The pipes get thinner downward: radii of 9, 7 and 5 pixels.
            const float r = 9.0f - 2.0f * k;
            const float cy = ys[k] * H;
            for (int32_t y = static_cast<int32_t>(cy - r); y <= static_cast<int32_t>(cy + r); ++y) {
                // Runs from about -1 at the pipe's top to 1 at its bottom. Truncating the first
                // row can push it slightly past -1, so the clamp below is needed to keep the
                // square root's argument from going negative.
                const float v = (y - cy) / r;
                // Shades a cylinder lit from above: about 0.70 at the top edge, 1.0 in the middle
                // and 0.35 at the bottom edge.
                const float shade = 0.35f + 0.65f * std::sqrt(Clamp01(1.0f - v * v)) + 0.35f * Clamp01(-v);
                for (int32_t x = 0; x < c.Width(); ++x)
                    c.Blend(x, y, tints[k] * shade, 1.0f);
            }
        }
    }
    c.ForEach([&](int32_t x, int32_t y, Colour& px) {
        px = px * (1.0f + 0.07f * Fractal(x / 12.0f, y / 12.0f, seed, 4));
    });
    c.Vignette(0.3f);
}

/// A street seen down its middle: facades on both sides, sky between, road below.
void PaintStreet(MapCanvas& c, uint32_t seed, const Colour& sky, const Colour& facade, bool night)
{
    // Sky and road are borrowed from the outdoor painters, and the facades are then drawn over
    // both. Calling the two painters directly leaves out relief, city and trees.
    const float W = static_cast<float>(c.Width()), H = static_cast<float>(c.Height());
    Outdoor o;
    // Night uses its own fixed sky colours and switches off clouds and sun; `sky` is used by day
    // only.
    o.zenith = night ? Rgb(10, 14, 35) : sky * 0.8f;
    o.horizonSky = night ? Rgb(45, 40, 70) : sky;
    o.horizon = 0.58f;
    o.clouds = night ? 0.0f : 0.2f;
    o.sunStrength = night ? 0.0f : 0.3f;
    o.sunX = 0.5f;
    o.sunY = 0.15f;
    o.ground = Ground::Road;
    o.groundFar = Rgb(95, 95, 95);
    o.groundNear = Rgb(120, 118, 112);
    o.seed = seed;
    PaintSky(c, o);
    PaintGround(c, o);
    const float vx = W * 0.5f, vy = o.horizon * H;
    for (int side = 0; side < 2; ++side) {
        c.ForEach([&](int32_t x, int32_t y, Colour& px) {
            // Distance from the vanishing point's column, positive on the side being painted and
            // negative on the other, so the next test also confines each pass to its half.
            const float dx = side == 0 ? vx - (x + 0.5f) : (x + 0.5f) - vx;
            if (dx < 20.0f)
                return;
            // Lines of equal slope all meet in the vanishing point, which makes roofs, storeys and
            // the foot of the walls converge. At 100 pixels from the middle the facade reaches
            // from 110 pixels above the horizon to 18 below it.
            const float slope = (y + 0.5f - vy) / dx;
            if (slope < -1.1f || slope > 0.18f)
                return;
            // Perspective coordinates along the facade.
            const float depth = 1.0f / dx * 400.0f;
            // Position within one bay of the facade. Bay borders lie where 1200 / dx is whole, at
            // 120, 109 and 100 pixels from the middle but at 24 and 23.5 further in, so bays
            // narrow with distance.
            const float u = std::fmod(depth * 3.0f + 50.0f, 1.0f);
            const float v = slope * 8.0f;
            // One tone per bay and side, between 0.75 and 1 of the facade colour, so the row reads
            // as separate buildings.
            Colour col = facade * (0.75f + 0.25f * Hash01(static_cast<int32_t>(depth * 3.0f), side, seed));
            // A window fills the middle half of a bay and 65 percent of a storey. v is negative
            // above the horizon, down to -8.8, and the 50 keeps fmod's result positive.
            const bool window = u > 0.25f && u < 0.75f && std::fmod(v + 50.0f, 1.0f) > 0.35f;
            if (window)
                col = night ? (Hash01(static_cast<int32_t>(depth * 3.0f), static_cast<int32_t>(v), seed + 9u) > 0.5f
                                   ? Rgb(255, 215, 140)
                                   : Rgb(20, 22, 30))
                            : Mix(o.horizonSky, Rgb(60, 70, 80), 0.5f);
            // At night walls drop to 35 percent while windows keep their full colour, so the lit
            // ones stand out.
            px = night ? col * (window ? 1.0f : 0.35f) : col;
        });
    }
    // Street lamps in pairs, drawn last so that their light is added to the facades. t falls as 1,
    // 1/2, 1/3 and so on, which draws the lamps toward the vanishing point and shrinks the glow
    // from 34 pixels to under 8.
    if (night) {
        for (int i = 0; i < 8; ++i) {
            const float t = 1.0f / (i + 1.0f);
            c.Glow(vx - t * W * 0.42f, vy - t * H * 0.35f, 30.0f * t + 4.0f, Rgb(255, 200, 120), 0.9f);
            c.Glow(vx + t * W * 0.42f, vy - t * H * 0.35f, 30.0f * t + 4.0f, Rgb(255, 200, 120), 0.9f);
        }
    }
}

// ---------------------------------------------------------------------------
// Abstract patterns and textures.

void PaintPenny(MapCanvas& c)
{
    const float W = static_cast<float>(c.Width()), H = static_cast<float>(c.Height());
    c.VerticalGradient(0.0f, 1.0f, Rgb(40, 30, 25), Rgb(20, 15, 12));
    // The coin's radius follows the shorter side of the canvas, so it stays round and fits with a
    // small margin.
    const float cx = W * 0.5f, cy = H * 0.5f, R = 0.46f * std::min(W, H);
    const Colour copper = Rgb(184, 105, 60);
    c.ForEach([&](int32_t x, int32_t y, Colour& px) {
        const float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
        const float d = std::sqrt(dx * dx + dy * dy);
        // Leaves the background untouched. The extra pixel keeps the soft rim, which ends half a
        // pixel outside R.
        if (d > R + 1.0f)
            return;
        const float r = d / R;
        const float angle = std::atan2(dy, dx);
        // Rim, field and an embossed inner ring, lit from the upper left.
        float relief = 0.0f;
        if (r > 0.9f)
            relief = 0.5f;
        else if (r > 0.72f && r < 0.76f)
            relief = 0.3f;
        // 1 at the upper left of the rim and 0 at the lower right; 1.41 is the largest value that
        // (dx + dy) / R takes on the circle.
        const float light = 0.5f - 0.5f * (dx + dy) / (R * 1.41f);
        const float rings = 0.06f * std::sin(d * 1.7f) + 0.05f * Fractal(angle * 30.0f, d / 6.0f, 83u, 3);
        const float wear = 0.12f * Fractal(x / 25.0f, y / 25.0f, 89u, 4);
        // The relief term changes sign where light falls below 0.3, so raised parts are brighter
        // on the lit side and darker on the far side.
        Colour col = copper * (0.7f + 0.5f * light + relief * (light - 0.3f) + rings + wear);
        // Darker patina in the recesses.
        col = Mix(col, Rgb(90, 60, 40), Clamp01(0.3f - wear) * 0.4f);
        // One-pixel smoothing of the rim: full coverage up to R - 0.5, none from R + 0.5.
        px = Mix(px, col, Clamp01(R + 0.5f - d));
    });
    // A raised motif in the middle: a leaf of two arcs and a stem.
    for (int32_t k = 0; k < 400; ++k) {
        const float t = k / 399.0f;
        const float a = (t - 0.5f) * 1.6f;
        // The angle runs from -0.8 to 0.8, so the stroke arches about a quarter of R to either
        // side of the centre. The second, darker stroke reuses ly but runs the other way and is
        // much narrower.
        const float lx = cx + std::sin(a) * R * 0.35f, ly = cy - std::cos(a) * R * 0.45f + R * 0.2f;
        c.SoftDisc(lx, ly, 3.0f, 1.5f, Rgb(225, 150, 95), 0.8f);
        c.SoftDisc(cx - std::sin(a) * R * 0.1f, ly, 2.0f, 1.5f, Rgb(120, 70, 40), 0.6f);
    }
    c.Glow(cx - R * 0.35f, cy - R * 0.35f, R * 0.35f, Rgb(255, 210, 170), 0.35f);
}

void PaintStripes(MapCanvas& c, const Colour& a, const Colour& b, float period, float softness, bool vertical)
{
    c.ForEach([&](int32_t x, int32_t y, Colour& px) {
        const float pos = vertical ? x + 0.5f : y + 0.5f;
        // Distance from the middle of a period: both edges of a stripe soft.
        const float triangle = std::fabs(2.0f * std::fmod(pos / period, 1.0f) - 1.0f);
        // The triangle wave is 1 at the ends of a period and 0 in its middle, so b is at the ends
        // and a in the middle, each taking half. For a period of 80 and a softness of 0.08 the
        // change centres on pixels 20 and 60 and is about 6 pixels wide.
        const float edge = SmoothStep(0.5f - softness, 0.5f + softness, triangle);
        // A ramp along the stripes, from 0.85 to 1.15 of their brightness.
        const float across = vertical ? (y + 0.5f) / c.Height() : (x + 0.5f) / c.Width();
        px = Mix(a, b, edge) * (0.85f + 0.3f * across);
    });
}

void PaintBands(MapCanvas& c)
{
    const Colour stops[] = {Rgb(30, 20, 80), Rgb(160, 30, 120), Rgb(240, 120, 40), Rgb(250, 230, 120),
                            Rgb(60, 180, 140), Rgb(30, 80, 170)};
    // Taken from the array, so colours can be added or removed without touching the code below.
    const int n = static_cast<int>(sizeof(stops) / sizeof(stops[0]));
    c.ForEach([&](int32_t x, int32_t y, Colour& px) {
        const float wave = 0.04f * std::sin(x / 60.0f) + 0.02f * Fractal(x / 90.0f, y / 90.0f, 97u, 3);
        const float t = Clamp01((y + 0.5f) / c.Height() + wave) * (n - 1);
        // t reaches exactly n - 1 when the clamp takes effect at the bottom; without the limit,
        // stops[i + 1] would then read past the end of the array.
        const int i = std::min(n - 2, static_cast<int>(t));
        // The eased fraction flattens out near each stop, so the colours appear as bands and not
        // as an even gradient.
        px = Mix(stops[i], stops[i + 1], SmoothStep(0.0f, 1.0f, t - i));
    });
}

void PaintBrushedMetal(MapCanvas& c, const Colour& base, uint32_t seed)
{
    c.ForEach([&](int32_t x, int32_t y, Colour& px) {
        // The divisors of 240 across and 1.5 down stretch the noise 160 times in x, which turns it
        // into horizontal scratches.
        const float streak = Fractal(x / 240.0f, y / 1.5f, seed, 4);
        const float fine = Fractal(x / 40.0f, y / 0.8f, seed + 1u, 2);
        // One full sine wave over the width: a brighter left half and a darker right half,
        // returning to about the same value at both borders.
        const float sheen = 0.25f * std::sin((x + 0.5f) / c.Width() * kPi * 2.0f);
        px = base * (0.85f + 0.12f * streak + 0.06f * fine + sheen);
    });
}

void PaintGranite(MapCanvas& c, uint32_t seed)
{
    const Colour base = Rgb(120, 112, 108), dark = Rgb(35, 32, 34), light = Rgb(215, 205, 195),
                 pink = Rgb(170, 120, 110);
    c.ForEach([&](int32_t x, int32_t y, Colour& px) {
        const float cloud = Fractal(x / 70.0f, y / 70.0f, seed, 5);
        Colour col = base * (1.0f + 0.2f * cloud);
        // Three independent speckle layers at slightly different scales. Only noise peaks pass the
        // thresholds, and the layers are applied in turn, so pink covers light and light covers
        // dark where they meet.
        const float s1 = Fractal(x / 2.5f, y / 2.5f, seed + 1u, 2);
        const float s2 = Fractal(x / 4.0f, y / 4.0f, seed + 2u, 2);
        const float s3 = Fractal(x / 3.0f, y / 3.0f, seed + 3u, 2);
        col = Mix(col, dark, SmoothStep(0.35f, 0.55f, s1));
        col = Mix(col, light, SmoothStep(0.4f, 0.6f, s2));
        col = Mix(col, pink, SmoothStep(0.45f, 0.65f, s3) * 0.8f);
        px = col;
    });
}

// ---------------------------------------------------------------------------

Outdoor Preset(uint32_t seed)
{
    // Everything apart from the seed keeps the Outdoor defaults; the caller overrides fields
    // before painting.
    Outdoor o;
    o.seed = seed;
    return o;
}

std::vector<Box> SoftboxRig(float spread, const Colour& light)
{
    return {{0.05f, 0.12f, 0.05f + 0.22f * spread, 0.62f, light, 0.6f},
            {0.4f, 0.05f, 0.6f, 0.25f, light, 0.4f},
            {0.95f - 0.22f * spread, 0.12f, 0.95f, 0.62f, light, 0.6f}};
}

} // namespace

// Returns a new vector on each call, in the order of the add calls, with the maps of a category
// next to each other.
std::vector<MapEntry> FactoryMaps()
{
    std::vector<MapEntry> maps;
    // The callable is taken by value and moved into the entry, so the plain painters and the
    // lambdas with preset values are stored in the same way.
    auto add = [&](const char* category, const char* name, const char* description,
                   std::function<void(MapCanvas&)> paint) {
        maps.push_back(MapEntry{QString::fromUtf8(category), QString::fromUtf8(name), QString::fromUtf8(description),
                                std::move(paint)});
    };

    // Nature
    add("Nature", "Outdoor", "Green hills under a blue sky with scattered clouds.", [](MapCanvas& c) {
        Outdoor o = Preset(101);
        o.mountains = 0.12f;
        o.mountainColour = Rgb(80, 120, 80);
        o.trees = 0.03f;
        PaintOutdoor(c, o);
    });
    add("Nature", "Beach", "Sea and sand under a bright summer sky.", [](MapCanvas& c) {
        Outdoor o = Preset(102);
        o.horizon = 0.5f;
        o.ground = Ground::Beach;
        // With the horizon at 0.5 the sea takes up 22 percent of the height, and the haze covers a
        // little over half of that.
        o.shore = 0.72f;
        o.groundFar = Rgb(230, 210, 160);
        o.groundNear = Rgb(215, 190, 140);
        o.water = Rgb(20, 110, 150);
        o.sunY = 0.15f;
        o.clouds = 0.2f;
        PaintOutdoor(c, o);
    });
    add("Nature", "Forest", "A clearing ringed by dark forest.", [](MapCanvas& c) {
        Outdoor o = Preset(103);
        o.trees = 0.22f;
        o.clouds = 0.5f;
        o.groundFar = Rgb(80, 110, 50);
        o.groundNear = Rgb(50, 80, 35);
        PaintOutdoor(c, o);
    });
    add("Nature", "Mountains", "Snow-capped peaks above an alpine meadow.", [](MapCanvas& c) {
        Outdoor o = Preset(104);
        o.horizon = 0.62f;
        o.mountains = 0.35f;
        o.mountainColour = Rgb(120, 125, 140);
        o.clouds = 0.25f;
        // Peaks rise to about 0.27 of the height and the lowest ridges stay near 0.53, so a line
        // at 0.42 whitens only the higher parts.
        o.snowLine = 0.42f;
        PaintOutdoor(c, o);
    });
    add("Nature", "Desert", "Dunes under a hot, cloudless sky.", [](MapCanvas& c) {
        Outdoor o = Preset(105);
        o.zenith = Rgb(60, 120, 200);
        o.horizonSky = Rgb(230, 220, 200);
        o.clouds = 0.0f;
        o.sunY = 0.12f;
        o.sunStrength = 0.9f;
        o.ground = Ground::Sand;
        o.groundFar = Rgb(225, 180, 120);
        o.groundNear = Rgb(200, 150, 90);
        // Low relief in a sandy colour stands in for dunes on the horizon.
        o.mountains = 0.05f;
        o.mountainColour = Rgb(200, 160, 120);
        PaintOutdoor(c, o);
    });
    add("Nature", "Lake", "A calm lake mirroring the sky and the far shore.", [](MapCanvas& c) {
        Outdoor o = Preset(106);
        o.ground = Ground::Lake;
        o.shore = 0.85f;
        // Trees and mountains are on the canvas before the water is, so both show up in its
        // reflection.
        o.trees = 0.06f;
        o.mountains = 0.15f;
        o.groundFar = Rgb(90, 120, 60);
        o.groundNear = Rgb(70, 100, 45);
        PaintOutdoor(c, o);
    });
    add("Nature", "Meadow", "Rows of crops running to the horizon.", [](MapCanvas& c) {
        Outdoor o = Preset(107);
        o.ground = Ground::Field;
        o.groundFar = Rgb(170, 160, 70);
        o.groundNear = Rgb(120, 140, 50);
        o.clouds = 0.45f;
        o.horizon = 0.48f;
        PaintOutdoor(c, o);
    });
    add("Nature", "Snowfield", "A wide snowfield under a pale winter sky.", [](MapCanvas& c) {
        Outdoor o = Preset(108);
        o.zenith = Rgb(110, 150, 200);
        o.horizonSky = Rgb(225, 232, 240);
        o.ground = Ground::Snow;
        o.groundFar = Rgb(230, 235, 245);
        o.groundNear = Rgb(250, 252, 255);
        o.mountains = 0.1f;
        o.mountainColour = Rgb(170, 180, 200);
        o.sunStrength = 0.4f;
        PaintOutdoor(c, o);
    });
    add("Nature", "Sunset", "The sun setting behind low hills.", [](MapCanvas& c) {
        Outdoor o = Preset(109);
        o.zenith = Rgb(40, 30, 90);
        o.horizonSky = Rgb(250, 140, 60);
        o.sunX = 0.45f;
        // The hills cover the sky from somewhere between 0.47 and 0.53 of the height down to the
        // horizon at 0.55. They are painted after the sun, so where they rise high enough they
        // hide part of its disc.
        o.sunY = 0.5f;
        o.sunRadius = 22.0f;
        o.sunColour = Rgb(255, 170, 80);
        o.sunStrength = 1.0f;
        o.clouds = 0.3f;
        o.cloudColour = Rgb(220, 110, 90);
        o.mountains = 0.08f;
        o.mountainColour = Rgb(50, 30, 50);
        o.groundFar = Rgb(60, 40, 40);
        o.groundNear = Rgb(30, 20, 25);
        PaintOutdoor(c, o);
    });

    // Road
    add("Road", "Desert Highway", "A straight highway through open desert.", [](MapCanvas& c) {
        Outdoor o = Preset(201);
        o.ground = Ground::Road;
        o.groundFar = Rgb(215, 175, 120);
        o.groundNear = Rgb(195, 150, 95);
        o.clouds = 0.1f;
        o.mountains = 0.06f;
        o.mountainColour = Rgb(170, 130, 110);
        PaintOutdoor(c, o);
    });
    add("Road", "Country Lane", "A country road between green fields.", [](MapCanvas& c) {
        Outdoor o = Preset(202);
        o.ground = Ground::Road;
        o.trees = 0.05f;
        o.clouds = 0.4f;
        PaintOutdoor(c, o);
    });
    add("Road", "City Street", "A street between office blocks at midday.",
        [](MapCanvas& c) { PaintStreet(c, 203, Rgb(170, 200, 230), Rgb(150, 145, 140), false); });
    add("Road", "Night Drive", "A city street at night with lit windows and lamps.",
        [](MapCanvas& c) { PaintStreet(c, 204, Rgb(20, 20, 40), Rgb(80, 80, 95), true); });
    add("Road", "Mountain Pass", "A road climbing between mountains.", [](MapCanvas& c) {
        Outdoor o = Preset(205);
        o.ground = Ground::Road;
        o.mountains = 0.3f;
        o.horizon = 0.6f;
        o.groundFar = Rgb(110, 120, 90);
        o.groundNear = Rgb(90, 100, 70);
        PaintOutdoor(c, o);
    });
    add("Road", "Overcast", "A road under a heavy grey sky.", [](MapCanvas& c) {
        Outdoor o = Preset(206);
        o.ground = Ground::Road;
        o.zenith = Rgb(110, 115, 125);
        o.horizonSky = Rgb(185, 188, 192);
        o.clouds = 0.8f;
        o.cloudColour = Rgb(160, 162, 168);
        o.sunStrength = 0.0f;
        o.groundFar = Rgb(100, 115, 90);
        o.groundNear = Rgb(80, 90, 70);
        PaintOutdoor(c, o);
    });
    add("Road", "Sunset Drive", "A highway heading into the evening sun.", [](MapCanvas& c) {
        Outdoor o = Preset(207);
        o.ground = Ground::Road;
        o.zenith = Rgb(60, 40, 110);
        o.horizonSky = Rgb(255, 160, 80);
        // The middle of the width is also the road's vanishing point, so the road leads straight
        // to the sun.
        o.sunX = 0.5f;
        o.sunY = 0.5f;
        o.sunColour = Rgb(255, 180, 90);
        o.sunStrength = 1.0f;
        o.groundFar = Rgb(90, 60, 50);
        o.groundNear = Rgb(50, 35, 35);
        PaintOutdoor(c, o);
    });
    add("Road", "Coastal Road", "A road along the sea with a city on the far shore.", [](MapCanvas& c) {
        Outdoor o = Preset(208);
        o.ground = Ground::Road;
        o.city = true;
        o.clouds = 0.25f;
        // The sea beside the road is ordinary road-scene land in blue; it has grain but no
        // mirrored sky.
        o.groundFar = Rgb(70, 110, 140);
        o.groundNear = Rgb(50, 90, 120);
        PaintOutdoor(c, o);
    });

    // Indoor
    add("Indoor", "Office Space", "An open-plan office with window walls and ceiling lights.", PaintOffice);
    add("Indoor", "Photo Studio", "Three large softboxes in a dark studio.", [](MapCanvas& c) {
        PaintStudio(c, Rgb(25, 25, 28), Rgb(45, 45, 50), Rgb(70, 70, 72), 0.7f, SoftboxRig(1.0f, Rgb(255, 255, 255)),
                    301);
    });
    add("Indoor", "Gallery", "A white gallery room with skylights.", [](MapCanvas& c) {
        // The floor at 0.65 reflects the two pictures, whose mirrored edges are 0.80 and 0.78, but
        // not the skylights, which would land at 1.15.
        PaintStudio(c, Rgb(230, 230, 228), Rgb(200, 200, 196), Rgb(150, 135, 115), 0.65f,
                    {{0.1f, 0.05f, 0.3f, 0.15f, Rgb(255, 255, 250), 0.2f},
                     {0.4f, 0.05f, 0.6f, 0.15f, Rgb(255, 255, 250), 0.2f},
                     {0.7f, 0.05f, 0.9f, 0.15f, Rgb(255, 255, 250), 0.2f},
                     {0.15f, 0.3f, 0.3f, 0.5f, Rgb(120, 60, 40), 0.0f},
                     {0.55f, 0.28f, 0.8f, 0.52f, Rgb(40, 70, 120), 0.0f}},
                    302);
    });
    add("Indoor", "Loft", "A brick loft with tall windows.", [](MapCanvas& c) {
        c.ForEach([&](int32_t x, int32_t y, Colour& px) {
            const int32_t row = y / 10;
            // Bricks are 24 by 10 pixels, and odd rows are shifted by half a brick. The mortar
            // test repeats the same shift so that the joints line up with the brick numbers.
            const int32_t col = (x + (row & 1) * 12) / 24;
            const bool mortar = (y % 10) < 2 || ((x + (row & 1) * 12) % 24) < 2;
            const Colour brick = Rgb(150, 70, 50) * (0.8f + 0.3f * Hash01(col, row, 401u));
            px = mortar ? Rgb(180, 175, 165) : brick;
        });
        PaintWindowWall(c, 0.08f, 0.08f, 0.38f, 0.7f, 3, 5, Rgb(180, 210, 240), Rgb(235, 240, 240), Rgb(40, 40, 42),
                        402);
        PaintWindowWall(c, 0.62f, 0.08f, 0.92f, 0.7f, 3, 5, Rgb(180, 210, 240), Rgb(235, 240, 240), Rgb(40, 40, 42),
                        403);
        // Painted after wall and windows because it replaces the bricks in the lowest 22 percent
        // of the picture.
        c.VerticalGradient(0.78f, 1.0f, Rgb(120, 85, 55), Rgb(150, 105, 70));
        c.Vignette(0.3f);
    });

    // Abstract
    add("Abstract", "Penny", "A worn copper coin filling the view.", PaintPenny);
    add("Abstract", "Stripes", "Soft black and white stripes.",
        [](MapCanvas& c) { PaintStripes(c, Rgb(20, 20, 22), Rgb(245, 245, 245), 80.0f, 0.08f, true); });
    add("Abstract", "Colour Bands", "Horizontal bands of saturated colour.", PaintBands);

    // Bumper
    add("Bumper", "Sunny Street", "A bright street scene as a car bumper sees it.", [](MapCanvas& c) {
        Outdoor o = Preset(501);
        o.ground = Ground::Road;
        o.city = true;
        o.horizon = 0.45f;
        o.groundFar = Rgb(120, 120, 118);
        o.groundNear = Rgb(90, 90, 88);
        PaintOutdoor(c, o);
    });
    add("Bumper", "Showroom", "A car showroom with strip lights and a polished floor.", [](MapCanvas& c) {
        // With the floor at 0.6 the two lower strips are mirrored down to 0.96 and 0.85; the top
        // one would end at 1.08 and gets no reflection.
        PaintStudio(c, Rgb(70, 72, 78), Rgb(110, 112, 118), Rgb(180, 180, 185), 0.6f,
                    {{0.05f, 0.08f, 0.95f, 0.12f, Rgb(255, 255, 255), 0.1f},
                     {0.05f, 0.2f, 0.95f, 0.24f, Rgb(255, 255, 255), 0.1f},
                     {0.05f, 0.32f, 0.95f, 0.35f, Rgb(255, 255, 255), 0.1f}},
                    502);
    });
    add("Bumper", "Garage", "A dim garage lit by fluorescent tubes.", [](MapCanvas& c) {
        PaintIndustrial(c, 503, Rgb(200, 230, 255), false);
        // Four tubes, each 15 percent of the width and 22 percent apart, together covering 0.10 to
        // 0.91. Coming after PaintIndustrial, they are not dimmed by its grime or vignette.
        for (int i = 0; i < 4; ++i)
            c.Softbox(0.1f * c.Width() + i * 0.22f * c.Width(), 0.25f * c.Height(),
                      0.25f * c.Width() + i * 0.22f * c.Width(), 0.27f * c.Height(), 1.0f, Rgb(235, 245, 255), 0.1f);
    });

    // Sky
    add("Sky", "Blue Sky", "Clear sky from deep blue overhead to pale at the horizon.", [](MapCanvas& c) {
        Outdoor o = Preset(601);
        // Leaves only the bottom tenth of the canvas for the ground.
        o.horizon = 0.9f;
        o.clouds = 0.05f;
        o.groundFar = Rgb(90, 120, 70);
        PaintOutdoor(c, o);
    });
    add("Sky", "Clouds", "A sky full of white cumulus clouds.", [](MapCanvas& c) {
        Outdoor o = Preset(602);
        o.horizon = 0.92f;
        o.clouds = 0.6f;
        o.cloudScale = 160.0f;
        PaintOutdoor(c, o);
    });
    add("Sky", "Dusk", "The afterglow of dusk fading into night.", [](MapCanvas& c) {
        Outdoor o = Preset(603);
        o.horizon = 0.88f;
        o.zenith = Rgb(15, 20, 60);
        o.horizonSky = Rgb(240, 130, 90);
        o.clouds = 0.15f;
        o.cloudColour = Rgb(120, 70, 90);
        // No sun disc or glow; the afterglow comes from the orange horizon colour alone.
        o.sunStrength = 0.0f;
        o.groundFar = Rgb(25, 20, 30);
        o.groundNear = Rgb(15, 12, 20);
        PaintOutdoor(c, o);
    });

    // Industrial
    add("Industrial", "Factory Hall", "A factory hall with roof trusses and hanging lamps.",
        [](MapCanvas& c) { PaintIndustrial(c, 701, Rgb(255, 200, 130), false); });
    add("Industrial", "Pipes", "Coloured pipes running through a plant room.",
        [](MapCanvas& c) { PaintIndustrial(c, 702, Rgb(255, 220, 170), true); });

    // Textures
    add("Textures", "Brushed Steel", "Fine horizontal brushing on steel.",
        [](MapCanvas& c) { PaintBrushedMetal(c, Rgb(175, 178, 182), 801); });
    add("Textures", "Granite", "Speckled granite in grey and rose.", [](MapCanvas& c) { PaintGranite(c, 802); });

    return maps;
}

} // namespace mapgen
} // namespace didora
