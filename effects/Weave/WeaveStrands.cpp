/*
 * Paints the thread textures a weave render shares and turns them, cell by cell, into the colours
 * of its two strands. MakePreparedWeave runs first: it settles once whether to smear, how far, and
 * whether the image is added later, and returns these choices with the textures as a const
 * PreparedWeave. PaintStrands then reads that object for one area at a time: the vertical strand
 * is copied and smeared, then the horizontal one, and last the image is added where the textures
 * hold bare noise.
 */
#include "effects/Weave/WeaveStrands.h"

#include "effects/framework/EffectTaskHelpers.h"
#include "effects/framework/NoisyColorLayer.h"
#include "effects/framework/core/RenderStatus.h"
#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/SizeUnits.h"
#include "engines/DoubleField.h"
#include "engines/SmearAlongFlow.h"
#include "image/core/Numeric.h"
#include "image/core/Pixel.h"
#include "image/core/SampleTraits.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace didora::weave {

namespace {

// Counted over both textures together: with two solid ribbon colours the rectangle may hold at
// most 2^27 pixels, for example 8192 x 16384.
constexpr int64_t kMaxPixels = int64_t{1} << 28;

// The noise's zero point: BasePixel paints it into the texture and PaintStrands takes the same
// value off again, so both must use this one function.
template <typename T>
constexpr int32_t Grey()
{
    return sizeof(T) == 1 ? 127 : 16384;
}

/// A base pixel of `format`: the colour converted, or grey; opaque.
template <typename T>
Pixel<T> BasePixel(const KWColor* color, const PixelFormat& format)
{
    if (color)
        return ColorToPixel<T>(*color, format);
    Pixel<T> grey(format);
    grey.SetColorSamples(static_cast<T>(Grey<T>()));
    grey.SetOpaque();
    return grey;
}

/// One strand's colours over `area`: the texture (made straight again when
/// it is premultiplied), then the smear along `direction` where selected.
template <typename T>
void PaintStrand(const PreparedWeave<T>& p, const Image<T>& texture, const RenderContext<T>& context,
                 const Vector2<float>& direction, const Rect& area, Image<T>& strand, AbortTester& abort,
                 ProgressUpdateSink& progress, double from, double to)
{
    // The strand takes the texture's alpha form first, so the copy carries
    // the alpha samples too: a copy between formats moves only the colours,
    // and the strand's fresh alpha would steer the unpremultiplying below.
    strand.format.alphaStraight = texture.format.alphaStraight;
    strand.CopyRectFrom(texture, area);
    if (!strand.format.alphaStraight)
        strand.Unpremultiply();
    if (!p.smear)
        return;
    // Walks stay within R (with wrapping they turn round inside it), so a
    // cell reads the same texture whichever chunk it lies in.
    const KWResult result = SmearAlongConstant<T>(direction, texture, context.scaledMask, p.area, strand, area,
                                                  p.length, p.wrap, p.area, &abort, &progress, from, to);
    ThrowOnRenderStatus(result);
}

} // namespace

Vector2<float> VerticalSmearDirection(double angle)
{
    // Angle 0 gives phi = -90 degrees, about (0, -1); angle 90 gives -180 degrees, about (-1, 0).
    // The sum is made in double and rounded once to float.
    const float phi = static_cast<float>(-(90.0 + angle) * (3.14159265358979323846 / 180.0));
    return Vector2<float>(std::cos(phi), std::sin(phi));
}

template <typename T>
std::shared_ptr<const PreparedWeave<T>> MakePreparedWeave(const Settings& s, const RenderContext<T>& context,
                                                          double scale, AbortTester& abort,
                                                          const WeaveParallelFor& parallelFor)
{
    const Rect R = context.scaledSelectionRect;
    if (R.IsEmpty() || !context.source)
        return nullptr;
    const bool twoTextures = !s.RibbonsFromImage();
    // The cast comes first, so the product is 64-bit: 50000 x 50000 is 2.5e9, too much for
    // int32_t. The check stands before the textures are allocated.
    if (static_cast<int64_t>(R.Width()) * R.Height() * (twoTextures ? 2 : 1) > kMaxPixels)
        throw std::bad_alloc();
    const float width =
        MultiModeValueToPixels(context.referenceRect, 1.0f, AdaptiveScaleFactor(kRibbonWidth), s.ribbonWidth);
    auto p = std::make_shared<PreparedWeave<T>>(s, width, context.selectionRect);
    p->area = R;

    const bool fromImage = s.RibbonsFromImage();
    const float smear = SmearPixels(s, context.referenceRect, scale);
    bool smearImage = false;
    bool smearNoise = false;
    // Under one pixel nothing is smeared, so image ribbons take the addToImage way even when
    // smearOriginal is set.
    if (smear >= 1.0f) {
        smearImage = fromImage && s.smearOriginal;
        // Without thread detail there is no noise to draw out, and solid ribbons skip the smear.
        smearNoise = s.threadDetail > 0;
    }
    p->smear = smearImage || smearNoise;
    // Rounds half up, at least 1: up to the cap, 16.4 gives 16, 16.5 gives 17 and 0.3 gives 1. The
    // cap is applied before the cast, so a huge length is cut down while still a double.
    p->length = static_cast<int32_t>(std::min<double>(std::max(1.0, std::floor(smear + 0.5)), kSmearMaxLength));
    p->along = VerticalSmearDirection(p->pattern.frame.angle);
    // A smeared image is already in the texture; adding it again would count it twice.
    p->addToImage = fromImage && !smearImage;
    p->wrap = s.seamless;

    const DoubleField noise(s.seed, s.seamless, IntPoint(R.Width(), R.Height()), s.threadDetail);
    PixelFormat format = context.source->format;
    format.alphaStraight = 1;
    const Image<T>* source = context.source.get();
    p->vertical = std::make_unique<Image<T>>(format, R);
    // `horizontal` stays null here, so Horizontal() falls back to the vertical texture and one
    // image serves both strands.
    if (fromImage) {
        const Pixel<T> base = BasePixel<T>(nullptr, format);
        PaintNoisyColorLayer(noise, base, source, smearImage, p->smear, abort, parallelFor, *p->vertical);
    } else {
        // The second ribbon colour goes to the vertical strands, the first to the horizontal ones.
        // Both textures draw on the same noise object.
        PaintNoisyColorLayer(noise, BasePixel<T>(&s.ribbonColor.color1, format), source, false, p->smear, abort,
                             parallelFor, *p->vertical);
        p->horizontal = std::make_unique<Image<T>>(format, R);
        PaintNoisyColorLayer(noise, BasePixel<T>(&s.ribbonColor.color0, format), source, false, p->smear, abort,
                             parallelFor, *p->horizontal);
    }
    return p;
}

template <typename T>
void PaintStrands(const PreparedWeave<T>& p, const RenderContext<T>& context, const Rect& area, Image<T>& vertical,
                  Image<T>& horizontal, AbortTester& abort, ProgressUpdateSink& progress)
{
    const Vector2<float> d = p.along;
    // `along` turned a quarter: (0, -1) becomes (-1, 0). With a shared texture the two strands
    // differ by this direction alone.
    const Vector2<float> across(d.y, -d.x);
    PaintStrand(p, *p.vertical, context, d, area, vertical, abort, progress, 0.0, 0.35);
    PaintStrand(p, p.Horizontal(), context, across, area, horizontal, abort, progress, 0.35, 0.7);
    if (!p.addToImage)
        return;
    // The textures hold grey-centred noise: add it to the image's colours.
    const Image<T>& source = *context.source;
    // Source pixels are read below, so the loop stays within the source; cell pixels beyond it
    // keep the grey noise.
    const Rect inside = Rect::Intersection(area, source.Bounds());
    const PixelFormat& f = vertical.format;
    const int32_t first = f.FirstColorIndex();
    const int32_t maximum = SampleTraits<T>::kMax;
    for (int32_t y = inside.top; y < inside.bottom; ++y) {
        abort.ThrowIfAborted();
        const T* s = source.PixelAddress(inside.left, y);
        T* v = vertical.PixelAddress(inside.left, y);
        T* h = horizontal.PixelAddress(inside.left, y);
        for (int32_t x = inside.left; x < inside.right;
             ++x, s += source.pixelStep, v += vertical.pixelStep, h += horizontal.pixelStep) {
            for (int32_t c = first; c < first + f.colorChannels; ++c) {
                // The sum is made in int, so it can't wrap before the clamp. With 8-bit samples,
                // image 200 and noise 140 give 213; image 250 and noise 140 give 263, held at 255.
                v[c] = static_cast<T>(std::min(std::max(s[c] + v[c] - Grey<T>(), 0), maximum));
                h[c] = static_cast<T>(std::min(std::max(s[c] + h[c] - Grey<T>(), 0), maximum));
            }
        }
    }
}

template std::shared_ptr<const PreparedWeave<unsigned char>>
MakePreparedWeave<unsigned char>(const Settings&, const RenderContext<unsigned char>&, double, AbortTester&,
                                 const WeaveParallelFor&);
template std::shared_ptr<const PreparedWeave<unsigned short>>
MakePreparedWeave<unsigned short>(const Settings&, const RenderContext<unsigned short>&, double, AbortTester&,
                                  const WeaveParallelFor&);
template void PaintStrands<unsigned char>(const PreparedWeave<unsigned char>&, const RenderContext<unsigned char>&,
                                          const Rect&, Image<unsigned char>&, Image<unsigned char>&, AbortTester&,
                                          ProgressUpdateSink&);
template void PaintStrands<unsigned short>(const PreparedWeave<unsigned short>&, const RenderContext<unsigned short>&,
                                           const Rect&, Image<unsigned short>&, Image<unsigned short>&, AbortTester&,
                                           ProgressUpdateSink&);

} // namespace didora::weave
