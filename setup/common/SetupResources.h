#pragma once
// The setup programs' own resources: named byte blocks of a type, such as the
// payload archives ("TYPE_ZIP_FILE") and the bill of materials
// ("BOM_FILE_TYPE"). The installer carries them inside its executable (see
// setup/payload); tests hand in blocks of their own.

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace didora::setup {

/// Bytes of a resource; they stay valid as long as the source that gave them.
struct ResourceBytes {
    const unsigned char* data = nullptr;
    size_t size = 0;
};

class IResourceSource {
public:
    virtual ~IResourceSource() = default;
    /// The resource `name` of `type` (names and types compare exactly), or
    /// nothing.
    virtual bool Find(const QString& name, const QString& type, ResourceBytes& bytes) const = 0;
};

/// One entry of a table of resources compiled into the program.
struct EmbeddedResource {
    const char* name;
    const char* type;
    const unsigned char* data;
    size_t size;
};

/// Resources from a table compiled into the program.
class EmbeddedResourceTable : public IResourceSource {
public:
    EmbeddedResourceTable(const EmbeddedResource* entries, size_t count) : m_entries(entries), m_count(count) {}
    bool Find(const QString& name, const QString& type, ResourceBytes& bytes) const override;

private:
    const EmbeddedResource* m_entries;
    size_t m_count;
};

/// Resources held in memory (tests, tools).
class MemoryResources : public IResourceSource {
public:
    void Add(const QString& name, const QString& type, const QByteArray& bytes);
    bool Find(const QString& name, const QString& type, ResourceBytes& bytes) const override;

private:
    struct Entry {
        QString name;
        QString type;
        QByteArray bytes;
    };
    QList<Entry> m_entries;
};

/// A resource of the current setup layer's source. Returns 0 with the bytes,
/// or ENOENT when the resource is missing or empty.
int LoadResourceBytes(const QString& name, const QString& type, ResourceBytes& bytes);

} // namespace didora::setup
