/*
 * Lays a brick bond over the plane and finds the brick under a sample point. The constructor
 * settles the geometry once: for a tileable field it fits whole courses and bricks to the tile,
 * then divides both sizes by the scale. CellAt picks the course first, because the course and the
 * pattern decide the brick width and sideways shift, and then splits the shifted coordinate into
 * column and fraction.
 */
#include "engines/BrickField.h"

#include "image/core/Numeric.h"

#include <cmath>

namespace didora {

namespace {

constexpr int32_t kMaxBricks = 1 << 24;

bool IsKnownPattern(int32_t pattern)
{
    switch (pattern) {
    case BrickField::kRunning:
    case BrickField::kOneThirdRunning:
    case BrickField::kStack:
    case BrickField::kCommon:
    case BrickField::kEnglish:
    case BrickField::kDutch:
    case BrickField::kBoards:
        return true;
    default:
        return false;
    }
}

/// max(minimum, repeat * near(v)), near(v) = floor(v + 0.5).
int32_t FittedCourses(double v, int32_t repeat, int32_t minimum)
{
    // Dividing the limit by the repeat keeps the product within kMaxBricks. For H = 100, courses
    // of 9 and a repeat of 2, 100 / 18 = 5.56 rounds to 6 repeats, hence 12 courses.
    const int32_t n = repeat * FieldLimits::RoundedCount(v, 0, kMaxBricks / repeat);
    return n < minimum ? minimum : n;
}

} // namespace

BrickField::BrickField(const DoublePoint& brickSize, int32_t pattern_, int32_t seed, double scale, bool tileable_,
                       IntPoint tileSize)
    : NewField(seed, tileable_, tileSize, 256), pattern(IsKnownPattern(pattern_) ? pattern_ : kRunning)
{
    const double bw = brickSize.x;
    const double bh = brickSize.y;
    cellWidth = bw;
    rowHeight = bh;
    if (tileable) {
        const double W = tileWidth;
        const double H = tileHeight;
        int32_t courses = 0;
        int32_t bricks = 0;
        if (pattern == kBoards || pattern == kStack) {
            const int32_t minimum = pattern == kBoards ? 2 : 1;
            courses = FieldLimits::RoundedCount(H / bh, minimum, kMaxBricks);
            bricks = FieldLimits::RoundedCount(W / bw, minimum, kMaxBricks);
        } else {
            // Running bond with H = 100 and bh = 30 gets 2 repeats, so 4 courses of 25. With W =
            // 300 and bw = 60 that gives 30 * 4 / 60 * 300 / 100 = 6 bricks of 50, still twice as
            // wide as high.
            if (pattern == kDutch)
                courses = FittedCourses(H / (4.0 * bh), 4, 4);
            else if (pattern == kCommon)
                courses = FittedCourses(H / (6.0 * bh), 6, 6);
            else
                courses = FittedCourses(H / (2.0 * bh), 2, 2);
            // Keeps the brick's aspect ratio against the fitted course height.
            bricks = FieldLimits::RoundedCount(bh * courses / bw * W / H, 1, kMaxBricks);
        }
        cellWidth = W / bricks;
        rowHeight = H / courses;
        brickGrid = Rect(0, 0, bricks, courses);
    }
    cellWidth = FieldLimits::SanitizedCellSize(cellWidth / scale);
    rowHeight = FieldLimits::SanitizedCellSize(rowHeight / scale);
}

void BrickField::CellAt(const DoublePoint& p, BrickCell& out) const
{
    int32_t row;
    double fy;
    FieldLimits::SplitCoordinate(p.y / rowHeight, row, fy);

    // Remainders of the truncating division carry the sign of the course.
    const int32_t r2 = row % 2;
    const int32_t a2 = r2 < 0 ? -r2 : r2;
    double k = 1.0;
    double o = 0.0;
    switch (pattern) {
    case kStack:
        break;
    case kOneThirdRunning:
        o = r2 / 3.0;
        break;
    case kEnglish:
        k = 1.0 + a2;
        o = 0.5 * r2;
        break;
    case kDutch: {
        const int32_t r4 = row % 4;
        k = 1.0 + a2;
        o = (r4 == 2 || r4 == -2) ? 0.5 : 0.5 * a2;
        break;
    }
    case kCommon: {
        const int32_t r6 = row % 6;
        k = r6 == 0 ? 2.0 : 1.0;
        o = r6 == 0 ? 0.5 : 0.5 * r2;
        break;
    }
    case kBoards:
        o = 0.5;
        break;
    case kRunning:
    default:
        o = 0.5 * r2;
        break;
    }

    int32_t column;
    double fx;
    // k = 2 halves the brick width, and o is a shift in this course's own bricks. With cellWidth
    // 50, p.x = 60, k = 2 and o = 0.5 the sum is 2.9: column 2, fx 0.9, joint distance 0.1 / 2 =
    // 0.05 and centre x 50.
    FieldLimits::SplitCoordinate((p.x / cellWidth) * k + o, column, fx);

    out.jointDistanceX = (fx < 1.0 - fx ? fx : 1.0 - fx) / k;
    out.jointDistanceY = fy < 1.0 - fy ? fy : 1.0 - fy;
    out.fractionX = fx;
    out.fractionY = fy;
    out.centre = DoublePoint((column + 0.5 - o) * cellWidth / k, (row + 0.5) * rowHeight);
    out.column = column;
    out.row = row;

    int32_t c = column;
    int32_t r = row;
    if (tileable) {
        // Only the hash uses the wrapped indices, so bricks a whole tile apart share an identity.
        c = PositiveModulo(c, brickGrid.right);
        r = PositiveModulo(r, brickGrid.bottom);
    }
    out.brickId = LatticeHash(c, r);
}

} // namespace didora
