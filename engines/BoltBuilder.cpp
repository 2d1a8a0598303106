#include "engines/BoltBuilder.h"

#include "image/core/Numeric.h"

#include <cmath>

namespace didora {

namespace {

constexpr double kTinyLength = 1e-10;

// A main bolt is never split into pieces shorter than this fraction of its
// whole length. Far below any step the callers use for image-sized bolts, it
// only bounds the recursion for absurd lengths from outside input.
constexpr double kFinestSplit = 1.0 / 1048576.0;

// A walk ends after this many steps whatever its length: three million pixels
// at the callers' steps, ten times the widest image, so that an absurd length
// from outside input cannot keep a curling walk going.
constexpr int64_t kMaxWalkSteps = int64_t(1) << 20;

DoublePoint Normalised(const DoublePoint& v)
{
    const double length = std::sqrt(v.x * v.x + v.y * v.y);
    if (!(length >= kTinyLength))
        return DoublePoint(1.0, 0.0);
    return DoublePoint(v.x / length, v.y / length);
}

DoublePoint Rotated(const DoublePoint& v, double a)
{
    const double c = std::cos(a);
    const double s = std::sin(a);
    return DoublePoint(v.x * c + v.y * s, v.y * c - v.x * s);
}

int32_t WrappingAdd(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

bool StepIsUsable(double step)
{
    return step > 0.0 && std::isfinite(step);
}

} // namespace

BranchSchedule::BranchSchedule(double branching, int32_t seed) : generator(seed)
{
    double b = branching;
    if (!(b >= 0.0))
        b = 0.0;
    else if (b > 100.0)
        b = 100.0;
    const double c = b * 0.01;
    firstOffset = ClampDouble(c * -10.0 + 1.0, 0.0, 1.0);
    spacing = c * -0.8999999999999999 + 1.2;
    next = firstOffset + generator.NextDoubleTo(spacing);
}

void BoltBuilder::Build(BoltParameters& bolt, const BoltPoint& start, const BoltPoint& end, bool endWithoutFlash,
                        int32_t seed)
{
    BoltPath path;
    path.push_back(BoltPoint(start.x, start.y, start.width, true));
    BranchSchedule schedule(bolt.branching, seed);
    const double dx = end.x - start.x;
    const double dy = end.y - start.y;
    const double totalLength = std::sqrt(dx * dx + dy * dy);
    const DoublePoint direction = Normalised(DoublePoint(dx, dy));
    SplitSegment(bolt, BoltSegmentEnd(start.x, start.y, 1.0), start.width, BoltSegmentEnd(end.x, end.y, 0.0),
                 end.width, seed, totalLength, schedule, path, direction);
    path.back().flash = !endWithoutFlash;
    bolt.paths.push_back(std::move(path));
}

void BoltBuilder::SplitSegment(BoltParameters& bolt, const BoltSegmentEnd& p0, double startWidth,
                               const BoltSegmentEnd& p1, double endWidth, int32_t seed, double totalLength,
                               BranchSchedule& schedule, BoltPath& path, const DoublePoint& direction)
{
    RandomGenerator generator(seed);
    const double dx = p1.x - p0.x;
    const double dy = p1.y - p0.y;
    const double len = std::sqrt(dx * dx + dy * dy);

    // Split while the piece is longer than a step. Written so that NaN
    // lengths, unusable steps and pieces below the finest split end as leaves.
    const bool split = StepIsUsable(bolt.step) && len > bolt.step && len > totalLength * kFinestSplit;
    if (split) {
        DoublePoint normal(1.0, 0.0);
        if (len >= kTinyLength)
            normal = DoublePoint(dy / len, -dx / len);
        const double r = generator.NextDoubleInRange(-bolt.jitter, bolt.jitter);
        const BoltSegmentEnd mid((0.5 * dx + p0.x) + normal.x * (len * r), (0.5 * dy + p0.y) + normal.y * (len * r),
                                 (p0.t + p1.t) * 0.5);
        const int32_t s1 = generator.Next();
        SplitSegment(bolt, p0, startWidth, mid, endWidth, s1, totalLength, schedule, path, direction);
        const int32_t s2 = generator.Next();
        SplitSegment(bolt, mid, startWidth, p1, endWidth, s2, totalLength, schedule, path, direction);
        return;
    }

    const double t = p1.t;
    const double width = endWidth + std::sqrt(t) * (startWidth - endWidth);
    path.push_back(BoltPoint(p1.x, p1.y, width, false));

    if (1.0 - schedule.next > t) {
        schedule.next += schedule.generator.NextDoubleTo(schedule.spacing);
        RandomGenerator g(WrappingAdd(seed, CeilToInt(10000.0 * t)));
        double a = g.NextDoubleInRange(bolt.minBranchAngle, bolt.maxBranchAngle);
        if (g.NextBool(0.5))
            a = -a;
        const DoublePoint branchDirection = Rotated(direction, a);
        const double f = g.NextDoubleInRange(0.4, 0.8);
        Subdivide(bolt, BoltPoint(p1.x, p1.y, width * f, false), branchDirection, totalLength * f * std::sqrt(t),
                  WrappingAdd(seed, CeilToInt(20000.0 * t)), 1);
    }
}

void BoltBuilder::Subdivide(BoltParameters& bolt, const BoltPoint& start, const DoublePoint& direction, double length,
                            int32_t seed, int32_t depth)
{
    BranchSchedule schedule(bolt.branching, seed);
    RandomGenerator turn(seed);
    const double step = bolt.step;
    const DoublePoint pull(direction.x * bolt.spread, direction.y * bolt.spread);
    const DoublePoint u = Normalised(pull);

    BoltPath path;
    path.push_back(start);

    DoublePoint cur = direction;
    DoublePoint pos(start.x + direction.x * step, start.y + direction.y * step);
    double remaining = length - step;
    double frac = remaining / length;
    double w = std::sqrt(frac) * start.width;
    int32_t stepIndex = 1; // D: the 1-based index of the walked point

    // Without a usable step the walk would never advance.
    for (int64_t walked = 0; StepIsUsable(step) && remaining >= 0.0 && walked < kMaxWalkSteps; ++walked) {
        // The clip is the bolt's rectangle grown by ceil(w), compared in double
        // so that extreme widths cannot overflow the integer sides.
        const double grow = std::ceil(w);
        if (!(bolt.rect.left - grow <= pos.x && pos.x < bolt.rect.right + grow && bolt.rect.top - grow <= pos.y &&
              pos.y < bolt.rect.bottom + grow))
            break;

        path.push_back(BoltPoint(pos.x, pos.y, w, false));

        if (depth < 4 && 1.0 - schedule.next > frac) {
            schedule.next += schedule.generator.NextDoubleTo(schedule.spacing);
            RandomGenerator g(WrappingAdd(WrappingAdd(seed, stepIndex), 23));
            double a = g.NextDoubleInRange(bolt.minBranchAngle, bolt.maxBranchAngle);
            if (g.NextBool(0.5))
                a = -a;
            const DoublePoint branchDirection = Rotated(u, a);
            const double f = g.NextDoubleInRange(0.4, 0.8);
            Subdivide(bolt, BoltPoint(pos.x, pos.y, w * f, false), branchDirection, f * remaining,
                      WrappingAdd(seed, stepIndex), depth + 1);
        }

        const double b = turn.NextDoubleInRange(-bolt.bend, bolt.bend);
        const DoublePoint turned = Rotated(cur, b);
        cur = Normalised(DoublePoint(turned.x * step + pull.x, turned.y * step + pull.y));

        pos.x += cur.x * step;
        pos.y += cur.y * step;
        remaining -= step;
        frac = remaining / length;
        w = std::sqrt(frac) * start.width;
        stepIndex = WrappingAdd(stepIndex, 1);
    }

    bolt.paths.push_back(std::move(path));
}

} // namespace didora
