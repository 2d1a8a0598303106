// The factory presets of Backlight: preset files in the factory layout holding
// exactly the effect's saved parameters, the neutral one at the registered
// defaults, and every one renders at both depths.

#include "effects/Backlight/tests/BacklightTestSupport.h"

#include "effects/framework/ParameterRegistry.h"
#include "effects/framework/PresetFile.h"
#include "effects/framework/PresetNames.h"
#include "image/core/FourCC.h"
#include "image/core/KWResult.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <set>

namespace didora {
namespace {

TEST(BacklightPresetTest, FactoryPresetsReadBackAndRender)
{
    EnsureRenderTestApplication();
    const boost::shared_ptr<Filter> filter = backlighttest::MakeBacklightFilter();
    filter->DeclareParameters();
    DeclareEffectCommonParameters(kBacklightEffectCode);
    const QDir folder(QStringLiteral(DIDORA_PRESET_SOURCE_DIR "/Didora/") + filter->InternalName());
    const QFileInfoList files = folder.entryInfoList(QStringList{QStringLiteral("*.f1s")}, QDir::Files, QDir::Name);
    ASSERT_GE(files.size(), 3) << folder.path().toStdString();

    std::set<int32_t> allowed{FourCC("FiMO"), FourCC("FSmo"), FourCC("SEna"), FourCC("SEca"),
                              FourCC("SEde"), FourCC("SEls"), FourCC("SElc"), FourCC("SEld")};
    for (const EffectParameterDeclaration& row : BacklightParameterTable())
        allowed.insert(row.code);

    bool sawDefault = false;
    for (const QFileInfo& file : files) {
        SCOPED_TRACE(file.fileName().toStdString());
        ParameterMap map = NewParameterMap();
        ASSERT_TRUE(ReadPresetFile(file.filePath(), map));
        EXPECT_EQ(ParameterValueAsInt(map, FourCC("FiMO")), kBacklightEffectCode);
        EXPECT_EQ(PresetFileName(ParameterValueAsString(map, FourCC("SEca")),
                                 ParameterValueAsString(map, FourCC("SEna"))),
                  file.fileName());
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            EXPECT_TRUE(allowed.count(it.key())) << "unexpected key " << it.key();
        for (const EffectParameterDeclaration& row : BacklightParameterTable()) {
            ASSERT_TRUE(map.contains(row.code)) << row.displayName;
            EXPECT_EQ(map.value(row.code).userType(), row.defaultValue.userType()) << row.displayName;
        }
        if (ParameterValueAsString(map, FourCC("SEna")) == QStringLiteral("Factory Default")) {
            sawDefault = true;
            EXPECT_TRUE(ParameterValueAsString(map, FourCC("SEca")).isEmpty());
            for (const EffectParameterDeclaration& row : BacklightParameterTable())
                EXPECT_EQ(map.value(row.code), row.defaultValue) << row.displayName;
        }
        const PixelFormat format(ColorModelRGB, 3, true);
        for (int32_t bytes = 1; bytes <= 2; ++bytes) {
            RenderTestOptions options;
            options.selection = Rect(10, 8, 54, 40);
            options.mask = MakeEllipseMask(options.selection, bytes, 3.0);
            const boost::shared_ptr<KWImageBuffer> source = MakeTestImage(64, 48, bytes, format, 1);
            const RenderTestResult r = RenderForTest(filter, source, format, map, options);
            EXPECT_EQ(r.result.Code(), KWResult::Done);
            int64_t changed = 0; // inside the selection the effect shows
            for (int32_t y = options.selection.top; y < options.selection.bottom; ++y)
                for (int32_t x = options.selection.left; x < options.selection.right; ++x)
                    for (int32_t c = 0; c < 4; ++c)
                        changed += backlighttest::Sample(*r.output, x, y, c) != backlighttest::Sample(*source, x, y, c);
            EXPECT_GT(changed, 0);
        }
    }
    EXPECT_TRUE(sawDefault);
}

} // namespace
} // namespace didora
