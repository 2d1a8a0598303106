/*
 * Joins head, photo and tail into one readable stretch of bytes, with m_pos deciding which of the
 * three the next byte comes from. One read may cross the seams. The photo's size is fixed at
 * construction, so a file that shrank later ends in an error instead of a short body.
 */
#include "sharing/flickr/FlickrUploadBody.h"

#include <cstring>

namespace didora {

FlickrUploadBody::FlickrUploadBody(const QByteArray& head, const QString& photoPath, qint64 photoSize,
                                   const QByteArray& tail, QObject* parent)
    : QIODevice(parent), m_head(head), m_photo(photoPath), m_photoSize(photoPath.isEmpty() ? 0 : photoSize),
      m_tail(tail)
{
    // A failed open is not reported here; it surfaces as -1 from readData.
    if (m_photoSize > 0)
        m_photo.open(QIODevice::ReadOnly);
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 FlickrUploadBody::size() const
{
    return m_head.size() + m_photoSize + m_tail.size();
}

bool FlickrUploadBody::seek(qint64 pos)
{
    if (pos < 0 || pos > size() || !QIODevice::seek(pos))
        return false;
    m_pos = pos;
    return true;
}

qint64 FlickrUploadBody::readData(char* data, qint64 maxSize)
{
    qint64 done = 0;
    while (done < maxSize && m_pos < size()) {
        const qint64 want = maxSize - done;
        qint64 got = 0;
        if (m_pos < m_head.size()) {
            got = qMin(want, m_head.size() - m_pos);
            std::memcpy(data + done, m_head.constData() + m_pos, size_t(got));
        } else if (m_pos < m_head.size() + m_photoSize) {
            // With a head of 100 bytes, position 350 is byte 250 of the photo.
            const qint64 offset = m_pos - m_head.size();
            if (m_photo.pos() != offset && !m_photo.seek(offset))
                return -1;
            got = m_photo.read(data + done, qMin(want, m_photoSize - offset));
            // Zero is a failure too: the file ended before the announced size.
            if (got <= 0)
                return -1;
        } else {
            const qint64 offset = m_pos - m_head.size() - m_photoSize;
            got = qMin(want, m_tail.size() - offset);
            std::memcpy(data + done, m_tail.constData() + offset, size_t(got));
        }
        done += got;
        m_pos += got;
    }
    return done;
}

qint64 FlickrUploadBody::writeData(const char*, qint64)
{
    return -1;
}

} // namespace didora
