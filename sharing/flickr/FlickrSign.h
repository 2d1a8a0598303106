#pragma once
// Request signing with OAuth 1.0a (RFC 5849), HMAC-SHA1 method.
//
// A signed request carries its own parameters and the oauth_ ones; the
// signature covers the request method, the base address (without query) and
// every parameter the request sends as text, each encoded as RFC 3986 asks and
// sorted. The bytes of an uploaded file are never covered.
//
// All functions are pure and may run on any thread.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

namespace didora {

/// One request parameter, name and value in plain (not encoded) form.
using SignParameter = QPair<QString, QString>;
using SignParameters = QList<SignParameter>;
/// One parameter in encoded form.
using EncodedParameter = QPair<QByteArray, QByteArray>;

class FlickrSign {
public:
    /// The UTF-8 bytes of `text` with everything but letters, digits and
    /// "-._~" written as "%XX" (upper-case hexadecimal): a space is "%20",
    /// never "+".
    static QByteArray Encode(const QString& text);

    /// The parameters sorted by encoded name, then by encoded value (byte
    /// order). Requests send their parameters in this order.
    static SignParameters Sorted(const SignParameters& parameters);
    /// The parameters encoded, in the order of Sorted.
    static QList<EncodedParameter> Normalize(const SignParameters& parameters);

    /// The base string address: lower-case scheme and host, the port only
    /// when it is not the scheme's default, and the path ("/" when empty);
    /// no user, query or fragment.
    static QByteArray BaseStringUri(const QUrl& url);

    /// The signature base string: the upper-case method, the encoded base
    /// string address and the encoded normalised parameters ("name=value"
    /// joined by "&"), joined by "&".
    static QByteArray BaseString(const QByteArray& method, const QUrl& url, const SignParameters& parameters);

    /// The HMAC-SHA1 of `baseString` under the key
    /// Encode(consumerSecret) "&" Encode(tokenSecret), in Base64. An empty
    /// token secret (no token yet) leaves the key ending in "&".
    static QString Signature(const QByteArray& baseString, const QString& consumerSecret, const QString& tokenSecret);
};

} // namespace didora
