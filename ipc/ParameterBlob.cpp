/*
 * Turns a map of variants into blob entries and back, choosing by the value's type on the way out
 * and by the entry's kind byte on the way in.
 */
#include "ipc/ParameterBlob.h"

#include "ipc/ParameterBlobFormat.h"

#include <QByteArray>
#include <QString>

namespace didora {

std::vector<uint8_t> EncodeParameterBlob(const ParameterMap& parameters)
{
    blob::Writer writer;
    for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it) {
        const QVariant& v = it.value();
        switch (static_cast<int>(v.type())) {
        case QMetaType::QString: {
            const QByteArray utf8 = v.toString().toUtf8();
            // AppendText adds the closing zero byte, so "ab" is stored with length 3 and takes 12
            // bytes with its 9-byte header.
            writer.AppendText(it.key(), std::string(utf8.constData(), static_cast<size_t>(utf8.size())));
            break;
        }
        case QMetaType::Int:
            writer.AppendInt32(it.key(), blob::kInteger, v.toInt());
            break;
        case QMetaType::Bool:
            writer.AppendInt32(it.key(), blob::kBoolean, v.toBool() ? 1 : 0);
            break;
        case QMetaType::Double:
            writer.AppendDouble(it.key(), v.toDouble());
            break;
        default:
            break;
        }
    }
    return writer.Finish();
}

ParameterMap DecodeParameterBlob(const uint8_t* data, size_t size)
{
    ParameterMap map;
    size_t position = 0;
    blob::Entry e;
    // NextEntry moves position past the entry before its kind is looked at, so skipping one below
    // cannot stall the walk.
    while (blob::NextEntry(data, size, position, e)) {
        switch (e.kind) {
        case blob::kText: {
            const std::string text = blob::TextOf(e);
            map.insert(e.key, QString::fromUtf8(text.data(), static_cast<int>(text.size())));
            break;
        }
        case blob::kDouble: {
            double d;
            // d is set only when DoubleOf returns true; a short entry inserts nothing and leaves
            // an earlier value of the key in place.
            if (blob::DoubleOf(e, d))
                map.insert(e.key, d);
            break;
        }
        case blob::kInteger: {
            int32_t i;
            if (blob::Int32Of(e, i))
                map.insert(e.key, static_cast<int>(i));
            break;
        }
        case blob::kBoolean: {
            int32_t b;
            // Any non-zero number counts as true, not just the 1 that the encoder writes.
            if (blob::Int32Of(e, b))
                map.insert(e.key, b != 0);
            break;
        }
        default:
            break;
        }
    }
    return map;
}

ParameterMap DecodeParameterBlob(const std::vector<uint8_t>& blob)
{
    return DecodeParameterBlob(blob.data(), blob.size());
}

} // namespace didora
