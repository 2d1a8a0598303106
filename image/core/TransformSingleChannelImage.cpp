#include "image/core/TransformSingleChannelImage.h"

namespace didora {

template <typename T>
boost::shared_ptr<SingleChannelImage<T>> TransformSingleChannelImage(const Transform2D& transform, const Rect& rect,
                                                                     const SingleChannelImage<T>& source)
{
    Rect bounds = transform.ForwardMapBounds(rect);
    bounds.Inflate(3);
    boost::shared_ptr<SingleChannelImage<T>> result = MakeSharedImage(new SingleChannelImage<T>(bounds));
    result->outsideValue = 0;

    const double* inv = transform.inverse;
    typename SingleChannelImage<T>::LeftToRightTopToBottomIterator it(*result);
    for (it.BeginRect(bounds, nullptr, 0.0, 1.0); it.IsValid(); it.Next()) {
        const double x = it.x, y = it.y;
        // Same bilinear rule (equal neighbours exact, else truncated) as the
        // single-channel sampler.
        *it.current = source.SampleBilinear(DoublePoint(inv[0] * x + inv[1] * y, inv[2] * x + inv[3] * y));
    }
    return result;
}

template boost::shared_ptr<SingleChannelImage<unsigned char>>
TransformSingleChannelImage(const Transform2D&, const Rect&, const SingleChannelImage<unsigned char>&);
template boost::shared_ptr<SingleChannelImage<unsigned short>>
TransformSingleChannelImage(const Transform2D&, const Rect&, const SingleChannelImage<unsigned short>&);

} // namespace didora
