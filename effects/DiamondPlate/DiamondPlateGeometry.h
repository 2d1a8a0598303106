#pragma once
// The tread pattern of Diamond Plate: rows of tapered, bevelled lozenges
// lying alternately along x and along y, as heights over pattern
// coordinates; and how the pattern is turned and stretched over the
// selection (fitted to whole periods for a seamless tile).
//
// Pure values and functions, safe on any thread.

#include <cstdint>

namespace didora::diamondplate {

/// A trapezoid repeated every `period`: with g = WrapCoordinate(x, period),
/// rise - fall, where rise is 0 for g < a, 1 for g >= b and (g - a) / (b - a)
/// between, and fall likewise from c and d. With a <= b <= c <= d: 0 before
/// a, up to 1 across [a, b), 1 up to c, down to 0 across [c, d). The result
/// lies in -1..1 for any ends and never divides by zero.
double PeriodicTrapezoidProfile(double a, double b, double c, double d, double period, double x);

/// The lozenges of one render, in render pixels.
struct DiamondPlateGeometry {
    /// `length` and `width` of a lozenge in full-resolution pixels, the
    /// bevel fraction b, the taper t and the pixel scale s: L = length / s,
    /// W = width / s, P = L + 3W, Hb = max(0.75, b W / 2), Bw = max(1.5, b W),
    /// C = (L - W) / 2, D = 2W.
    DiamondPlateGeometry(double length, double width, double bevelFraction, double taperFraction, double pixelScale);

    /// The sum of the heights of the four lozenges of one period at the
    /// pattern point (x, y) (their boxes do not overlap): two along x, two
    /// along y, the second of each pair half a period further in x and in y,
    /// so the pattern also repeats every half period diagonally. Each is the
    /// smaller of its profile across (sloped over Hb, narrowed toward its ends
    /// by the taper) and along (sloped over Bw at its ends).
    float HeightAt(double x, double y) const;

    double L = 0.0;  ///< lozenge length
    double W = 0.0;  ///< lozenge width
    double P = 0.0;  ///< period, L + 3W
    double t = 0.0;  ///< taper fraction
    double Hb = 0.0; ///< half bevel: the slope across a lozenge
    double Bw = 0.0; ///< bevel width: the slope at a lozenge's ends
    double C = 0.0;  ///< cross offset of the lozenges along y
    double D = 0.0;  ///< along offset of the lozenges along y
};

/// How the pattern lies over the selection: the period F in full-resolution
/// pixels, the turn (sin and cos of the angle) and the vertical stretch m
/// applied to y before the turn.
struct PlateFrame {
    double period = 0.0;
    double sine = 0.0;
    double cosine = 1.0;
    double stretch = 1.0;
    int64_t angle = 0; ///< degrees, after the seamless snap (64 bits: a snapped int may leave 32)
};

/// The pattern point of the pixel (x, y) (render pixels) of a frame turned
/// about (cx, cy): dx = x - cx, dy = y m - cy (the stretch applies before the
/// centre is taken off), (cos dx - sin dy + cx, sin dx + cos dy + cy).
inline void PatternPoint(const PlateFrame& frame, double cx, double cy, double x, double y, double& px, double& py)
{
    const double dx = x - cx;
    const double dy = y * frame.stretch - cy;
    px = frame.cosine * dx - frame.sine * dy + cx;
    py = frame.sine * dx + frame.cosine * dy + cy;
}

/// The frame of a period `featureSize` (full-resolution pixels, at least 1)
/// turned by `orientation` degrees over a selection of `width` x `height`
/// full-resolution pixels. Seamless: the angle snaps to the nearest multiple
/// of 45 degrees and the period and stretch are fitted so that whole
/// periods (half periods diagonally) span the selection; a selection
/// narrower or lower than one period keeps one. Without a selection of at
/// least one pixel each way the fit is skipped.
PlateFrame FitPlateFrame(double featureSize, int32_t orientation, bool seamless, double width, double height);

/// The lozenge length l = A F / (3 + A) and width w = l / A of a period F and
/// aspect ratio A (kept to at least 1), so that l + 3w = F.
void LozengeSize(double featureSize, double aspectRatio, double& length, double& width);

} // namespace didora::diamondplate
