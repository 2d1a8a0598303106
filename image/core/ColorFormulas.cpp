/*
 * Converts single colours between models with pure arithmetic: no state, no allocation, results
 * through reference parameters. The Lab pair goes through linear RGB and XYZ, using the small
 * curve helpers, each of which joins a straight segment near zero to a power curve. Changing a
 * constant in one direction means changing its counterpart, or round trips drift.
 */
#include "image/core/ColorFormulas.h"

#include <cmath>

namespace didora {

namespace {

double Clamp01Value(double v)
{
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

double LinearFromSrgb(double v)
{
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// Negative values take the linear branch, so pow never gets a negative base.
double SrgbFromLinear(double v)
{
    return v < 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

double LabF(double t)
{
    return t > 0.008856 ? std::cbrt(t) : (903.3 * t + 16.0) / 116.0;
}

double LabFInverse(double f)
{
    // Undoes LabF by testing the cube, which is the original t whenever the cube-root branch made
    // f.
    const double cube = f * f * f;
    return cube > 0.008856 ? cube : (116.0 * f - 16.0) / 903.3;
}

} // namespace

// For c = 0.5 and k = 0.5 the ink is 0.5 * 0.5 + 0.5 = 0.75, so red is 0.25.
void CmykToRgb(double c, double m, double y, double k, double& red, double& green, double& blue)
{
    red = 1.0 - Clamp01Value(c * (1.0 - k) + k);
    green = 1.0 - Clamp01Value(m * (1.0 - k) + k);
    blue = 1.0 - Clamp01Value(y * (1.0 - k) + k);
}

void HsvToRgb(double h, double s, double v, double& red, double& green, double& blue)
{
    if (h == 1.0)
        h = 0.0;
    const double h6 = h * 6.0;
    // Outside every sextant (and NaN) the outputs stay; the range test also
    // keeps the integer conversion defined.
    if (!(h6 > -1.0 && h6 < 6.0))
        return;
    // For h = 0.25, s = v = 1: h6 = 1.5, i = 1, f = 0.5, q = 0.5, giving (0.5, 1, 0).
    const int i = static_cast<int>(h6);
    const double f = h6 - i;
    const double p = v * (1.0 - s);
    const double q = v * (1.0 - s * f);
    const double t = v * (1.0 - s * (1.0 - f));
    switch (i) {
    case 0: red = v; green = t; blue = p; break;
    case 1: red = q; green = v; blue = p; break;
    case 2: red = p; green = v; blue = t; break;
    case 3: red = p; green = q; blue = v; break;
    case 4: red = t; green = p; blue = v; break;
    case 5: red = v; green = p; blue = q; break;
    default: break;
    }
}

void RgbToHsv(double red, double green, double blue, double& h, double& s, double& v)
{
    const double mx = std::fmax(red, std::fmax(green, blue));
    const double mn = std::fmin(red, std::fmin(green, blue));
    v = mx;
    const double d = mx - mn;
    s = mx > 1e-7 ? d / mx : 0.0;
    // Greys have no hue, and dividing by so small a difference would magnify noise; v and s are
    // already set.
    if (d < 1e-7) {
        h = 0.0;
        return;
    }
    double hue;
    if (red == mx)
        hue = (green - blue) / d;
    else if (green == mx)
        hue = (blue - red) / d + 2.0;
    else
        hue = (red - green) / d + 4.0;
    hue /= 6.0;
    // Reds leaning to blue come out negative: (1, 0, 0.5) gives -0.5 / 6, wrapped to about 0.917.
    if (hue < 0.0)
        hue += 1.0;
    h = hue;
}

void SrgbToLab(double red, double green, double blue, double& lightness, double& a, double& b)
{
    const double r = LinearFromSrgb(red), g = LinearFromSrgb(green), bl = LinearFromSrgb(blue);
    const double x = Clamp01Value(0.4360747 * r + 0.3850649 * g + 0.1430804 * bl);
    const double y = Clamp01Value(0.2225045 * r + 0.7168786 * g + 0.0606169 * bl);
    const double z = Clamp01Value(0.0139322 * r + 0.0971045 * g + 0.7141733 * bl);
    const double fx = LabF(x), fy = LabF(y), fz = LabF(z);
    const double l = 116.0 * fy - 16.0;
    lightness = l < 0.0 ? 0.0 : (l > 100.0 ? 100.0 : l);
    a = 500.0 * (fx - fy);
    b = 200.0 * (fy - fz);
}

void LabToSrgb(double lightness, double a, double b, double& red, double& green, double& blue)
{
    // 7.9996248 is 903.3 * 0.008856, so lightness and y switch branches at the same point.
    const double y = lightness > 7.9996248 ? std::pow((lightness + 16.0) / 116.0, 3.0) : lightness / 903.3;
    const double fy = y > 0.008856 ? (lightness + 16.0) / 116.0 : (903.3 * y + 16.0) / 116.0;
    const double x = Clamp01Value(LabFInverse(a / 500.0 + fy));
    const double z = Clamp01Value(LabFInverse(fy - b / 200.0));
    // Clamped for the matrix only; fy above comes from the unclamped y.
    const double yc = Clamp01Value(y);
    const double r = 3.1338561 * x - 1.6168667 * yc - 0.4906146 * z;
    const double g = -0.9787684 * x + 1.9161415 * yc + 0.033454 * z;
    const double bl = 0.0719453 * x - 0.2289914 * yc + 1.4052427 * z;
    // Lab can describe colours outside sRGB, whose components fall below 0 or above 1 here.
    red = Clamp01Value(SrgbFromLinear(r));
    green = Clamp01Value(SrgbFromLinear(g));
    blue = Clamp01Value(SrgbFromLinear(bl));
}

} // namespace didora
