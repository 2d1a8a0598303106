/*
 * Reads and writes single properties of one exempi XMP object, which is freed on destruction, on
 * clearing or when another takes its place. Freeing happens in Reset alone, so the destructor and
 * Clear go through it. Reads without an object report absence, while the first write creates one.
 */
#include "app/XmpMetadata.h"

namespace didora {

XmpMetadata::~XmpMetadata()
{
    Clear();
}

void XmpMetadata::Clear()
{
    Reset(nullptr);
}

void XmpMetadata::Reset(XmpPtr xmp)
{
    // Handing back the pointer already held must not free it, or m_xmp would be left dangling.
    if (m_xmp && m_xmp != xmp)
        xmp_free(m_xmp);
    m_xmp = xmp;
}

bool XmpMetadata::IsEmpty() const
{
    if (!m_xmp)
        return true;
    XmpIteratorPtr it = xmp_iterator_new(m_xmp, nullptr, nullptr, XMP_ITER_PROPERTIES);
    if (!it)
        return true;
    const bool any = xmp_iterator_next(it, nullptr, nullptr, nullptr, nullptr);
    xmp_iterator_free(it);
    return !any;
}

bool XmpMetadata::GetInt(const char* schema, const char* name, int32_t& value) const
{
    if (!m_xmp)
        return false;
    int32_t v = 0;
    uint32_t options = 0;
    if (!xmp_get_property_int32(m_xmp, schema, name, &v, &options))
        return false;
    // The caller's value is written on success only, so a default put there beforehand survives a
    // missing property.
    value = v;
    return true;
}

QString XmpMetadata::GetString(const char* schema, const char* name) const
{
    if (!m_xmp)
        return QString();
    XmpStringPtr text = xmp_string_new();
    if (!text)
        return QString();
    uint32_t options = 0;
    QString result;
    if (xmp_get_property(m_xmp, schema, name, text, &options))
        result = QString::fromUtf8(xmp_string_cstr(text));
    xmp_string_free(text);
    return result;
}

bool XmpMetadata::SetInt(const char* schema, const char* name, int32_t value)
{
    if (!m_xmp)
        m_xmp = xmp_new_empty();
    return m_xmp && xmp_set_property_int32(m_xmp, schema, name, value, 0);
}

bool XmpMetadata::SetString(const char* schema, const char* name, const QByteArray& value)
{
    if (!m_xmp)
        m_xmp = xmp_new_empty();
    return m_xmp && xmp_set_property(m_xmp, schema, name, value.constData(), 0);
}

} // namespace didora
