/*
 * Keeps the process-wide list of effects that composites are built from, and accepts a new list
 * only after each entry has passed its checks.
 */
#include "effects/framework/EffectCatalog.h"

#include "image/core/FourCC.h"

#include <set>
#include <stdexcept>

namespace didora {

namespace {

std::vector<EffectCatalogEntry>& Installed()
{
    static std::vector<EffectCatalogEntry> entries;
    return entries;
}

} // namespace

void InstallEffectCatalog(const std::vector<EffectCatalogEntry>& entries)
{
    if (entries.empty())
        throw std::invalid_argument("effect catalogue: no effects");
    std::set<int32_t> codes;
    for (const EffectCatalogEntry& e : entries) {
        if (e.code == 0 || e.code == FourCC("lmun"))
            throw std::invalid_argument("effect catalogue: an effect has no code");
        if (!e.displayName || !e.displayName[0] || !e.make)
            throw std::invalid_argument("effect catalogue: incomplete entry " + FourCCToString(e.code));
        if (!codes.insert(e.code).second)
            throw std::invalid_argument("effect catalogue: code repeated " + FourCCToString(e.code));
    }
    // Assigned only after the loop, so a rejected list leaves the installed one as it was.
    // InstalledEffectCatalog returns a reference to this same list, so it must not be replaced
    // while a caller walks it.
    Installed() = entries;
}

const std::vector<EffectCatalogEntry>& InstalledEffectCatalog()
{
    return Installed();
}

void ResetEffectCatalog()
{
    Installed().clear();
}

} // namespace didora
