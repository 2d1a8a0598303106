/*
 * Looks up resources by exact name and type with a linear search, in a compiled table or an
 * in-memory list. LoadResourceBytes is the entry point that asks the current layer's source;
 * results are pointers into that source, not copies.
 */
#include "setup/common/SetupResources.h"

#include "setup/common/SetupLayer.h"

#include <cerrno>

namespace didora::setup {

bool EmbeddedResourceTable::Find(const QString& name, const QString& type, ResourceBytes& bytes) const
{
    for (size_t i = 0; i < m_count; ++i) {
        // The first matching entry wins, and bytes is left untouched when none matches.
        if (name == QLatin1String(m_entries[i].name) && type == QLatin1String(m_entries[i].type)) {
            bytes.data = m_entries[i].data;
            bytes.size = m_entries[i].size;
            return true;
        }
    }
    return false;
}

void MemoryResources::Add(const QString& name, const QString& type, const QByteArray& bytes)
{
    for (Entry& e : m_entries) {
        // Replacing in place keeps one entry per name and type, so Find returns the bytes added
        // last.
        if (e.name == name && e.type == type) {
            e.bytes = bytes;
            return;
        }
    }
    m_entries.append({name, type, bytes});
}

bool MemoryResources::Find(const QString& name, const QString& type, ResourceBytes& bytes) const
{
    for (const Entry& e : m_entries) {
        if (e.name == name && e.type == type) {
            bytes.data = reinterpret_cast<const unsigned char*>(e.bytes.constData());
            bytes.size = size_t(e.bytes.size());
            return true;
        }
    }
    return false;
}

int LoadResourceBytes(const QString& name, const QString& type, ResourceBytes& bytes)
{
    const auto& resources = SetupLayer::Current().resources;
    ResourceBytes found;
    // The search fills a local first, so the caller's bytes change only on success; a zero-length
    // resource counts as missing.
    if (!resources || !resources->Find(name, type, found) || found.size == 0)
        return ENOENT;
    bytes = found;
    return 0;
}

} // namespace didora::setup
