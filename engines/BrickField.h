#pragma once
// Rectangular bricks (or boards) laid over the plane in one of seven bond
// patterns. For any sample point the field answers which brick it falls in,
// where in the brick it lies, how far it is from the nearest joints, and a
// random identity of the brick (the lattice hash of its column and course).

#include "engines/NewField.h"
#include "image/core/FourCC.h"
#include "image/core/Rect.h"

#include <cstdint>

namespace didora {

/// What BrickField::CellAt reports for one sample point.
struct BrickCell {
    double jointDistanceX = 0.0;  ///< to the nearest vertical joint, in units of cellWidth (stretcher widths)
    double jointDistanceY = 0.0;  ///< to the nearest horizontal joint, in units of rowHeight
    int32_t brickId = 0;          ///< LatticeHash of (column, row), wrapped when tileable; 0..255
    double fractionX = 0.0;       ///< position across the brick, 0..1, in this course's bricks
    double fractionY = 0.0;       ///< position down the course, 0..1
    DoublePoint centre;           ///< centre of the brick in sampled pixels
    int32_t column = 0;           ///< brick column, counted in this course's bricks (not wrapped)
    int32_t row = 0;              ///< course index (not wrapped)
};

class BrickField : public NewField {
public:
    static constexpr int32_t kRunning = FourCC("BPru");         ///< every other course shifted by half a brick
    static constexpr int32_t kOneThirdRunning = FourCC("BPth"); ///< every other course shifted by a third
    static constexpr int32_t kStack = FourCC("BPst");           ///< courses aligned
    static constexpr int32_t kCommon = FourCC("BPco");          ///< a header course every sixth course
    static constexpr int32_t kEnglish = FourCC("BPen");         ///< stretcher and header courses alternating
    static constexpr int32_t kDutch = FourCC("BPdu");           ///< the same with a four-course repeat
    static constexpr int32_t kBoards = FourCC("BKpb");          ///< aligned boards, joints at half-board positions

    /// brickSize: (brick width, course height) in the units of tileSize. Any
    /// pattern code other than the seven above lays a Running bond. When
    /// tileable, whole courses (a multiple of the pattern's 2, 4 or 6 course
    /// repeat) and whole bricks are fitted to the tile. Both sizes are then
    /// divided by scale and kept within [1e-6, 1e9] sampled pixels. Draws only
    /// the 4096 table shuffles.
    BrickField(const DoublePoint& brickSize, int32_t pattern, int32_t seed, double scale, bool tileable,
               IntPoint tileSize);
    ~BrickField() override = default;

    /// The brick under sample point p (sampled pixels). Reads the field only.
    void CellAt(const DoublePoint& p, BrickCell& out) const;

    int32_t pattern = kRunning;
    double cellWidth = 1.0;  ///< horizontal pitch of stretcher bricks in sampled pixels
    double rowHeight = 1.0;  ///< course height in sampled pixels
    Rect brickGrid;          ///< (0, 0, bricks across, courses down) of the tile; tileable fields only
};

} // namespace didora
