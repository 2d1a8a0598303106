#pragma once
// The base of every effect and of the composite that holds all of them.
//
// A Filter owns the parameter map of one setting and answers, through virtual
// operations, everything hosts, windows, preset code and render drivers ask
// of an effect: what it needs of the image, its setting's name and category,
// the declaration and defaults of its parameters, the source margin it reads,
// the new-layer mode, its names and window title, the import of settings of
// the previous major version, and its render pipelines for 8-bit (0..255) and
// 16-bit (0..32768) channels.
//
// Operations that take an effect code serve the composite (DidoraFilter),
// which answers for the effect the code names; a single effect ignores the
// code and answers for itself. Everywhere in the program a Filter is reached
// through a composite made by MakeDidoraFilter and held by a
// boost::shared_ptr<Filter>.
//
// Threads: filters are made and configured on the UI thread. Render drivers
// read a filter's answers while a render runs; nothing here changes during a
// render except through the UI thread.

#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/Rect.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <utility>

namespace didora {

template <typename T>
class RenderPipeline;
struct RenderInputFacts;

/// New-layer modes (Filter::NewLayerMode).
enum NewLayerModeValue : int32_t {
    kNoNewLayer = 0,         ///< the result replaces the layer
    kOwnNewLayer = 1,        ///< a new layer of the effect's own
    kOwnNewLayerBelow = 2,   ///< a new layer of its own below the current layer
    kDuplicateLayer = 4,     ///< a duplicate of the current layer
};

class Filter {
public:
    /// `parameters` starts as NewParameterMap (the three empty language maps).
    Filter();
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;
    virtual ~Filter();

    // Capability answers. FlagA..FlagI carry constants that hosts pass on
    // unchanged; every class answers the base value.
    virtual bool FlagA() const { return false; }
    /// True when the effect cannot work without a shape (selection or layer transparency).
    virtual bool RequiresShape() const { return false; }
    virtual bool FlagB() const { return false; }
    /// True when the effect works much better with a shape.
    virtual bool PrefersShape() const { return false; }
    virtual bool FlagC() const { return false; }
    virtual bool SupportsCMYK() const { return true; }
    virtual bool FlagD() const { return true; }
    virtual bool FlagE() const { return true; }
    virtual bool FlagF() const { return false; }
    virtual bool FlagG() const { return false; }

    /// The setting of the effect `effectCode` names; a single effect returns
    /// its own map whatever the code.
    virtual ParameterMap& Parameters(int32_t effectCode);

    // The setting's identity ('SEca', 'SEna', 'SEmo', 'SEus' of Parameters).
    // The base stores nothing and reports empty values.
    virtual void SetSettingCategory(const QString& category, int32_t effectCode);
    virtual void SetSettingName(const QString& name, int32_t effectCode);
    virtual void SetSettingModified(bool modified, int32_t effectCode);
    virtual void SetIsUserSetting(bool isUser, int32_t effectCode);
    virtual QString SettingCategory(int32_t effectCode) const;
    virtual QString SettingName(int32_t effectCode) const;
    virtual bool IsSettingModified(int32_t effectCode) const;
    virtual bool IsUserSetting(int32_t effectCode) const;

    virtual bool FlagH() const { return true; }
    /// 3: the preview zooms to fit when it is built or reset.
    virtual int32_t InitialZoomMode() const { return 3; }
    /// A NewLayerModeValue for the setting; the base answers 0.
    virtual int32_t NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const;
    virtual bool FlagI() const { return false; }
    /// (0, 0) for every class.
    virtual std::pair<int32_t, int32_t> SizeLimits() const { return {0, 0}; }

    /// Sets every registered parameter of `parameters` to its registered
    /// default, walking the registry in ascending code order. Keys the registry
    /// does not know stay as they are.
    virtual void FillDefaults(ParameterMap& parameters) const;

    /// Reduces a setting to what belongs to its effect, in place: a map with
    /// 'FiMO' becomes NewParameterMap plus 'FiMO', the parameters the registry
    /// assigns to that effect without the 'DNSe' mark, and the setting keys
    /// 'SEca', 'SEmo', 'SEna', 'SEus' and 'SEde'. A map without 'FiMO' stays.
    void MergeParameters(ParameterMap& parameters) const;

    /// The source pixels the effect reads to render `outputRect` (render
    /// pixels; right and bottom exclusive). `referenceRect` and `scale` are
    /// what size values are measured against. The base reads no margin.
    virtual Rect ExpandRenderRect(const Rect& outputRect, const Rect& referenceRect, double scale,
                                  const ParameterMap& parameters) const;

    /// True when a render of `facts` certainly gives back every output pixel
    /// as the input holds it, by the effect's own rules (light that a
    /// selection covering the whole picture cuts away, a shape drawn behind
    /// opaque pixels): the render driver then runs no stage. Called on the
    /// thread that starts the render. The base answers false; an effect
    /// answers true only where its rules leave no doubt.
    virtual bool LeavesEveryPixel(const RenderInputFacts& facts) const;

    virtual bool PreviewFilterAreaOnly(int32_t width, int32_t height) const;
    /// The output size for an input size (x width, y height): always the input size.
    virtual IntPoint CopySize(int32_t purpose, const ParameterMap& parameters, const IntPoint& inputSize) const;
    /// A fixed Latin-1 text; single effects answer the empty text.
    virtual const char* IdentifierString() const = 0;
    /// "<product display name> - <'SEna' as text>".
    virtual QString WindowTitle(const ParameterMap& parameters) const;

    /// Registers the class's parameters in the process-wide registry.
    virtual void DeclareParameters() = 0;
    /// A fixed, untranslated name: the preset folder of a single effect.
    virtual QString InternalName() const = 0;
    /// InternalName of the effect the code names; a single effect its own.
    virtual QString InternalNameOf(int32_t effectCode) const;

    virtual RenderPipeline<unsigned char>& RenderPipelineUint8() = 0;
    virtual RenderPipeline<unsigned short>& RenderPipelineUint16() = 0;

    /// Reads a setting of the previous major version's XML form into
    /// `parameters` (which the caller may have seeded), appending messages to
    /// `log`; false when the text could not be read. `internalName` picks the
    /// effect in the composite; the base does not use it.
    virtual bool ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                                 QString& log) const;
    /// Translates the keys of a setting of the previous major version in
    /// place; the base changes nothing.
    virtual void UpgradeParameters(ParameterMap& parameters, const QString& internalName) const;
    /// Folders of the previous major version's user presets of an effect.
    virtual QStringList LegacySettingsList(const QString& internalName) const = 0;
    /// A one-element list holding InternalName.
    virtual QStringList InternalNames() const;
    /// True when the key A selects the effect dialog's in-preview tool.
    virtual bool PrefersInPreviewTool() const { return false; }
    /// How many effects the filter holds (2 or more: windows show the effect's name).
    virtual int32_t EffectCount() const = 0;
    /// The effect list's name of the code; the base answers the empty text.
    virtual QString EffectDisplayName(int32_t effectCode) const;

    /// Keeps of `parameters` what a stored setting holds: with a 'FiMO', the
    /// saved parameters of that effect plus 'SEca', 'SEmo', 'SEna', 'SEus' and
    /// 'SEde' when present and the three language maps empty; without a 'FiMO'
    /// the map is left unchanged.
    virtual void ReduceToSavedParameters(ParameterMap& parameters) const;

    /// The filter's own setting.
    ParameterMap parameters;
    /// Filter kind, written once by MakeDidoraFilter; 0 is the composite.
    int32_t kind = 0;
};

} // namespace didora
