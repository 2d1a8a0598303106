// The factory presets of Brick Wall: correct preset files in the factory
// layout, holding exactly the effect's saved parameters, the neutral one at
// the registered defaults, and every one renders.

#include "effects/BrickWall/BrickWallFilter.h"
#include "effects/BrickWall/BrickWallRenderStageTask.h"
#include "effects/testing/EffectTestHelpers.h"

#include "effects/framework/ParameterRegistry.h"
#include "effects/framework/PresetFile.h"
#include "effects/framework/PresetNames.h"
#include "effects/testing/RenderTestSupport.h"
#include "image/core/FourCC.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <set>

namespace didora {
namespace {

boost::shared_ptr<BrickWallFilter> MakeBrickFilter()
{
    return effecttest::MakeDeclaredEffect<BrickWallFilter>();
}

ParameterMap DefaultBrickParameters()
{
    return effecttest::EffectDefaults<BrickWallFilter>();
}


TEST(BrickWallPresetTest, FactoryPresetsReadBackAndRender)
{
    EnsureRenderTestApplication();
    const boost::shared_ptr<BrickWallFilter> filter = MakeBrickFilter();
    DeclareEffectCommonParameters(kBrickWallEffectCode);
    const QDir folder(QStringLiteral(DIDORA_PRESET_SOURCE_DIR "/Didora/") + filter->InternalName());
    const QFileInfoList files = folder.entryInfoList(QStringList{QStringLiteral("*.f1s")}, QDir::Files, QDir::Name);
    ASSERT_GE(files.size(), 3) << folder.path().toStdString();

    std::set<int32_t> allowed{FourCC("FiMO"), FourCC("FSmo"), FourCC("SEna"), FourCC("SEca"),
                              FourCC("SEde"), FourCC("SEls"), FourCC("SElc"), FourCC("SEld")};
    for (const EffectParameterDeclaration& row : BrickWallParameterTable())
        allowed.insert(row.code);

    bool sawDefault = false;
    for (const QFileInfo& file : files) {
        SCOPED_TRACE(file.fileName().toStdString());
        ParameterMap map = NewParameterMap();
        ASSERT_TRUE(ReadPresetFile(file.filePath(), map));
        EXPECT_EQ(ParameterValueAsInt(map, FourCC("FiMO")), kBrickWallEffectCode);
        EXPECT_EQ(PresetFileName(ParameterValueAsString(map, FourCC("SEca")),
                                 ParameterValueAsString(map, FourCC("SEna"))),
                  file.fileName());
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            EXPECT_TRUE(allowed.count(it.key())) << "unexpected key " << it.key();
        for (const EffectParameterDeclaration& row : BrickWallParameterTable()) {
            ASSERT_TRUE(map.contains(row.code)) << row.displayName;
            EXPECT_EQ(map.value(row.code).userType(), row.defaultValue.userType()) << row.displayName;
        }
        if (ParameterValueAsString(map, FourCC("SEna")) == QStringLiteral("Factory Default")) {
            sawDefault = true;
            EXPECT_TRUE(ParameterValueAsString(map, FourCC("SEca")).isEmpty());
            for (const EffectParameterDeclaration& row : BrickWallParameterTable())
                EXPECT_EQ(map.value(row.code), row.defaultValue) << row.displayName;
        }
        const PixelFormat format(ColorModelRGB, 3, true);
        for (int32_t bytes = 1; bytes <= 2; ++bytes)
            EXPECT_EQ(RenderForTest(filter, MakeTestImage(48, 36, bytes, format, 1), format, map).result.Code(), 0);
    }
    EXPECT_TRUE(sawDefault);
}

} // namespace
} // namespace didora
