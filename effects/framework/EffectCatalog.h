#pragma once
// The set of effects every DidoraFilter builds.
//
// The effects live in their own targets above the framework, so the framework
// cannot name their classes. The program installs the set once at start (the
// effects library's InstallDidoraEffects) before the first composite is made;
// from then on every composite builds one object of each entry, in the order
// of the list. Without an installed set no composite can be made.
//
// Threads: install on the UI thread before any composite exists; afterwards
// the set is only read.

#include "effects/framework/parameters/ParameterDeclaration.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <type_traits>
#include <vector>

namespace didora {

class Filter;

struct EffectCatalogEntry {
    /// The effect code (first two characters "lm"); never 'lmun' or 0.
    int32_t code = 0;
    /// The effect list's name, untranslated; translated in the context "QObject".
    const char* displayName = nullptr;
    /// Makes a new effect object (its constructor takes no arguments).
    boost::shared_ptr<Filter> (*make)() = nullptr;
    /// The effect's declaration table; null for an effect not yet declared
    /// through one (DeclaredEffect).
    const ParameterTable& (*declarations)() = nullptr;
};

namespace detail {
template <class E, class = void>
struct DeclarationsOf {
    static constexpr const ParameterTable& (*value)() = nullptr;
};
template <class E>
struct DeclarationsOf<E, std::void_t<decltype(&E::ParameterDeclarations)>> {
    static constexpr const ParameterTable& (*value)() = &E::ParameterDeclarations;
};
} // namespace detail

/// The entry of an effect class E with the statics kEffectCode and
/// kDisplayName (and ParameterDeclarations, which DeclaredEffect supplies).
template <class E>
EffectCatalogEntry EffectCatalogEntryFor()
{
    return EffectCatalogEntry{E::kEffectCode, E::kDisplayName, []() { return boost::shared_ptr<Filter>(new E); },
                              detail::DeclarationsOf<E>::value};
}

/// Replaces the installed set. The entries keep the given order (the order in
/// which a composite constructs its effects). Throws std::invalid_argument,
/// installing nothing, when the list is empty, a code repeats or is 0 or
/// 'lmun', or an entry lacks its display name or maker.
void InstallEffectCatalog(const std::vector<EffectCatalogEntry>& entries);

/// The installed set, empty before installation.
const std::vector<EffectCatalogEntry>& InstalledEffectCatalog();

/// Removes the installed set, so that no composite can be made until the
/// next installation (for tests of a process without effects).
void ResetEffectCatalog();

} // namespace didora
