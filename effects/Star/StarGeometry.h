#pragma once
// Where the star stands and how large it is: the value of the parameter
// 'STip', which the effect's in-preview control reads and writes as text.
//
// Text form: "<offsetAngle>|<offsetDistance>|<rotation>|<radius>", the
// numbers in general format with six significant digits, the two sizes as
// size-value texts ("<number> <mode code>"). Note the order: the rotation
// stands third, the radius fourth. The default of 'STip' reads
// "0|0 1179869540|18|21 1179869540".
//
// Angles are in degrees, counter-clockwise from the positive x axis with y
// pointing up. Sizes in 'FSad' are percent of the reference rectangle's
// diagonal (factor 1.0, whatever the framework's factor table says), in
// 'FSfx' pixels.
//
// A plain value: copy it freely, use it on any thread.

#include "effects/framework/parameters/MultiModeValue.h"
#include "image/core/Rect.h"

#include <QString>

namespace didora::star {

struct StarGeometry {
    double offsetAngle = 0.0;      ///< where the centre moves from the selection's centre; 0..360
    MultiModeValue offsetDistance; ///< how far it moves; 0..100 % or 0..5000 px
    double rotation = 18.0;        ///< angle of tip 0; 0..360
    MultiModeValue radius;         ///< centre to tips; 1..100 % or 3..5000 px

    /// The defaults of an unreadable text: angle 0, offset 0 %, rotation 18,
    /// radius 20 %.
    StarGeometry();
    /// FromString on a new value.
    explicit StarGeometry(const QString& text);

    /// Replaces the value by the parsed text, without clamping. With fewer
    /// than four "|"-separated parts the defaults stay; otherwise parts one
    /// and three are numbers (0 when not a finite number), parts two and four
    /// size values (ParseMultiModeValue: 50 % when malformed); later parts are
    /// ignored. Never fails.
    void FromString(const QString& text);
    /// The text form above.
    QString ToString() const;
    /// Every field into its valid range (see the fields): angles to 0..360;
    /// sizes by their mode ('FSad' or 'FSfx'; any other mode gives offset
    /// 0 % or radius 50 %).
    void Clamp();
    /// Only the two sizes of Clamp: what a render keeps of a stored value,
    /// since angles of any size give a star.
    void ClampSizes();

    /// The size in render pixels: 'FSad' through AdaptiveToPixels(reference,
    /// scale, 1.0, value) (single precision), 'FSfx' value / scale.
    double OffsetDistancePixels(const Rect& reference, double scale) const;
    double RadiusPixels(const Rect& reference, double scale) const;

    /// The default of 'STip': angle 0, offset 0 %, rotation 18, radius 21 %.
    static QString DefaultText();

    bool operator==(const StarGeometry& o) const
    {
        return offsetAngle == o.offsetAngle && offsetDistance == o.offsetDistance && rotation == o.rotation &&
               radius == o.radius;
    }
};

} // namespace didora::star
