#pragma once
// The multipart body of one photo upload, read as one random-access device:
// the text fields and the photo part's header from memory, then the photo
// straight from its file, then the closing line. The photo is never held in
// memory whole, so an upload's memory does not grow with the photo.

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>

namespace didora {

class FlickrUploadBody : public QIODevice {
    Q_OBJECT
public:
    /// `head`, then `photoSize` bytes of the file at `photoPath` (none when
    /// the path is empty), then `tail`. Opened read-only and unbuffered.
    FlickrUploadBody(const QByteArray& head, const QString& photoPath, qint64 photoSize, const QByteArray& tail,
                     QObject* parent = nullptr);

    bool isSequential() const override { return false; }
    qint64 size() const override;
    bool seek(qint64 pos) override;

protected:
    /// Fails (-1) when the file cannot be read or no longer holds the bytes
    /// it held when the upload was prepared.
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    QByteArray m_head;
    QFile m_photo;
    qint64 m_photoSize;
    QByteArray m_tail;
    qint64 m_pos = 0;
};

} // namespace didora
