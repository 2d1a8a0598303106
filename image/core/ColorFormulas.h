#pragma once
// Fixed colour formulas: CMYK to RGB for the standalone host, HSV and RGB
// for the effects (per pixel; no allocation), sRGB and CIE Lab for the colour
// picker. Components are doubles in [0, 1] unless stated.

namespace didora {

/// Ink amounts c, m, y, k in [0, 1]: each of red, green, blue is
/// 1 - clamp01(ink * (1 - k) + k) for the inks c, m, y.
void CmykToRgb(double c, double m, double y, double k, double& red, double& green, double& blue);

/// h in [0, 1] (1 is taken as 0). Sextant i = trunc(6h) picks the formula;
/// for any i outside 0..5 (h outside [0, 1], NaN) the outputs are left as
/// they are.
void HsvToRgb(double h, double s, double v, double& red, double& green, double& blue);

/// v = max; s = (max - min) / v (0 when v <= 1e-7); h in [0, 1), 0 when
/// max - min < 1e-7.
void RgbToHsv(double red, double green, double blue, double& h, double& s, double& v);

/// sRGB (D50-adapted matrix, Bradford) to CIE Lab without dividing by a
/// reference white: white gives L 100, a -6.04, b 12.41. L is clamped to
/// [0, 100].
void SrgbToLab(double red, double green, double blue, double& lightness, double& a, double& b);

/// The inverse of SrgbToLab; results clamped to [0, 1].
void LabToSrgb(double lightness, double a, double b, double& red, double& green, double& blue);

} // namespace didora
