#pragma once
// An XMP metadata object of the toolkit (exempi), owned.
//
// The object is made on first need; until then it is empty. The toolkit must
// be initialised (xmp_init) while an object exists: ImageIO keeps it
// initialised for as long as it holds metadata. Not thread-safe; UI thread.

#include <QString>

#include <exempi/xmp.h>

#include <cstdint>

namespace didora {

class XmpMetadata {
public:
    XmpMetadata() = default;
    ~XmpMetadata();
    XmpMetadata(const XmpMetadata&) = delete;
    XmpMetadata& operator=(const XmpMetadata&) = delete;

    /// Drops every property (frees the object).
    void Clear();
    /// Takes ownership of `xmp` (null empties), freeing the previous object.
    void Reset(XmpPtr xmp);
    /// The object, or null while empty.
    XmpPtr Handle() const { return m_xmp; }
    /// True when the object holds no property.
    bool IsEmpty() const;

    /// Reads an integer property; false when it is absent or not an integer.
    bool GetInt(const char* schema, const char* name, int32_t& value) const;
    /// Reads a simple property as text; empty text when absent.
    QString GetString(const char* schema, const char* name) const;
    /// Sets a property, making the object when needed; false on failure.
    bool SetInt(const char* schema, const char* name, int32_t value);
    bool SetString(const char* schema, const char* name, const QByteArray& value);

private:
    XmpPtr m_xmp = nullptr;
};

} // namespace didora
