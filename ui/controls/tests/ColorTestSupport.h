#pragma once
// What the tests of the colour controls share: the effect framework's bridge
// over a fake image host (standalone RGB, or an editor's CMYK document), the
// settings store the history and the dialog use, and colours as texts.

#include "effects/catalog/DidoraEffects.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/testing/FakeHostAdapter.h"
#include "image/core/KWColor.h"

#include <QColor>
#include <QSettings>
#include <QString>

#include <gtest/gtest.h>

namespace didora {

/// A suite whose tests run with a bridge to a fake host. The standalone RGB
/// host is current unless a test calls UseCmykHost.
class ColorHostTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        InstallDidoraEffects();
        rgbHost = new FakeHostAdapter;
        cmykHost = new FakeHostAdapter;
        cmykHost->standalone = false;
        cmykHost->convertsCmyk = true;
        cmykHost->foregroundModel = ColorModelCMYK;
        const int16_t foreground[4] = {0, 255, 255, 255}; // full cyan ink, no other
        std::copy(foreground, foreground + 4, cmykHost->foreground);
        bridge = CreateGeneralFilter(rgbHost, 0);
    }
    static void TearDownTestSuite()
    {
        DestroyGeneralFilter(bridge);
        bridge = nullptr;
        delete rgbHost;
        delete cmykHost;
        rgbHost = cmykHost = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(GeneralFilter::Instance(), nullptr);
        GeneralFilter::Instance()->hostAdapter = rgbHost;
        QSettings().clear();
    }
    void TearDown() override { GeneralFilter::Instance()->hostAdapter = rgbHost; }

    static void UseCmykHost() { GeneralFilter::Instance()->hostAdapter = cmykHost; }

    static inline IGeneralFilter* bridge = nullptr;
    static inline FakeHostAdapter* rgbHost = nullptr;
    static inline FakeHostAdapter* cmykHost = nullptr;
};

/// "RGB: 1 2 3 " and so on.
inline QString Text(const KWColor& color)
{
    return color.ToString();
}

inline QString RgbText(int red, int green, int blue)
{
    return QStringLiteral("RGB: %1 %2 %3 ").arg(red).arg(green).arg(blue);
}

/// "#rrggbb" of a pixel, for readable failures.
inline QString Hex(QRgb rgb)
{
    return QColor(rgb).name();
}

} // namespace didora
