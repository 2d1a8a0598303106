#pragma once
// The two bases of a single effect.
//
// EffectFilter<Pipeline> holds what every single effect shares: the answers
// that hold for each of them (one effect, no identifier text, no folders of
// older presets) and the two render pipelines it owns as members, the 8-bit
// one first. `Pipeline` is the effect's pipeline template (Pipeline<T>
// derives from RenderPipeline<T> and is made with the filter that owns it).
// The pipelines are built after the Filter part and destroyed before it, the
// 16-bit one first; their stage lists stay empty until the first BuildStages.
//
// DeclaredEffect<kIdentity, Declarations, Pipeline> is the block that
// declares an effect: its identity (code, internal and display names,
// new-layer mode, shape use; see EffectIdentity) answers the catalogue, the
// hosts and the preset code, and its declaration table (Declarations(), see
// ParameterDeclaration.h) is registered by DeclareParameters. A one-stage
// effect gives it the pipeline of SingleStageRenderPipeline.h with the cell
// stage of CellRenderStage.h:
//
//   inline constexpr EffectIdentity kIdentity{FourCC("lmbW"), "BrickWall",
//       QT_TRANSLATE_NOOP("QObject", "Brick Wall"), kOwnNewLayer, ShapeUse::Optional};
//   template <typename T> using BrickWallRenderStage = CellRenderStage<T, BrickWallRenderStageTask>;
//   template <typename T> using BrickWallRenderPipeline = SingleStageRenderPipeline<T, BrickWallRenderStage, 100>;
//   class BrickWallFilter : public DeclaredEffect<kIdentity, Declarations, BrickWallRenderPipeline> { ... };
//
// A multi-stage effect passes its own pipeline template instead.

#include "effects/framework/Filter.h"
#include "effects/framework/RenderPipeline.h"
#include "effects/framework/parameters/ParameterDeclaration.h"

#include <cstdint>

namespace didora {

/// How an effect uses the image's shape (selection or layer transparency).
enum class ShapeUse : int32_t {
    Optional,  ///< renders as well without one
    Preferred, ///< works much better with one (Filter::PrefersShape)
    Required,  ///< cannot work without one (Filter::RequiresShape)
};

/// What identifies an effect, independent of any setting.
struct EffectIdentity {
    int32_t code;             ///< the effect code ("lm..."), owner of its parameters
    const char* internalName; ///< fixed and untranslated: the folder of its presets
    const char* displayName;  ///< the effect list's name, translated in the context "QObject"
    int32_t newLayerMode;     ///< a NewLayerModeValue, the same for every setting
    ShapeUse shape;
};

template <template <typename> class Pipeline>
class EffectFilter : public Filter {
public:
    EffectFilter() : pipeline8(this), pipeline16(this) {}

    const char* IdentifierString() const override { return ""; }
    QStringList LegacySettingsList(const QString& internalName) const override
    {
        (void)internalName;
        return QStringList();
    }
    int32_t EffectCount() const override { return 1; }

    RenderPipeline<unsigned char>& RenderPipelineUint8() override { return pipeline8; }
    RenderPipeline<unsigned short>& RenderPipelineUint16() override { return pipeline16; }

protected:
    Pipeline<unsigned char> pipeline8;
    Pipeline<unsigned short> pipeline16;
};

template <const EffectIdentity& kIdentity, const ParameterTable& (*Declarations)(), template <typename> class Pipeline>
class DeclaredEffect : public EffectFilter<Pipeline> {
public:
    /// What the catalogue reads (EffectCatalogEntryFor).
    static constexpr int32_t kEffectCode = kIdentity.code;
    static constexpr const char* kDisplayName = kIdentity.displayName;
    /// The effect's declaration table, in registration order.
    static const ParameterTable& ParameterDeclarations() { return Declarations(); }

    bool RequiresShape() const override { return kIdentity.shape == ShapeUse::Required; }
    bool PrefersShape() const override { return kIdentity.shape == ShapeUse::Preferred; }
    /// The identity's new-layer mode for every setting.
    int32_t NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const override
    {
        (void)effectCode;
        (void)parameters;
        return kIdentity.newLayerMode;
    }
    /// Registers the rows of Declarations(), owner kEffectCode, all saved.
    void DeclareParameters() override { RegisterParameterTable(Declarations(), kIdentity.code); }
    QString InternalName() const override { return QString::fromLatin1(kIdentity.internalName); }
};

} // namespace didora
