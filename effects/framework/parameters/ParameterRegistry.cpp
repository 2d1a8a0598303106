/*
 * Keeps one process-wide record of parameter codes, reached through the free functions below. A
 * registration writes to three maps: the description by code, the codes by owner, and the marks by
 * code. A code has a single description but can have several owners, which lets owner 0 and an
 * effect share it. IsSavedParameter combines marks and owners to decide what is saved. Lookups
 * register nothing, so the declaring functions must run before types, names and defaults can be
 * found.
 */
#include "effects/framework/parameters/ParameterRegistry.h"

#include "effects/framework/parameters/FrameworkCodes.h"
#include "effects/framework/parameters/ProductIdentity.h"
#include "image/core/FourCC.h"

#include <QMetaType>

namespace didora {

// Pinning the ids to Qt's numbers at build time makes a mismatch stop the build instead of
// changing what a registered type id means.
static_assert(int(kTypeBool) == int(QMetaType::Bool) && int(kTypeInt) == int(QMetaType::Int) &&
                  int(kTypeDouble) == int(QMetaType::Double) && int(kTypeMap) == int(QMetaType::QVariantMap) &&
                  int(kTypeString) == int(QMetaType::QString),
              "parameter type ids are the variant type numbers");
static_assert(kDoNotSaveMark == FourCC("DNSe"), "do-not-save mark");

ParameterRegistry& ParameterRegistry::Instance()
{
    // Built on first use, so a caller that runs during static initialisation still finds a
    // constructed registry.
    static ParameterRegistry registry;
    return registry;
}

void ParameterRegistry::Register(int32_t code, int32_t typeId, const QVariant& defaultValue,
                                 const QString& displayName, int32_t owner, bool saved)
{
    // Indexing creates the entry or reuses it, so registering a code again replaces its type,
    // default and name for all owners: the last call wins.
    ParameterDescription& d = m_descriptions[code];
    d.typeId = typeId;
    d.defaultValue = defaultValue;
    d.displayName = displayName;
    // Owners add up, unlike the description: a code registered under 0 and then under an effect
    // belongs to both.
    m_owners[owner].insert(code);
    // The mark is only ever added here. A later registration with saved true does not remove it,
    // so one unsaved registration holds for all owners.
    if (!saved)
        m_marks[code].insert(kDoNotSaveMark);
}

const ParameterDescription* ParameterRegistry::Find(int32_t code) const
{
    const auto it = m_descriptions.find(code);
    // The result points at the stored entry, so registering the same code again changes what the
    // caller sees through it.
    return it == m_descriptions.end() ? nullptr : &it->second;
}

QList<int32_t> ParameterRegistry::Marks(int32_t code) const
{
    QList<int32_t> out;
    const auto it = m_marks.find(code);
    if (it != m_marks.end())
        for (int32_t m : it->second)
            out.append(m);
    return out;
}

bool ParameterRegistry::HasMark(int32_t code, int32_t mark) const
{
    const auto it = m_marks.find(code);
    return it != m_marks.end() && it->second.count(mark) != 0;
}

QList<int32_t> ParameterRegistry::KeysOf(int32_t owner) const
{
    QList<int32_t> out;
    const auto it = m_owners.find(owner);
    if (it != m_owners.end())
        for (int32_t c : it->second)
            out.append(c);
    return out;
}

bool ParameterRegistry::IsOwnedBy(int32_t code, int32_t owner) const
{
    const auto it = m_owners.find(owner);
    return it != m_owners.end() && it->second.count(code) != 0;
}

size_t ParameterRegistry::OwnerEntryCount() const
{
    size_t n = 0;
    // This counts pairs of owner and code: a code owned by 0 and by one effect counts twice.
    for (const auto& e : m_owners)
        n += e.second.size();
    return n;
}

size_t ParameterRegistry::MarkEntryCount() const
{
    size_t n = 0;
    for (const auto& e : m_marks)
        n += e.second.size();
    return n;
}

void RegisterParameter(int32_t code, int32_t typeId, const QVariant& defaultValue, const QString& displayName,
                       int32_t owner, bool saved)
{
    ParameterRegistry::Instance().Register(code, typeId, defaultValue, displayName, owner, saved);
}

int32_t ParameterType(int32_t code)
{
    const ParameterDescription* d = ParameterRegistry::Instance().Find(code);
    return d ? d->typeId : kTypeNotRegistered;
}

QString ParameterDisplayName(int32_t code)
{
    const ParameterDescription* d = ParameterRegistry::Instance().Find(code);
    return d ? d->displayName : QString();
}

QVariant ParameterDefault(int32_t code)
{
    const ParameterDescription* d = ParameterRegistry::Instance().Find(code);
    return d ? d->defaultValue : QVariant();
}

QList<int32_t> ParameterMarks(int32_t code)
{
    return ParameterRegistry::Instance().Marks(code);
}

QList<int32_t> ParameterKeysOf(int32_t owner)
{
    return ParameterRegistry::Instance().KeysOf(owner);
}

const std::map<int32_t, ParameterDescription>& ParameterDescriptions()
{
    return ParameterRegistry::Instance().Descriptions();
}

std::optional<int32_t> SettingEffectCode(const ParameterMap& map)
{
    // Absence and 0 are kept apart. A value that does not convert gives 0, which IsSavedParameter
    // takes as owner 0, whereas nullopt makes it skip the owner test.
    const auto it = map.constFind(kFilterModeCode);
    if (it == map.constEnd())
        return std::nullopt;
    return VariantToInt(it.value());
}

bool IsSavedParameter(int32_t code, std::optional<int32_t> effectCode)
{
    const ParameterRegistry& r = ParameterRegistry::Instance();
    // The mark outranks ownership, so a marked code is not saved even for an effect that owns it.
    // Without an effect code, an unmarked code passes even if it was never registered.
    if (r.HasMark(code, kDoNotSaveMark))
        return false;
    if (effectCode)
        return r.IsOwnedBy(code, *effectCode);
    return true;
}

void DeclareCommonParameters()
{
    // Owner 0 stands for no particular effect. The rows that pass false get the do-not-save mark,
    // which keeps them out of saved settings whichever effect is asked about.
    RegisterParameter(FourCC("NLnl"), kTypeInt, 1, QStringLiteral("Create New Layer"), 0, false);
    RegisterParameter(FourCC("KWsf"), kTypeBool, false, QStringLiteral("Suppress final rendering"), 0, false);
    RegisterParameter(kSettingNameCode, kTypeString, ProductIdentity::DefaultSettingName(),
                      QStringLiteral("Setting Name"), 0, false);
    RegisterParameter(kSettingCategoryCode, kTypeString, ProductIdentity::DefaultSettingCategory(),
                      QStringLiteral("Setting Category"), 0, false);
    RegisterParameter(kSettingDescriptionCode, kTypeString, QString(), QStringLiteral("Setting Description"), 0, false);
    // Owner 0 alone does not satisfy IsSavedParameter when it is given an effect's code, so this
    // row and the next are registered again for each effect by DeclareEffectCommonParameters.
    RegisterParameter(kUserSettingCode, kTypeBool, false, QStringLiteral("Is a User Setting"), 0, true);
    RegisterParameter(kSettingModifiedCode, kTypeBool, false, QStringLiteral("Setting has been modified"), 0, true);
    RegisterParameter(kSettingNamesCode, kTypeMap, QVariantMap(), QStringLiteral("Multi-language Setting Name"), 0,
                      false);
    RegisterParameter(kSettingCategoriesCode, kTypeMap, QVariantMap(), QStringLiteral("Multi-language Category Name"),
                      0, false);
    RegisterParameter(kSettingDescriptionsCode, kTypeMap, QVariantMap(), QStringLiteral("Multi-language Description"),
                      0, false);
    // For the same reason, an effect that wants its seed saved must register this code under its
    // own code too.
    RegisterParameter(FourCC("RndS"), kTypeInt, 1, QStringLiteral("Random Seed"), 0, true);
}

void DeclareEffectCommonParameters(int32_t effectCode)
{
    // The description is shared by all owners, so the default is one fixed code. Passing
    // effectCode as the default would leave the effect declared last as the default for all of
    // them.
    RegisterParameter(kFilterModeCode, kTypeInt, FourCC("lmbW"), QStringLiteral("Filter Mode"), effectCode, true);
    RegisterParameter(kScalingModeCode, kTypeInt, kScalingModeAdaptive, QStringLiteral("Scaling Mode"), effectCode,
                      true);
    RegisterParameter(kSettingModifiedCode, kTypeBool, false, QStringLiteral("Setting has been modified"), effectCode,
                      true);
    RegisterParameter(kUserSettingCode, kTypeBool, false, QStringLiteral("Is a User Setting"), effectCode, true);
}

} // namespace didora
