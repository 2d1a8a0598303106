/*
 * Hands each operation on the composite to one of the effects built from the catalogue, chosen by
 * an explicit code, by the filter mode in a parameter map or by internal name. A pipeline
 * remembers one effect between calls: BuildStages chooses it, SplitIntoChunks and
 * KeepsMoreOnRepeat ask it, and Begin passes its call on and then forgets it, so these calls count
 * on a BuildStages before them. The 8-bit and 16-bit pipelines remember separately. Setting names
 * and flags live in the effects' own maps, which DeclareParameters brings to their starting values
 * once the registry is filled.
 */
#include "effects/framework/DidoraFilter.h"

#include "effects/framework/EffectCatalog.h"
#include "effects/framework/IHostAdapter.h"
#include "effects/framework/RenderInputFacts.h"
#include "effects/framework/RenderPreferences.h"
#include "effects/framework/parameters/FrameworkCodes.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "effects/framework/parameters/ProductIdentity.h"
#include "effects/framework/parameters/SettingsKeys.h"

#include <QCoreApplication>
#include <QSettings>

#include <stdexcept>
#include <type_traits>

namespace didora {

namespace {

template <typename T>
RenderPipeline<T>& PipelineOfDepth(Filter& effect)
{
    // The branch for the other depth must be discarded at compile time: the two accessors return
    // unrelated reference types, so a plain if would not compile.
    if constexpr (std::is_same_v<T, unsigned char>)
        return effect.RenderPipelineUint8();
    else
        return effect.RenderPipelineUint16();
}

} // namespace

const char* const DidoraFilter::kShapeHelpUrl = "https://www.dodedida.com/didora7/help/shapes";
const char* const DidoraFilter::kScalingModeHelpUrl = "https://www.dodedida.com/didora7/help/scaling-mode";

// --- DidoraRenderPipeline ---

template <typename T>
DidoraRenderPipeline<T>::DidoraRenderPipeline(DidoraFilter* composite)
    : RenderPipeline<T>(composite), m_composite(composite)
{
}

// Looks the effect up again from the stored code on each call, so no pipeline pointer is kept.
// Null means that no effect is current or that the composite has none for the code.
template <typename T>
RenderPipeline<T>* DidoraRenderPipeline<T>::CurrentEffectPipeline() const
{
    if (currentEffect == kNoEffectCode)
        return nullptr;
    Filter* effect = m_composite->Effect(currentEffect);
    return effect ? &PipelineOfDepth<T>(*effect) : nullptr;
}

template <typename T>
void DidoraRenderPipeline<T>::BuildStages(const ParameterMap& parameters)
{
    const int32_t code = ParameterValueAsInt(parameters, kFilterModeCode);
    Filter* effect = m_composite->Effect(code);
    if (!effect) {
        this->stages.clear();
        currentEffect = kNoEffectCode;
        return;
    }
    RenderPipeline<T>& pipeline = PipelineOfDepth<T>(*effect);
    // The effect must build first, as the next line copies the list it leaves. The code is stored
    // last, so an exception from the effect's build leaves this pipeline's earlier stages and code
    // together.
    pipeline.BuildStages(parameters);
    this->stages = pipeline.Stages();
    currentEffect = code;
}

template <typename T>
void DidoraRenderPipeline<T>::Begin(int value)
{
    if (RenderPipeline<T>* pipeline = CurrentEffectPipeline())
        pipeline->Begin(value);
    // Until BuildStages finds an effect again, SplitIntoChunks returns an empty list and
    // KeepsMoreOnRepeat returns false.
    currentEffect = kNoEffectCode;
}

template <typename T>
std::vector<Rect> DidoraRenderPipeline<T>::SplitIntoChunks(const Rect& area, const ParameterMap& parameters)
{
    // The effect is the one BuildStages chose; a different filter mode in the parameters passed
    // here does not change it.
    if (RenderPipeline<T>* pipeline = CurrentEffectPipeline())
        return pipeline->SplitIntoChunks(area, parameters);
    return std::vector<Rect>();
}

template <typename T>
bool DidoraRenderPipeline<T>::KeepsMoreOnRepeat() const
{
    const RenderPipeline<T>* pipeline = CurrentEffectPipeline();
    return pipeline && pipeline->KeepsMoreOnRepeat();
}

template class DidoraRenderPipeline<unsigned char>;
template class DidoraRenderPipeline<unsigned short>;

// --- DidoraFilter ---

DidoraFilter::DidoraFilter() : m_pipeline8(this), m_pipeline16(this)
{
    // The pipelines already hold this, but effects is declared after them and did not exist while
    // they were constructed, so their constructors must not look up an effect.
    const std::vector<EffectCatalogEntry>& catalogue = InstalledEffectCatalog();
    if (catalogue.empty())
        throw std::logic_error("no effects are installed");
    for (const EffectCatalogEntry& entry : catalogue) {
        boost::shared_ptr<Filter> effect = entry.make();
        // Keeps null out of effects: DeclareParameters, InternalNames and
        // EffectCodeForInternalName dereference the entries without a test.
        if (!effect)
            throw std::logic_error("an effect could not be made: " + FourCCToString(entry.code));
        effects[entry.code] = effect;
        // Only the pointer is kept, so the name's characters must outlive the composite.
        m_displayNames[entry.code] = entry.displayName;
    }
}

DidoraFilter::~DidoraFilter() = default;

Filter* DidoraFilter::Effect(int32_t effectCode) const
{
    const auto it = effects.find(effectCode);
    return it == effects.end() ? nullptr : it->second.get();
}

ParameterMap& DidoraFilter::Parameters(int32_t effectCode)
{
    Filter* effect = Effect(effectCode);
    return effect ? effect->Parameters(effectCode) : parameters;
}

// Const counterpart of Parameters, which cannot be called on a const effect. The setters write
// through Parameters while the getters read the member here, so the two agree only as long as an
// effect's Parameters returns that same member.
const ParameterMap& DidoraFilter::SettingOf(int32_t effectCode) const
{
    const Filter* effect = Effect(effectCode);
    return effect ? effect->parameters : parameters;
}

void DidoraFilter::SetSettingCategory(const QString& category, int32_t effectCode)
{
    SetParameterValue(Parameters(effectCode), kSettingCategoryCode, category);
}

void DidoraFilter::SetSettingName(const QString& name, int32_t effectCode)
{
    SetParameterValue(Parameters(effectCode), kSettingNameCode, name);
}

void DidoraFilter::SetSettingModified(bool modified, int32_t effectCode)
{
    SetParameterValue(Parameters(effectCode), kSettingModifiedCode, modified);
}

void DidoraFilter::SetIsUserSetting(bool isUser, int32_t effectCode)
{
    SetParameterValue(Parameters(effectCode), kUserSettingCode, isUser);
}

QString DidoraFilter::SettingCategory(int32_t effectCode) const
{
    return ParameterValueAsString(SettingOf(effectCode), kSettingCategoryCode);
}

QString DidoraFilter::SettingName(int32_t effectCode) const
{
    return ParameterValueAsString(SettingOf(effectCode), kSettingNameCode);
}

bool DidoraFilter::IsSettingModified(int32_t effectCode) const
{
    return ParameterValueAsBool(SettingOf(effectCode), kSettingModifiedCode);
}

bool DidoraFilter::IsUserSetting(int32_t effectCode) const
{
    return ParameterValueAsBool(SettingOf(effectCode), kUserSettingCode);
}

int32_t DidoraFilter::NewLayerMode(int32_t effectCode, const ParameterMap& map) const
{
    // 0 (off) and 1 (duplicate the layer) both duplicate: only 2 lets the
    // effect choose a layer of its own.
    if (OutputOnNewLayerPreference() == 2 && effectCode != 0 && effectCode != kNoEffectCode) {
        if (const Filter* effect = Effect(effectCode))
            return effect->NewLayerMode(effectCode, map);
    }
    return kDuplicateLayer;
}

void DidoraFilter::FillDefaults(ParameterMap& map) const
{
    map.clear();
    Filter::FillDefaults(map);
}

Rect DidoraFilter::ExpandRenderRect(const Rect& outputRect, const Rect& referenceRect, double scale,
                                    const ParameterMap& map) const
{
    const int32_t code = ParameterValueAsInt(map, kFilterModeCode);
    if (code != kNoEffectCode) {
        if (const Filter* effect = Effect(code))
            return effect->ExpandRenderRect(outputRect, referenceRect, scale, map);
    }
    return Filter::ExpandRenderRect(outputRect, referenceRect, scale, map);
}

bool DidoraFilter::LeavesEveryPixel(const RenderInputFacts& facts) const
{
    if (!facts.parameters)
        return false;
    const int32_t code = ParameterValueAsInt(*facts.parameters, kFilterModeCode);
    const Filter* effect = code != kNoEffectCode ? Effect(code) : nullptr;
    // True needs a map, a code with an effect and that effect's own yes; a gap in any of them
    // gives false, which promises nothing about the pixels.
    return effect && effect->LeavesEveryPixel(facts);
}

const char* DidoraFilter::IdentifierString() const
{
    return "Dodedida Didora 7";
}

QString DidoraFilter::WindowTitle(const ParameterMap& map) const
{
    // The map only chooses the effect; category, name and modified mark come from that effect's
    // own stored setting. With display name Brick Wall, category Red and setting name Old, an
    // unmodified setting gives "Brick Wall - Red, Old".
    const int32_t code = ParameterValueAsInt(map, kFilterModeCode);
    const QString category = SettingCategory(code);
    // One substitution pass: a category or name holding "%1".."%4" stays as typed.
    QString title = QStringLiteral("%1 - %2%3 %4")
                        .arg(EffectDisplayName(code), category,
                             category.isEmpty() ? QString() : QStringLiteral(","), SettingName(code));
    if (IsSettingModified(code))
        title += QCoreApplication::translate("QObject", " (modified)");
    return title;
}

void DidoraFilter::DeclareParameters()
{
    for (const auto& entry : effects) {
        DeclareEffectCommonParameters(entry.first);
        entry.second->DeclareParameters();
    }
    // Read by the reflection-map library from each map's companion preset.
    RegisterParameter(FourCC("RfMp"), kTypeString, QString(), QString(), FourCC("lmRf"), true);
    DeclareCommonParameters();

    // The defaults are looked up in the registry, so this has to follow the declarations above.
    const QString category = VariantToString(ParameterDefault(kSettingCategoryCode));
    const QString name = VariantToString(ParameterDefault(kSettingNameCode));
    for (const auto& entry : effects) {
        SetSettingName(name, entry.first);
        SetSettingCategory(category, entry.first);
        SetSettingModified(false, entry.first);
        SetIsUserSetting(false, entry.first);
    }
}

QString DidoraFilter::InternalName() const
{
    return QStringLiteral("Didora");
}

QString DidoraFilter::InternalNameOf(int32_t effectCode) const
{
    const Filter* effect = Effect(effectCode);
    return effect ? effect->InternalName() : QString();
}

bool DidoraFilter::ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& map,
                                   QString& log) const
{
    const Filter* effect = Effect(EffectCodeForInternalName(internalName));
    if (!effect) {
        log += QStringLiteral("Unknown effect \"%1\"\n").arg(internalName);
        return false;
    }
    return effect->ReadSettingsXml(xml, internalName, map, log);
}

void DidoraFilter::UpgradeParameters(ParameterMap& map, const QString& internalName) const
{
    const int32_t code = EffectCodeForInternalName(internalName);
    // Set before the effect's upgrade runs, so that its translation can already read the filter
    // mode. An unknown name stores 'lmun', skips the effect's part and still gets the category
    // label below.
    SetParameterValue(map, kFilterModeCode, code);
    if (const Filter* effect = Effect(code))
        effect->UpgradeParameters(map, internalName);

    const QString tag = ProductIdentity::UiLanguageTag();
    // A copy, keyed by language tag, so it must be written back at the end. Entries for other
    // languages are carried over, and a missing value gives an empty map. Reading it after the
    // effect's upgrade keeps whatever categories that step put in.
    QVariantMap categories = map.value(kSettingCategoriesCode).toMap();
    const QString old = VariantToString(categories.value(tag));
    // With English text, "Red" becomes "Red - Upgraded" and an empty category becomes just
    // "Upgraded". Each call appends the word again, so run the upgrade once per map.
    QString upgraded = old;
    if (!old.isEmpty())
        upgraded += QStringLiteral(" - ");
    upgraded += QCoreApplication::translate("QObject", "Upgraded");
    categories.insert(tag, upgraded);
    SetParameterValue(map, kSettingCategoriesCode, categories);
}

QStringList DidoraFilter::LegacySettingsList(const QString& internalName) const
{
    // The replacement runs over the joined path, so backslashes that came with the base are turned
    // as well: a base of C:\Data starts the result with C:/Data/.
    const auto folderBelow = [&](const QString& base) {
        QString folder = base + QStringLiteral("\\Dodedida\\Didora 6\\") + internalName + QStringLiteral("\\");
        return folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    };
    const QString appData = UserAppDataFolder();
    const QString userFolder = ProductIdentity::UserFolder();
    QStringList folders{folderBelow(appData)};
    if (appData != userFolder)
        folders.append(folderBelow(userFolder));
    return folders;
}

QStringList DidoraFilter::InternalNames() const
{
    QStringList names;
    for (const auto& entry : effects)
        names.append(entry.second->InternalName());
    return names;
}

int32_t DidoraFilter::EffectCount() const
{
    return static_cast<int32_t>(effects.size());
}

QString DidoraFilter::EffectDisplayName(int32_t effectCode) const
{
    // The name is translated on each call, not at construction, so it follows the translators
    // installed at that moment. The fallback text is not translated.
    const auto it = m_displayNames.find(effectCode);
    if (it == m_displayNames.end())
        return QStringLiteral("Unknown");
    return QCoreApplication::translate("QObject", it->second);
}

// A linear walk, because the map is keyed by code. InstallEffectCatalog checks codes for repeats
// but does not compare internal names; if two effects shared one, the lower code would win.
int32_t DidoraFilter::EffectCodeForInternalName(const QString& internalName) const
{
    for (const auto& entry : effects) {
        if (entry.second->InternalName() == internalName)
            return entry.first;
    }
    return kNoEffectCode;
}

QList<ApplicabilityNotice> DidoraFilter::CheckApplicability(int32_t effectCode, IHostAdapter* host,
                                                            const ParameterMap& map) const
{
    QList<ApplicabilityNotice> notices;
    const Filter* effect = Effect(effectCode);
    const QString name = EffectDisplayName(effectCode);

    if (effect && host) {
        const bool cmykImage =
            host->PixelFormatOf(boost::shared_ptr<KWImageBuffer>()).colorModel == ColorModelCMYK;
        if (!effect->SupportsCMYK() && cmykImage) {
            const QString text = QCoreApplication::translate(
                "QObject", "%1 does not support the CMYK colorspace. Change the colorspace to RGB or grayscale "
                           "before running %1.");
            notices.append({kNotifyCritical, text.arg(name), kNotifyNoInfo, QString()});
        }
        // A selection always counts as a shape. Without one, layer transparency must be in use,
        // and if HostFlag31 is set the selection bounds must also differ from the filter bounds.
        // So with no selection, transparency in use and the flag set, equal bounds mean no shape;
        // with the flag clear the bounds are not compared.
        const bool hasShape = host->HasSelection() ||
                              (host->UsesLayerTransparency() &&
                               (!host->HostFlag31() || host->SelectionBounds() != host->FilterBounds()));
        if (!hasShape && effect->RequiresShape()) {
            const QString text = QCoreApplication::translate(
                "QObject", "%1 requires a shape in a layer or a selection. The shape or selection should not take "
                           "up the entire layer.");
            notices.append({kNotifyCritical, text.arg(name), kNotifyInfoShape, QString::fromLatin1(kShapeHelpUrl)});
        }
        // Tested apart from the required case, so an effect answering true to both would get two
        // notices. DeclaredEffect derives both answers from one ShapeUse value, so at most one is
        // true there.
        if (!hasShape && effect->PrefersShape()) {
            const QString text = QCoreApplication::translate(
                "QObject", "%1 works much better if you start with a shape in a layer or an interesting selection.");
            notices.append({kNotifyWarning, text.arg(name), kNotifyInfoShape, QString::fromLatin1(kShapeHelpUrl)});
        }
    }

    // Looked up with constFind so that a map without a scaling mode gives no notice, instead of
    // being judged by a substitute value. This part needs neither host nor effect.
    const auto mode = map.constFind(kScalingModeCode);
    if (mode != map.constEnd()) {
        if (VariantToInt(mode.value()) == kScalingModeFixed) {
            const QString text = QCoreApplication::translate(
                "QObject", "In Fixed Scaling Mode, the size of this effect will not change, even when it is applied "
                           "to a different image.");
            notices.append({kNotifyTip, text, kNotifyInfoScalingMode, QString::fromLatin1(kScalingModeHelpUrl)});
        }
    }
    return notices;
}

boost::shared_ptr<Filter> MakeDidoraFilter(int32_t kind)
{
    boost::shared_ptr<Filter> result;
    if (kind != 0)
        return result;
    // The shared pointer destroys the composite itself if its bookkeeping
    // cannot be allocated.
    result.reset(new DidoraFilter());
    result->kind = kind;
    // The composite is complete and already owned by result here, so an exception while declaring
    // destroys it on the way out.
    result->DeclareParameters();
    return result;
}

} // namespace didora
