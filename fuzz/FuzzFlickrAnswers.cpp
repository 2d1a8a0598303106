// The Flickr client's answer parsers: the first byte picks the form-encoded
// token answer (odd) or the "rsp" document (even), the rest is the answer's
// body, read with every element the upload dialog asks for. Any answer gives
// elements and an outcome, never more.

#include "sharing/flickr/QtFlickrPrivate.h"

#include <QCoreApplication>

namespace {

didora::QtFlickrPrivate* Client()
{
    static int argc = 1;
    static char name[] = "fuzz_flickr_answers";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static didora::QtFlickrPrivate client(nullptr, didora::QtfEndpoints());
    return &client;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace didora;
    if (size == 0)
        return 0;
    QtFlickrPrivate* client = Client();
    const QByteArray body(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    client->response = QtfResponse();
    client->error = QtfError();
    if (data[0] & 1) {
        client->parseFormAnswer(body);
    } else {
        static const QtfElementRequest wanted = {
            {QStringLiteral("photoid"), QString()},         {QStringLiteral("photoset"), QStringLiteral("id")},
            {QStringLiteral("title"), QString()},           {QStringLiteral("group"), QStringLiteral("nsid")},
            {QStringLiteral("user"), QStringLiteral("id")}, {QStringLiteral("username"), QString()},
        };
        client->parseResponse(body, QStringLiteral("rsp"), wanted);
    }
    return 0;
}
