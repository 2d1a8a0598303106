#pragma once
// What every single effect shares: the answers that hold for each of them
// (one effect, no identifier text, no folders of older presets) and the two
// render pipelines it owns as members, the 8-bit one first.
//
// `Pipeline` is the effect's pipeline template (Pipeline<T> derives from
// RenderPipeline<T> and is made with the filter that owns it). The pipelines
// are built after the Filter part and destroyed before it, the 16-bit one
// first; their stage lists stay empty until the first BuildStages.

#include "effects/framework/EffectValueHelpers.h"
#include "effects/framework/Filter.h"
#include "effects/framework/RenderPipeline.h"

#include <cstdint>
#include <vector>

namespace didora {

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

/// An EffectFilter whose parameters are one declaration table and whose
/// new-layer mode is the same for every setting: `kCode` is the effect's code
/// (kEffectCode, the owner of its parameters), `kLayerMode` a
/// NewLayerModeValue and `Table` returns the effect's declaration table.
template <template <typename> class Pipeline, int32_t kCode, int32_t kLayerMode,
          const std::vector<EffectParameterDeclaration>& (*Table)()>
class DeclaredEffectFilter : public EffectFilter<Pipeline> {
public:
    static constexpr int32_t kEffectCode = kCode;

    /// kLayerMode for every setting.
    int32_t NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const override
    {
        (void)effectCode;
        (void)parameters;
        return kLayerMode;
    }
    /// Registers the rows of Table(), owner kEffectCode, all saved.
    void DeclareParameters() override { RegisterParameterTable(Table(), kCode); }
};

} // namespace didora
