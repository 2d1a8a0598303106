#pragma once
// Brick Wall: a procedural wall of bricks and mortar in one of six bonds,
// lit by a fixed light. The result replaces the image inside the selection.

#include "effects/BrickWall/BrickWallParameters.h"
#include "effects/BrickWall/BrickWallRenderPipeline.h"
#include "effects/framework/EffectFilter.h"
#include "image/core/FourCC.h"

#include <QtGlobal>

namespace didora {

class BrickWallFilter : public DeclaredEffectFilter<BrickWallRenderPipeline, kBrickWallEffectCode, kOwnNewLayer,
                                                    BrickWallParameterTable> {
public:
    /// The name in the effect list (translated in the context "QObject").
    static constexpr const char* kDisplayName = QT_TRANSLATE_NOOP("QObject", "Brick Wall");

    /// "BrickWall": the folder of the effect's presets.
    QString InternalName() const override;
    /// Seeds 'FlCl' (the previous version's colour) with an empty text and
    /// 'TIle' with false so that the base reader fills them when the old
    /// setting has them, then reads as the base does.
    bool ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                         QString& log) const override;
    /// Translates the previous version's keys in place, each read with
    /// map-index semantics (an absent key is added with an empty value first;
    /// nothing is removed): the pattern index in 'BPmo' becomes its code
    /// (BrickPatternFromLegacyIndex); 'BKco' takes 'FlCl' when that is a
    /// non-empty text (an old setting without a colour keeps 'BKco'); 'BKst'
    /// is halved (truncated toward zero); 'BKST' takes 'TIle' and 'BKrs'
    /// takes 'RndS'.
    void UpgradeParameters(ParameterMap& parameters, const QString& internalName) const override;
};

} // namespace didora
