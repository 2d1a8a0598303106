// Draws the bundled sample photo: a colourful 640 x 480 landscape (sky,
// sun, hills, a lake) with a soft-edged balloon in front, written as a
// baseline JPEG. The picture is computed, so every build makes the same file.
//
// Usage: didora_sample_photo_generator <output.jpg>

#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

struct Colour {
    double r, g, b;
};

Colour Mix(const Colour& a, const Colour& b, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

double SmoothStep(double e0, double e1, double x)
{
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

Colour Pixel(int x, int y)
{
    const double fx = static_cast<double>(x) / kWidth;
    const double fy = static_cast<double>(y) / kHeight;

    // Sky: deep blue at the top to a warm haze at the horizon.
    Colour c = Mix({40, 90, 190}, {250, 190, 140}, std::pow(fy / 0.62, 1.6));

    // Sun with a soft glow.
    const double sx = x - 470.0, sy = y - 150.0;
    const double sunDistance = std::sqrt(sx * sx + sy * sy);
    c = Mix(c, {255, 230, 150}, 0.55 * std::exp(-sunDistance / 70.0));
    c = Mix(c, {255, 250, 215}, 1.0 - SmoothStep(34.0, 38.0, sunDistance));

    // Two rows of hills.
    const double far = 0.55 + 0.05 * std::sin(fx * 9.0 + 1.3) + 0.03 * std::sin(fx * 23.0);
    c = Mix(c, Mix({90, 110, 150}, {120, 130, 160}, fx), SmoothStep(far - 0.004, far + 0.004, fy));
    const double near = 0.66 + 0.06 * std::sin(fx * 5.0 + 0.4) + 0.015 * std::sin(fx * 31.0 + 2.0);
    const Colour grass = Mix({60, 140, 60}, {150, 170, 50}, 0.5 + 0.5 * std::sin(fx * 13.0 + fy * 40.0));
    c = Mix(c, grass, SmoothStep(near - 0.004, near + 0.004, fy));

    // A lake reflecting the sky, with ripples.
    if (fy > 0.8) {
        const double ripple = 0.5 + 0.5 * std::sin(fy * 260.0 + std::sin(fx * 20.0) * 2.0);
        const Colour water = Mix({30, 80, 150}, {120, 170, 220}, 0.3 + 0.4 * ripple);
        c = Mix(c, water, SmoothStep(0.80, 0.815, fy));
    }

    // A red and yellow balloon with a soft edge and a highlight.
    const double bx = (x - 220.0) / 95.0, by = (y - 215.0) / 118.0;
    const double balloon = std::sqrt(bx * bx + by * by);
    const Colour stripes = (static_cast<int>(std::floor((std::atan2(by, bx) + 3.2) * 2.5)) % 2 == 0)
                               ? Colour{220, 40, 50}
                               : Colour{250, 200, 40};
    const Colour shaded = Mix(stripes, {60, 10, 20}, SmoothStep(0.3, 1.1, balloon + 0.3 * bx));
    const double hx = (x - 190.0) / 28.0, hy = (y - 170.0) / 20.0;
    const Colour lit = Mix(shaded, {255, 255, 255}, 0.7 * std::exp(-(hx * hx + hy * hy)));
    c = Mix(c, lit, 1.0 - SmoothStep(0.93, 1.0, balloon));

    // The basket below it.
    if (std::abs(x - 220.0) < 22.0 && y > 345 && y < 375)
        c = Mix(c, {120, 80, 40}, 1.0 - SmoothStep(18.0, 22.0, std::abs(x - 220.0)));
    return c;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.jpg>\n", argv[0]);
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    jpeg_compress_struct cinfo {};
    jpeg_error_mgr err {};
    cinfo.err = jpeg_std_error(&err); // a fatal error ends this build tool, which is fine here
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = kWidth;
    cinfo.image_height = kHeight;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 92, TRUE);
    cinfo.density_unit = 1;
    cinfo.X_density = 72;
    cinfo.Y_density = 72;
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(static_cast<size_t>(kWidth) * 3);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const Colour c = Pixel(x, y);
            row[3 * x] = static_cast<JSAMPLE>(std::lround(std::clamp(c.r, 0.0, 255.0)));
            row[3 * x + 1] = static_cast<JSAMPLE>(std::lround(std::clamp(c.g, 0.0, 255.0)));
            row[3 * x + 2] = static_cast<JSAMPLE>(std::lround(std::clamp(c.b, 0.0, 255.0)));
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    if (std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
