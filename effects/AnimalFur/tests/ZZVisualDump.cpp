/*
 * Renders the fur filter once for each listed pattern, through an elliptical mask, and writes each
 * result as a PNG; only the render's result code is asserted, not the pixels.
 */
#include "effects/AnimalFur/tests/AnimalFurTestSupport.h"
#include "effects/testing/RenderTestSupport.h"
#include <QImage>
#include <gtest/gtest.h>
namespace didora {
TEST(ZZVisual, Dump)
{
    EnsureRenderTestApplication();
    // Paired by index with names below; the loop's bound of 7 must match both.
    const int32_t pats[] = {kFurPatternOriginal, kFurPatternCheetah, kFurPatternDalmatian, kFurPatternGiraffe, kFurPatternLeopard, kFurPatternTiger, kFurPatternZebra};
    const char* names[] = {"orig","cheetah","dalmatian","giraffe","leopard","tiger","zebra"};
    PixelFormat f(ColorModelRGB, 3, true);
    for (int i = 0; i < 7; ++i) {
        ParameterMap map = furtest::DefaultFurParameters();
        map[kFurPatternType] = pats[i];
        // Only the variable's presence counts, so FUR_SEAMLESS=0 also turns tiling on.
        if (getenv("FUR_SEAMLESS")) map[kFurSeamlessTile] = true;
        auto src = MakeTestImage(400, 300, 1, f, 3);
        RenderTestOptions o; o.threads = 4;
        o.selection = Rect(40, 30, 360, 270);
        o.mask = MakeEllipseMask(o.selection, 1);
        auto r = RenderForTest(furtest::MakeFurFilter(), src, f, map, o);
        ASSERT_EQ(r.result.Code(), 0);
        QImage img(400, 300, QImage::Format_RGB32);
        for (int y = 0; y < 300; ++y) for (int x = 0; x < 400; ++x) {
            // Rows step by rowBytes, pixels by 4 bytes: pixel (2, 1) starts at rowBytes + 8.
            const unsigned char* p = static_cast<unsigned char*>(r.output->data) + y * r.output->rowBytes + x * 4;
            img.setPixel(x, y, qRgb(p[0], p[1], p[2]));
        }
        // The directory must already exist, as save does not create it.
        img.save(QString("/tmp/h14/%1.png").arg(names[i]));
    }
}
}
