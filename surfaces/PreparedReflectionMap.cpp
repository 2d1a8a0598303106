/*
 * Turns a named picture into a pyramid of 8-bit images. PrepareReflectionMap drives the work:
 * LoadReflectionMap resolves, decodes, converts and optionally mirrors the picture,
 * ProjectReflectionMap resamples it into a new image, GaussianBlurIIR blurs that image in place,
 * and HalveLevel builds each smaller level from the one before. Problems in finding, decoding or
 * converting a map end in a black image, while cancellation and blur failures leave as exceptions.
 * The map passed in is emptied first and receives its levels only when they are complete, so its
 * level count tells whether it can be used.
 */
#include "surfaces/PreparedReflectionMap.h"

#include "effects/framework/core/RenderException.h"
#include "effects/framework/core/RenderStatus.h"
#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/SizeUnits.h"
#include "engines/GaussianBlurIIR.h"
#include "image/core/FourCC.h"
#include "surfaces/ReflectionMapFiles.h"
#include "surfaces/ReflectionMapImageFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace didora {

std::atomic<ReflectionMapColorSpaceFunction> ReflectionMapColorSpaceHook{nullptr};

namespace {

/// A mirrored map grows to (2D - w) x (2D - h) pixels; maps whose extension
/// would pass this size count as unreadable, like maps beyond the decoder's caps.
constexpr int64_t kMaxExtendedPixels = 64LL * 1024 * 1024;

// A square of 100 gives D = ceil(141.42) = 142, so an extended fallback measures 184 x 184 and
// yields 6 halved levels, passing through the same steps as a real map.
constexpr int32_t kFallbackSide = 100;

void Report(ProgressUpdateSink* sink, double value)
{
    // A null sink is allowed and means that nobody wants progress.
    if (sink)
        sink->SetProgress(value);
}

/// Tells the user (on stderr) that a named map is not used: the render goes
/// on with the black fallback map, so a missing file is otherwise only seen
/// as a dark picture.
void SayMapIsMissing(const ReflectionMapSpec& spec, bool notFound)
{
    const QString folder = spec.factory ? QStringLiteral("factory") : QStringLiteral("user");
    const QString text =
        notFound ? QStringLiteral("Didora: the reflection map \"%1\" is not among the %2 reflection maps; a black map "
                                  "is used in its place.")
                       .arg(spec.name, folder)
                 : QStringLiteral("Didora: the reflection map \"%1\" cannot be read; a black map is used in its place.")
                       .arg(spec.name);
    const QByteArray line = text.toLocal8Bit() + '\n';
    // Text and newline go out in one call, so that output from other threads is not written
    // between them.
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
}

/// The target's colour-channel count as map images carry it (1..5).
int32_t TargetChannels(const PixelFormat& target)
{
    return std::max(1, std::min(5, target.colorChannels));
}

// The weights 16, 11 and 5 sum to 32, which the shift by 5 divides out. Equal inputs therefore
// come back unchanged (255 gives 255), and pure red gives 11 * 255 >> 5 = 87.
uint8_t GreyOf(uint32_t r, uint32_t g, uint32_t b)
{
    return static_cast<uint8_t>((16 * g + 11 * r + 5 * b) >> 5);
}

ReflectionMapImagePtr NewImage(const PixelFormat& format, const Rect& bounds)
{
    return MakeSharedImage(new Image<unsigned char>(format, bounds));
}

ReflectionMapImagePtr FallbackImage(const PixelFormat& target)
{
    // Made with the target's channel count from the start, so the fallback does not go through
    // MatchChannels. Having no alpha, it takes the edge-clamped sampling path in
    // ProjectReflectionMap.
    ReflectionMapImagePtr image = NewImage(PixelFormat(target.colorModel, TargetChannels(target), false),
                                           Rect(0, 0, kFallbackSide, kFallbackSide));
    image->Fill(0);
    return image;
}

/// Brings the map to the target's colour model label and number of colour
/// channels, keeping its alpha. Maps the host did not convert arrive here
/// with their own channel count.
ReflectionMapImagePtr MatchChannels(const ReflectionMapImagePtr& source, const PixelFormat& target)
{
    const int32_t wanted = TargetChannels(target);
    const int32_t have = source->format.colorChannels;
    if (have == wanted) {
        // Only the label changes here and the samples stay as they are. The image is relabelled in
        // place, so other holders of the same pointer see the new model too.
        source->format.colorModel = target.colorModel;
        return source;
    }
    const bool alpha = source->format.hasAlpha;
    ReflectionMapImagePtr out = NewImage(PixelFormat(target.colorModel, wanted, alpha), source->Bounds());
    const Rect b = source->Bounds();
    // The source is read through its own indices, since its alpha or first colour may lie anywhere
    // in the pixel. The output is written with colours from index 0 and alpha right after them.
    const int32_t srcAlpha = source->format.AlphaIndex();
    const int32_t srcFirst = source->format.FirstColorIndex();
    for (int32_t y = b.top; y < b.bottom; ++y) {
        for (int32_t x = b.left; x < b.right; ++x) {
            const unsigned char* s = source->PixelAddress(x, y);
            unsigned char* d = out->PixelAddress(x, y);
            const unsigned char* c = s + srcFirst;
            if (have == 1) {
                for (int32_t i = 0; i < wanted; ++i)
                    d[i] = c[0];
            } else if (wanted == 1 && have >= 3) {
                d[0] = GreyOf(c[0], c[1], c[2]);
            } else {
                // Covers the remaining count changes: 3 to 4 sets the fourth channel to 0, 4 to 3
                // drops the fourth, and 2 to 1 keeps the first channel.
                for (int32_t i = 0; i < wanted; ++i)
                    d[i] = i < have ? c[i] : 0;
            }
            if (alpha)
                d[wanted] = s[srcAlpha];
        }
    }
    return out;
}

/// The map mirrored outward by D - w columns on the left and right and D - h
/// rows at the top and bottom, D = ceil(sqrt(w^2 + h^2)).
ReflectionMapImagePtr ExtendByMirroring(const ReflectionMapImagePtr& source, ProgressUpdateSink* progress)
{
    const Rect b = source->Bounds();
    const int64_t w = b.Width(), h = b.Height();
    // A 300 x 400 map has D = 500, so it grows by 200 columns on each side and 100 rows above and
    // below, to bounds (-200, -100, 500, 500). Right and bottom both equal D, and left + right
    // gives back the old width, which ReflectionMapBlurSigma relies on. The 64-bit sides keep the
    // squares from overflowing.
    const int64_t D = static_cast<int64_t>(std::ceil(std::sqrt(static_cast<double>(w * w + h * h))));
    const Rect e(static_cast<int32_t>(b.left - (D - w)), static_cast<int32_t>(b.top - (D - h)),
                 static_cast<int32_t>(b.right + (D - w)), static_cast<int32_t>(b.bottom + (D - h)));
    ReflectionMapImagePtr out = NewImage(source->format, e);
    out->CopyRectFrom(*source, b);

    const size_t pixelBytes = static_cast<size_t>(source->format.samplesPerPixel);
    const int64_t rows = e.Height();
    for (int32_t y = e.top; y < e.bottom; ++y) {
        const bool insideRows = y >= b.top && y < b.bottom;
        for (int32_t x = e.left; x < e.right; ++x) {
            // The middle was already filled by CopyRectFrom. Setting x to the last copied column
            // lets the loop's increment land on b.right, the first column of the right margin.
            if (insideRows && x == b.left) {
                x = b.right - 1; // the copied middle of the row
                continue;
            }
            // The margin can be wider than the map itself: 10 x 1000 gives D = 1001 and 991 new
            // columns per side. The reflected point is used directly as a source address, so it
            // has to lie inside b however far out x and y are.
            const IntPoint m = b.ReflectIntPoint(IntPoint(x, y));
            std::memcpy(out->PixelAddress(x, y), source->PixelAddress(m.x, m.y), pixelBytes);
        }
        Report(progress, 0.2 + 0.8 * static_cast<double>(y - e.top + 1) / static_cast<double>(rows));
    }
    return out;
}

/// Halves a level: bounds with left and top the ceiling and right and bottom
/// the floor of their half, an odd width or height trimmed by one; each sample
/// the mean of the 2 x 2 block it covers. The last levels of a small map may
/// come out empty (the renderer never samples them).
ReflectionMapImagePtr HalveLevel(const Image<unsigned char>& previous)
{
    const Rect p = previous.Bounds();
    // Halving goes through floating point because integer division rounds toward zero, which would
    // be wrong for the ceiling of 3 / 2 and for the floor of -3 / 2. Extended maps do have
    // negative left and top bounds.
    auto ceilHalf = [](int32_t v) { return static_cast<int32_t>(std::ceil(v / 2.0)); };
    auto floorHalf = [](int32_t v) { return static_cast<int32_t>(std::floor(v / 2.0)); };
    // Rounding inward keeps each 2 x 2 block inside the previous level: x >= left / 2 gives 2x >=
    // left, and x <= right / 2 - 1 gives 2x + 1 < right. For left -3 and right 4 the result is -1
    // to 2, an odd width of 3, trimmed to -1 to 1. Bounds that cross, as 1 and 1 giving 1 and 0,
    // become an empty range.
    Rect r(ceilHalf(p.left), ceilHalf(p.top), floorHalf(p.right), floorHalf(p.bottom));
    if (r.Width() <= 0)
        r.right = r.left;
    else if (r.Width() & 1)
        r.right -= 1;
    if (r.Height() <= 0)
        r.bottom = r.top;
    else if (r.Height() & 1)
        r.bottom -= 1;
    ReflectionMapImagePtr out = NewImage(previous.format, r);
    out->Fill(0);
    const int32_t n = previous.format.samplesPerPixel;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        for (int32_t x = r.left; x < r.right; ++x) {
            const unsigned char* a = previous.PixelAddress(2 * x, 2 * y);
            const unsigned char* b = previous.PixelAddress(2 * x + 1, 2 * y);
            const unsigned char* c = previous.PixelAddress(2 * x, 2 * y + 1);
            const unsigned char* d = previous.PixelAddress(2 * x + 1, 2 * y + 1);
            unsigned char* o = out->PixelAddress(x, y);
            // The sum is formed in int, so four samples of 255 do not overflow. The shift
            // truncates: 1, 1, 1, 0 gives 0. Alpha is averaged like any other sample and does not
            // weight the colours.
            for (int32_t i = 0; i < n; ++i)
                o[i] = static_cast<unsigned char>((a[i] + b[i] + c[i] + d[i]) >> 2);
        }
    }
    return out;
}

/// The blur of level 0 as a fraction of the map's diagonal, 0..1, bent toward
/// small amounts.
float BlurFraction(double blurPercent)
{
    double b = blurPercent;
    // Written as a negated comparison so that NaN, which fails every ordered comparison, also
    // becomes 0.
    if (!(b >= 0.0))
        b = 0.0;
    if (b > 100.0)
        b = 100.0;
    // The curve runs from about 0 at 0 percent to about 1 at 100 percent, with 50 percent giving
    // 0.2602 / 0.7143 - 0.2143 = 0.15. The clamp below takes off what single-precision rounding
    // leaves beyond either end.
    const float e = 0.260204017f / (1.2142856f - 0.01f * static_cast<float>(b)) - 0.21428567f;
    return e < 0.0f ? 0.0f : (e > 1.0f ? 1.0f : e);
}

} // namespace

// Adding opposite edges undoes the mirroring: bounds (-200, -100, 500, 500) give a 300 x 400
// reference with diagonal 500. At 50 percent blur, sigma is then 0.15 x 0.05 x 500 = 3.75 pixels.
// A map that was not extended starts at 0, so its sums are its own width and height.
float ReflectionMapBlurSigma(double blur, const Rect& b)
{
    // The reference is the map before extension: (0, 0, w, h).
    const Rect reference(0, 0, b.left + b.right, b.top + b.bottom);
    const float e = BlurFraction(blur);
    return AdaptiveToPixels(reference, 1.0f, AdaptiveScaleFactor(FourCC("CHrb")), static_cast<double>(100.0f * e));
}

ReflectionMapImagePtr ImageFromDecodedPicture(const DecodedPicture& picture, KWResult& result)
{
    // Failure is set first, so that the early returns below need to set nothing.
    result = KWResult(KWResult::Failed);
    using Layout = DecodedPicture::Layout;
    if (picture.layout != Layout::Palette8 && picture.layout != Layout::Rgb32 && picture.layout != Layout::Argb32)
        return ReflectionMapImagePtr();
    // Has to come before the loops, which index the pixel data by width and height without further
    // checks.
    if (!picture.IsConsistent())
        return ReflectionMapImagePtr();

    const int64_t count = static_cast<int64_t>(picture.width) * picture.height;
    const uint8_t* px = picture.pixels.data();
    bool grey = true;
    if (picture.layout == Layout::Palette8) {
        // The whole palette is tested, not the colours in use, so one coloured entry that no pixel
        // refers to still makes the image RGB. An empty palette counts as grey, and its pixels all
        // read as black.
        for (uint32_t c : picture.palette) {
            const uint32_t r = (c >> 16) & 0xff, g = (c >> 8) & 0xff, b = c & 0xff;
            if (r != g || g != b) {
                grey = false;
                break;
            }
        }
    } else {
        // Four bytes per pixel, of which only the three colour bytes are compared. The scan ends
        // at the first coloured pixel because the flag is part of the loop condition.
        for (int64_t i = 0; i < count && grey; ++i)
            grey = px[4 * i] == px[4 * i + 1] && px[4 * i + 1] == px[4 * i + 2];
    }

    const bool alpha = picture.layout == Layout::Argb32;
    const int32_t channels = grey ? 1 : 3;
    ReflectionMapImagePtr image =
        NewImage(PixelFormat(grey ? ColorModelGray : ColorModelRGB, channels, alpha), Rect(0, 0, picture.width,
                                                                                           picture.height));
    const size_t paletteSize = picture.palette.size();
    for (int32_t y = 0; y < picture.height; ++y) {
        for (int32_t x = 0; x < picture.width; ++x) {
            const int64_t i = static_cast<int64_t>(y) * picture.width + x;
            unsigned char* d = image->PixelAddress(x, y);
            if (picture.layout == Layout::Palette8) {
                const uint8_t index = px[i];
                const uint32_t c = index < paletteSize ? picture.palette[index] : 0xff000000u;
                const uint32_t r = (c >> 16) & 0xff, g = (c >> 8) & 0xff, b = c & 0xff;
                if (grey) {
                    d[0] = GreyOf(r, g, b);
                } else {
                    d[0] = static_cast<uint8_t>(r);
                    d[1] = static_cast<uint8_t>(g);
                    d[2] = static_cast<uint8_t>(b);
                }
                continue;
            }
            const uint8_t* s = px + 4 * i;
            if (grey) {
                d[0] = s[0];
            } else {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
            }
            // Alpha follows the colours, so it lands at index 1 in a grey image and index 3 in an
            // RGB one.
            if (alpha)
                d[channels] = s[3];
        }
    }
    result = KWResult(KWResult::Done);
    return image;
}

ReflectionMapImagePtr DecodeReflectionMapImage(const QString& path, KWResult& result)
{
    // The try block also covers building the image, so running out of memory there is reported
    // through the result as well. Exceptions of other types pass through to the caller.
    try {
        const DecodedPicture picture = ReflectionMapImageFile::DecodeFile(path);
        return ImageFromDecodedPicture(picture, result);
    } catch (const ReflectionMapJpegError&) {
        result = KWResult(KWResult::Failed);
    } catch (const std::bad_alloc&) {
        result = KWResult(KWResult::OutOfMemory);
    }
    return ReflectionMapImagePtr();
}

ReflectionMapImagePtr LoadReflectionMap(const ReflectionMapSpec& spec, const PixelFormat& target, bool extended,
                                        ProgressUpdateSink* progress)
{
    ReflectionMapImagePtr image;
    // The result steers the rest of the function: it starts as failed, a successful decode sets it
    // to done, and later steps run only while it stays done. Whatever sets it back to failed leads
    // to the fallback image.
    KWResult result(KWResult::Failed);
    const QString path = ResolveReflectionMapFile(spec);
    if (!path.isEmpty())
        image = DecodeReflectionMapImage(path, result);
    // An empty path selects the message that the name was not found; any other decoding failure,
    // including a shortage of memory, gives the message that the map cannot be read.
    if (result.Code() != KWResult::Done)
        SayMapIsMissing(spec, path.isEmpty());

    if (result.Code() == KWResult::Done && image && image->format.colorModel != target.colorModel) {
        // The hook is loaded once into a local, so the pointer tested for null is the one called,
        // even if another thread changes the hook in between.
        if (const ReflectionMapColorSpaceFunction convert = ReflectionMapColorSpaceHook.load()) {
            // The conversion may replace the image through its reference, so the pointer is
            // checked again even when it reports success.
            if (convert(image, target).Code() != KWResult::Done || !image)
                result = KWResult(KWResult::Failed);
        }
    }
    if (result.Code() == KWResult::Done && image && extended) {
        const int64_t w = image->Width(), h = image->Height();
        const int64_t D = static_cast<int64_t>(std::ceil(std::sqrt(static_cast<double>(w * w + h * h))));
        // Checked before the extended image is allocated, with the same D as ExtendByMirroring and
        // in 64 bits. A 4000 x 4000 map grows to 7314 x 7314 and passes; 4500 x 4500 would grow to
        // 8228 x 8228 and is replaced by the fallback.
        if ((2 * D - w) * (2 * D - h) > kMaxExtendedPixels)
            result = KWResult(KWResult::Failed);
    }

    if (result.Code() == KWResult::Done && image)
        image = MatchChannels(image, target);
    else
        image = FallbackImage(target);

    if (!extended)
        return image;
    return ExtendByMirroring(image, progress);
}

ReflectionMapImagePtr ProjectReflectionMap(const Image<unsigned char>& source, ProgressUpdateSink* progress,
                                           AbortTester& abortTester)
{
    const Rect b = source.Bounds();
    ReflectionMapImagePtr out = NewImage(source.format, b);
    if (b.IsEmpty())
        return out;

    const int32_t W = b.Width(), H = b.Height();
    // The centre is taken between the first and last pixel positions, so a width of 4 starting at
    // 0 has its centre at 1.5. Only odd sizes have a pixel exactly on the axis.
    const float cx = static_cast<float>(b.left) + static_cast<float>(W - 1) * 0.5f;
    const float cy = static_cast<float>(b.top) + static_cast<float>(H - 1) * 0.5f;
    const float R = static_cast<float>(std::min(W, H)) * 0.5f;
    const float twoPi = 6.2831855f;
    const float halfPi = 1.5707964f;

    const PixelFormat& f = source.format;
    const int32_t samples = f.samplesPerPixel;
    const bool alpha = f.hasAlpha;
    const int32_t alphaIndex = f.AlphaIndex();
    const float right = static_cast<float>(b.right) - 0.01f;
    const float bottom = static_cast<float>(b.bottom) - 0.01f;
    const int64_t total = b.Area();

    for (int32_t y = b.top; y < b.bottom; ++y) {
        abortTester.ThrowIfAborted();
        for (int32_t x = b.left; x < b.right; ++x) {
            const float dx = static_cast<float>(x) - cx;
            const float dy = static_cast<float>(y) - cy;
            const float d = std::sqrt(dx * dx + dy * dy);
            // Height of a hemisphere of radius R above this pixel. Beyond the rim the root would
            // be of a negative number; the 0 used instead makes theta 0 and rho R, which puts such
            // pixels on the rim circle.
            const float h = std::sqrt(std::max(0.0f, R * R - d * d));
            float theta = halfPi;
            float phi = 0.0f;
            if (d != 0.0f) {
                theta = std::atan(h / d);
                // Rounding can push the quotient slightly past 1, where acos returns NaN.
                const float c = std::max(-1.0f, std::min(1.0f, dx / d));
                const float phi0 = std::acos(c);
                // acos covers only 0 to pi, so pixels below the centre take the mirrored angle.
                // Since y grows downward, sy subtracts the sine, and both halves sample in the
                // pixel's own direction.
                phi = static_cast<float>(y) > cy ? twoPi - phi0 : phi0;
            }
            theta = std::max(0.0f, std::min(halfPi, theta));
            phi = std::max(0.0f, std::min(twoPi, phi));
            // The viewing axis (d = 0) maps onto the centre exactly: the
            // single-precision right angle would move it off by a hair, and the
            // bilinear weights would then truncate the centre pixel.
            const double rho =
                d == 0.0f ? 0.0 : (1.0 - static_cast<double>(theta) / 1.570796327) * static_cast<double>(R);
            // With R = 100 and d = 50, h is 86.6, theta is 60 degrees and rho is (1 - 60 / 90) *
            // 100 = 33.3, so the sample lies nearer the centre than the pixel being written.
            float sx = static_cast<float>(cx + rho * std::cos(static_cast<double>(phi)));
            float sy = static_cast<float>(cy - rho * std::sin(static_cast<double>(phi)));

            unsigned char* o = out->PixelAddress(x, y);
            if (!alpha) {
                // The upper limit sits just below the edge so that the floor gives the last
                // column: with right = 700, sx stops at 699.99 and x0 is 699. The neighbour x1 is
                // then held to the same column, which repeats the edge.
                sx = std::max(static_cast<float>(b.left), std::min(right, sx));
                sy = std::max(static_cast<float>(b.top), std::min(bottom, sy));
                const int32_t x0 = static_cast<int32_t>(std::floor(sx));
                const int32_t y0 = static_cast<int32_t>(std::floor(sy));
                const float fx = sx - static_cast<float>(x0), fy = sy - static_cast<float>(y0);
                const int32_t x1 = std::min(x0 + 1, b.right - 1), y1 = std::min(y0 + 1, b.bottom - 1);
                const unsigned char* p00 = source.PixelAddress(x0, y0);
                const unsigned char* p01 = source.PixelAddress(x0, y1);
                const unsigned char* p10 = source.PixelAddress(x1, y0);
                const unsigned char* p11 = source.PixelAddress(x1, y1);
                const float w00 = (1.0f - fx) * (1.0f - fy), w01 = (1.0f - fx) * fy;
                const float w10 = fx * (1.0f - fy), w11 = fx * fy;
                for (int32_t i = 0; i < samples; ++i)
                    o[i] = static_cast<unsigned char>(w00 * p00[i] + w01 * p01[i] + w10 * p10[i] + w11 * p11[i]);
                continue;
            }

            // With alpha: neighbours outside the image are transparent and
            // colour is the alpha-weighted mean of the neighbours.
            if (!std::isfinite(sx) || !std::isfinite(sy)) {
                std::memset(o, 0, static_cast<size_t>(samples));
                continue;
            }
            const float fx0 = std::floor(sx), fy0 = std::floor(sy);
            const int32_t x0 = static_cast<int32_t>(fx0), y0 = static_cast<int32_t>(fy0);
            const float fx = sx - fx0, fy = sy - fy0;
            const int32_t nx[4] = {x0, x0, x0 + 1, x0 + 1};
            const int32_t ny[4] = {y0, y0 + 1, y0, y0 + 1};
            const float bw[4] = {(1.0f - fx) * (1.0f - fy), (1.0f - fx) * fy, fx * (1.0f - fy), fx * fy};
            // One slot per sample, so samplesPerPixel must not exceed kMaxSamples. The alpha slot
            // stays unused, since weightSum carries the alpha.
            float sum[Pixel<unsigned char>::kMaxSamples] = {};
            float weightSum = 0.0f;
            for (int k = 0; k < 4; ++k) {
                if (!b.ContainsPoint(nx[k], ny[k]))
                    continue;
                const unsigned char* p = source.PixelAddress(nx[k], ny[k]);
                // Two neighbours of weight 0.5, one opaque with colour 200 and one fully
                // transparent, give weightSum 127.5 and sum 25500. The colour comes out as 200,
                // not darkened by the transparent one, and alpha as 127.
                const float w = bw[k] * static_cast<float>(p[alphaIndex]);
                weightSum += w;
                for (int32_t i = 0; i < samples; ++i) {
                    if (i != alphaIndex)
                        sum[i] += w * static_cast<float>(p[i]);
                }
            }
            for (int32_t i = 0; i < samples; ++i) {
                if (i == alphaIndex)
                    o[i] = static_cast<unsigned char>(std::min(255.0f, weightSum));
                else
                    o[i] = weightSum != 0.0f ? static_cast<unsigned char>(std::min(255.0f, sum[i] / weightSum)) : 0;
            }
        }
        Report(progress, static_cast<double>(static_cast<int64_t>(y - b.top + 1) * W) / static_cast<double>(total));
    }
    return out;
}

void PrepareReflectionMap(PreparedReflectionMap& map, const ReflectionMapSpec& spec, const PixelFormat& outputFormat,
                          bool extended, AbortTester& abortTester, ProgressUpdateSink* progress)
{
    // With no level present the test fails whatever the recorded values say, so a map left empty
    // by a failure or by source 0 goes through the steps below again.
    if (map.builtSpec.SameMap(spec) && map.builtExtended == extended && map.builtFormat == outputFormat &&
        map.levelCount >= 1)
        return;

    // Left empty until the new levels are complete, so a failure rebuilds
    // on the next call.
    map.levelCount = 0;
    // Drops this map's hold on the old levels before the new ones are built, so both pyramids need
    // not be in memory together.
    map.levels.clear();

    if (spec.source == 1) {
        // Each stage reports 0 to 1 into its own slice of the caller's progress. The halving loop
        // has no range of its own and reports to the caller directly.
        ProgressRange loading(progress, 0.0, 0.1);
        ProgressRange projecting(progress, 0.1, 0.6);
        ProgressRange blurring(progress, 0.6, 0.8);

        ReflectionMapImagePtr loaded = LoadReflectionMap(spec, outputFormat, extended, &loading);
        std::vector<ReflectionMapImagePtr> levels;
        levels.push_back(ProjectReflectionMap(*loaded, &projecting, abortTester));
        Image<unsigned char>& level0 = *levels.front();

        const float sigma = ReflectionMapBlurSigma(spec.blur, level0.Bounds());
        KWResult status;
        // The blur returns its outcome in status; ThrowOnRenderStatus turns a failure into an
        // exception while the levels are still local, so the map stays empty.
        GaussianBlurIIR(status, level0, static_cast<double>(sigma), &abortTester, true, &blurring, 0.0, 1.0);
        ThrowOnRenderStatus(status);

        const int32_t shorter = std::min(level0.Width(), level0.Height());
        // A 700 x 600 level 0 gives floor(9.23) - 1 = 8 halvings and 9 images. The inner maximum
        // keeps the logarithm away from 0 for an empty image, and the next line guarantees at
        // least one halving for tiny ones.
        int32_t n = static_cast<int32_t>(std::floor(std::log(static_cast<float>(std::max(1, shorter))) / 0.6931472f)) - 1;
        n = std::max(1, n);
        levels.reserve(static_cast<size_t>(n) + 1);
        for (int32_t i = 0; i < n; ++i) {
            Report(progress, 0.8 + 0.2 * static_cast<double>(i) / static_cast<double>(n));
            levels.push_back(HalveLevel(*levels.back()));
        }
        // Nothing is handed over until the last level exists. levelCount is the index of the
        // smallest level, one less than the number of images.
        map.levels.swap(levels);
        map.levelCount = n;
    }
    // Recorded last, and for source 0 too, so these values describe a request that ran to its end.
    map.builtSpec = spec;
    map.builtFormat = outputFormat;
    map.builtExtended = extended;
}

} // namespace didora
