#pragma once
// The one process-wide table that describes every parameter code once: the
// type of its value, its default, its English display name, the effects that
// declared it and whether a preset stores it.
//
// Threads: the registry has no lock. It is filled on the UI thread while a
// DidoraFilter declares its parameters; every other use only reads it, and no
// registration may run while another thread reads. Lookups never change it.
// Declaring the same parameters again (every new DidoraFilter does) replaces
// descriptions by equal ones and adds nothing to the owner and mark indexes.

#include "effects/framework/parameters/ParameterMap.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <map>
#include <optional>
#include <set>

namespace didora {

/// The variant type numbers that parameter values use.
enum ParameterTypeId : int32_t {
    kTypeNotRegistered = 0, ///< only ever answered by ParameterType
    kTypeBool = 1,
    kTypeInt = 2,           ///< also every four-character code value
    kTypeDouble = 6,
    kTypeMap = 8,           ///< text to variant; only the three language maps
    kTypeString = 10,       ///< also every composite value held as text
};

struct ParameterDescription {
    int32_t typeId = kTypeNotRegistered;
    QVariant defaultValue;
    QString displayName; ///< English, never translated
};

/// The mark of parameters that presets never store ("do not save").
constexpr int32_t kDoNotSaveMark = 0x444e5365; // 'DNSe'

class ParameterRegistry {
public:
    /// The process-wide registry (created empty on first use).
    static ParameterRegistry& Instance();

    /// Replaces the code's description as a whole, records the owner and, when
    /// `saved` is false, the 'DNSe' mark. Nothing is ever removed: a mark stays
    /// when the code is registered again as saved, and a code registered by two
    /// owners belongs to both and keeps the later description.
    void Register(int32_t code, int32_t typeId, const QVariant& defaultValue, const QString& displayName,
                  int32_t owner, bool saved);

    /// The description of `code`, or null when it is not registered.
    const ParameterDescription* Find(int32_t code) const;
    QList<int32_t> Marks(int32_t code) const;
    bool HasMark(int32_t code, int32_t mark) const;
    /// The codes registered with `owner`, ascending, each once.
    QList<int32_t> KeysOf(int32_t owner) const;
    bool IsOwnedBy(int32_t code, int32_t owner) const;
    /// Every description, ascending by code.
    const std::map<int32_t, ParameterDescription>& Descriptions() const { return m_descriptions; }

    /// Entry counts of the three indexes (for checks that re-declaring adds nothing).
    size_t DescriptionCount() const { return m_descriptions.size(); }
    size_t OwnerEntryCount() const;
    size_t MarkEntryCount() const;

private:
    ParameterRegistry() = default;

    // Declared so that they are destroyed owner index first, descriptions last.
    std::map<int32_t, ParameterDescription> m_descriptions;
    std::map<int32_t, std::set<int32_t>> m_marks;  ///< code -> marks
    std::map<int32_t, std::set<int32_t>> m_owners; ///< owner -> codes
};

// Free operations on the process-wide registry.
void RegisterParameter(int32_t code, int32_t typeId, const QVariant& defaultValue, const QString& displayName,
                       int32_t owner, bool saved);
/// 0 when the code is not registered.
int32_t ParameterType(int32_t code);
/// Empty text when the code is not registered.
QString ParameterDisplayName(int32_t code);
/// An invalid variant when the code is not registered.
QVariant ParameterDefault(int32_t code);
/// Empty when the code carries no mark.
QList<int32_t> ParameterMarks(int32_t code);
/// Empty when no code has that owner.
QList<int32_t> ParameterKeysOf(int32_t owner);
/// Every description, ascending by code (UI thread; see the class comment).
const std::map<int32_t, ParameterDescription>& ParameterDescriptions();

/// The effect a setting belongs to: 'FiMO' taken as an integer, or none when
/// the map holds no 'FiMO'.
std::optional<int32_t> SettingEffectCode(const ParameterMap& map);

/// The save rule. With an effect code the parameter is saved when that effect
/// registered it and it carries no 'DNSe' mark; without one when it carries no
/// 'DNSe' mark (codes the registry does not know count as saved).
bool IsSavedParameter(int32_t code, std::optional<int32_t> effectCode);

/// Registers the parameters common to every setting, owner 0, in the order the
/// composite's declaration uses ('NLnl', 'KWsf', 'SEna', 'SEca', 'SEde',
/// 'SEus', 'SEmo', 'SEls', 'SElc', 'SEld', 'RndS'). DidoraFilter runs it once
/// at the end of each of its parameter declarations.
void DeclareCommonParameters();

/// Registers, owned by `effectCode` and saved, the four parameters that every
/// effect carries: 'FiMO', 'FSmo', 'SEmo' and 'SEus'.
void DeclareEffectCommonParameters(int32_t effectCode);

} // namespace didora
