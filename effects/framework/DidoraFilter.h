#pragma once
// The composite effect: the one Filter the rest of the program works with.
//
// It owns one object of each installed effect (EffectCatalog), keyed by effect
// code, and answers every operation for the effect that the map's 'FiMO' (or
// an explicit effect code) names. Every walk over the effects goes in
// ascending order of the code taken as a signed 32-bit integer. Each effect
// keeps its setting in its own map; the composite's own `parameters` play no
// part. Its two pipelines stand in for the pipeline of whichever effect a
// render uses.
//
// Codes outside the catalogue: display name "Unknown", new-layer mode 4,
// input rectangle unchanged, internal-name lookup 'lmun', no pipeline; the
// setting accessors then work on the composite's own map. Nothing ever adds
// or removes an effect after construction.
//
// Threads: made, declared and configured on the UI thread (declaring fills
// the process-wide parameter registry).

#include "effects/framework/ApplicabilityNotice.h"
#include "effects/framework/Filter.h"
#include "effects/framework/RenderPipeline.h"
#include "image/core/FourCC.h"

#include <QList>

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <map>
#include <vector>

namespace didora {

class DidoraFilter;
class IHostAdapter;

/// The code that names no effect.
constexpr int32_t kNoEffectCode = FourCC("lmun");

/// The composite's pipeline for one channel depth (T = unsigned char or
/// unsigned short): forwards to the pipeline of the same depth of the effect
/// whose stages it holds.
template <typename T>
class DidoraRenderPipeline : public RenderPipeline<T> {
public:
    explicit DidoraRenderPipeline(DidoraFilter* composite);

    /// The effect of the map's 'FiMO' builds its own pipeline with the map;
    /// `stages` becomes a copy of its stage list (the stages are shared) and
    /// `currentEffect` the code. A code outside the catalogue leaves no stages
    /// and no current effect.
    void BuildStages(const ParameterMap& parameters) override;
    /// Forwards to the current effect's pipeline, then forgets the current
    /// effect ('lmun') in every case.
    void Begin(int value) override;
    /// The current effect's chunks; the empty list without a current effect.
    std::vector<Rect> SplitIntoChunks(const Rect& area, const ParameterMap& parameters) override;
    /// The current effect's answer (the effect of the render last built);
    /// false without one.
    bool KeepsMoreOnRepeat() const override;

    /// The effect whose stages the pipeline holds; 'lmun' when none.
    int32_t currentEffect = kNoEffectCode;

private:
    RenderPipeline<T>* CurrentEffectPipeline() const;

    DidoraFilter* m_composite;
};

class DidoraFilter : public Filter {
public:
    using EffectMap = std::map<int32_t, boost::shared_ptr<Filter>>;

    /// Builds one object of each installed effect, in the installed order.
    /// Throws std::logic_error when no effect set is installed; an exception
    /// from an effect's construction destroys the effects made so far.
    DidoraFilter();
    ~DidoraFilter() override;

    ParameterMap& Parameters(int32_t effectCode) override;
    void SetSettingCategory(const QString& category, int32_t effectCode) override;
    void SetSettingName(const QString& name, int32_t effectCode) override;
    void SetSettingModified(bool modified, int32_t effectCode) override;
    void SetIsUserSetting(bool isUser, int32_t effectCode) override;
    QString SettingCategory(int32_t effectCode) const override;
    QString SettingName(int32_t effectCode) const override;
    bool IsSettingModified(int32_t effectCode) const override;
    bool IsUserSetting(int32_t effectCode) const override;

    /// With the preference "FilterDialog"/"Output On New Layer" at 2 (apply on
    /// the effect's own layer), the answer of the effect the code names;
    /// otherwise, and for codes outside the catalogue, 4 (duplicate layer).
    int32_t NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const override;
    /// Empties the map, then fills it with the default of every registered parameter.
    void FillDefaults(ParameterMap& parameters) const override;
    /// The answer of the effect the map's 'FiMO' names.
    Rect ExpandRenderRect(const Rect& outputRect, const Rect& referenceRect, double scale,
                          const ParameterMap& parameters) const override;
    /// The answer of the effect the map's 'FiMO' names; false for none.
    bool LeavesEveryPixel(const RenderInputFacts& facts) const override;
    /// "Dodedida Didora 7".
    const char* IdentifierString() const override;
    /// "<effect display name> - <category><, when a category> <setting name>",
    /// followed by " (modified)" for a modified setting.
    QString WindowTitle(const ParameterMap& parameters) const override;
    /// Per effect: the four parameters every effect carries, then the
    /// effect's own; then 'RfMp' and the common parameters; then every
    /// effect's setting becomes the unmodified factory default.
    void DeclareParameters() override;
    /// "Didora": the product's preset folder and the presets' filter name.
    QString InternalName() const override;
    QString InternalNameOf(int32_t effectCode) const override;
    RenderPipeline<unsigned char>& RenderPipelineUint8() override { return m_pipeline8; }
    RenderPipeline<unsigned short>& RenderPipelineUint16() override { return m_pipeline16; }
    /// The effect with that internal name reads the text; false for a name
    /// outside the catalogue.
    bool ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                         QString& log) const override;
    /// Sets 'FiMO' to the effect of the name, lets that effect translate its
    /// legacy keys and marks the category in the UI language as upgraded.
    void UpgradeParameters(ParameterMap& parameters, const QString& internalName) const override;
    /// The per-user application-data folder's, and when the user folder
    /// differs the user folder's, "Dodedida/Didora 6/<name>/".
    QStringList LegacySettingsList(const QString& internalName) const override;
    /// The effects' internal names in effect order.
    QStringList InternalNames() const override;
    bool PrefersInPreviewTool() const override { return true; }
    int32_t EffectCount() const override;
    /// The translated display name; "Unknown" for codes outside the catalogue.
    QString EffectDisplayName(int32_t effectCode) const override;

    /// The first effect, in effect order, whose internal name equals the text
    /// exactly; 'lmun' when none does.
    int32_t EffectCodeForInternalName(const QString& internalName) const;

    /// Notices for the dialog about how the effect suits the host's current
    /// image, in this order: unsupported CMYK, a missing required or
    /// preferred shape, the fixed scaling mode. Without a host only the
    /// scaling-mode notice can arise.
    QList<ApplicabilityNotice> CheckApplicability(int32_t effectCode, IHostAdapter* host,
                                                  const ParameterMap& parameters) const;

    /// The effects by code (ascending signed order).
    const EffectMap& Effects() const { return effects; }
    /// The effect of the code, or null for a code outside the catalogue.
    Filter* Effect(int32_t effectCode) const;

    /// Help pages the applicability notices link to.
    static const char* const kShapeHelpUrl;
    static const char* const kScalingModeHelpUrl;

private:
    const ParameterMap& SettingOf(int32_t effectCode) const;

    DidoraRenderPipeline<unsigned char> m_pipeline8;
    DidoraRenderPipeline<unsigned short> m_pipeline16;
    EffectMap effects;
    std::map<int32_t, const char*> m_displayNames;
};

/// Makes a filter of the given kind: 0, the composite, is the only kind (any
/// other gives an empty pointer). The new composite declares all parameters
/// in the registry before it is returned. Allocation failures and a missing
/// effect set propagate as exceptions.
boost::shared_ptr<Filter> MakeDidoraFilter(int32_t kind);

extern template class DidoraRenderPipeline<unsigned char>;
extern template class DidoraRenderPipeline<unsigned short>;

} // namespace didora
