#pragma once
// Helpers of the tests of image writing, rendering to disk and the program:
// metadata blocks made byte by byte, an independent walk over a JPEG file's
// segments, XMP read back with the toolkit, and pixel comparison.

#include "image/core/KWImageBuffer.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <vector>

namespace didora {
namespace testing {

/// An EXIF APP1 payload: a first directory with Orientation (when not 0) and
/// Make "TestCam", and, when `thumbnail` is not empty, a second directory
/// pointing at it (JPEGInterchangeFormat/Length); the thumbnail bytes last.
QByteArray ExifPayload(int orientation, const QByteArray& thumbnail, bool bigEndian = false);

/// An APP13 image-resources payload holding the given (id, data) blocks.
QByteArray ImageResourcesPayload(const QList<QPair<uint16_t, QByteArray>>& blocks);

/// (marker, payload) of every segment before the first scan, in file order.
std::vector<QPair<int, QByteArray>> SegmentsOf(const QByteArray& jpeg);

/// The JPEG with the segments put after its JFIF segment (after SOI without one).
QByteArray WithSegments(const QByteArray& jpeg, const std::vector<QPair<int, QByteArray>>& segments);

/// The payloads of the file's segments with this marker whose payload starts with `prefix`.
QList<QByteArray> PayloadsOf(const QByteArray& jpeg, int marker, const QByteArray& prefix);

/// A simple property of the file's XMP as the toolkit reads it (smart
/// handler, so EXIF values are reconciled into it); empty when absent.
QString XmpPropertyOf(const QString& path, const char* schema, const char* name);

/// The entries of the first DQT segment's first table (64 values); empty without one.
std::vector<int> FirstQuantizationTable(const QByteArray& jpeg);

/// Files of a folder other than "." and "..", hidden ones included, sorted.
QStringList FolderEntries(const QString& folder);

/// The largest difference between two buffers of the same size and layout;
/// -1 when they are not comparable.
int MaxSampleDifference(const KWImageBuffer& a, const KWImageBuffer& b);

/// An image of `channels` (3 or more) with `bytesPerSample` 1 or 2 filled by
/// a smooth pattern (the first three channels differ, the others hold the
/// maximum) in 0..255 or 0..32768.
boost::shared_ptr<KWImageBuffer> PatternImage(int width, int height, int bytesPerSample, int channels = 3);

} // namespace testing
} // namespace didora
