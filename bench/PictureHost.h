#pragma once
// The standalone host with a picture in memory, for the benchmarks that show
// a large picture: files are three-channel, this picture has alpha as a
// plug-in host's layer would. And the photo-like 6000 x 4000 picture they
// show.

#include "app/StandaloneHostAdapter.h"
#include "bench/UiTiming.h"
#include "image/core/KWImageBuffer.h"

#include <boost/shared_ptr.hpp>

namespace didora::bench {

constexpr int kPhotoWidth = 6000;
constexpr int kPhotoHeight = 4000;

class PictureHost : public StandaloneHostAdapter {
public:
    static constexpr int kPictureId = 1000;

    /// Makes `pixels` the current image as an interactive load does: its
    /// display image and pyramid are made.
    void ShowPicture(const boost::shared_ptr<KWImageBuffer>& pixels)
    {
        DestroyImagePyramid();
        images[kPictureId] = ImageEntry();
        currentId = kPictureId;
        currentImageIO.reset();
        currentImage = pixels;
        MakeDisplayImage();
        BuildImagePyramid();
    }
};

/// The photo-like sample as an RGBA 8-bit picture.
inline boost::shared_ptr<KWImageBuffer> MakePhotoPicture(int width = kPhotoWidth, int height = kPhotoHeight)
{
    boost::shared_ptr<KWImageBuffer> picture(new KWImageBuffer(Rect(0, 0, width, height), 1, 4));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint16_t samples[4];
            PhotoPixel(x, y, samples, 4, width, height);
            uint8_t* p = picture->SampleAddress(x, y);
            for (int c = 0; c < 4; ++c)
                p[c] = static_cast<uint8_t>(samples[c]);
        }
    }
    return picture;
}

} // namespace didora::bench
