/*
 * Turns a request into its signature in stages: the parameters are encoded and sorted, joined with
 * the method and address into the base string, and that string is hashed under both secrets.
 * Sorted and Normalize share one sort, which keeps each plain parameter beside its encoded form,
 * so the order sent and the order signed cannot drift apart. No state is kept between calls.
 */
#include "sharing/flickr/FlickrSign.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

#include <algorithm>

namespace didora {

QByteArray FlickrSign::Encode(const QString& text)
{
    // QByteArray::toPercentEncoding keeps exactly the RFC 3986 unreserved set
    // (letters, digits, "-._~") and writes upper-case hexadecimal.
    return text.toUtf8().toPercentEncoding();
}

namespace {

struct Entry {
    EncodedParameter encoded;
    SignParameter plain;
};

QList<Entry> SortedEntries(const SignParameters& parameters)
{
    QList<Entry> entries;
    entries.reserve(parameters.size());
    for (const SignParameter& p : parameters)
        entries.append(Entry{EncodedParameter(FlickrSign::Encode(p.first), FlickrSign::Encode(p.second)), p});
    // Compares the encoded bytes, not the plain text: "é" becomes "%C3%A9" and so comes before
    // "a".
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.encoded.first != b.encoded.first ? a.encoded.first < b.encoded.first
                                                  : a.encoded.second < b.encoded.second;
    });
    return entries;
}

} // namespace

SignParameters FlickrSign::Sorted(const SignParameters& parameters)
{
    SignParameters sorted;
    for (const Entry& e : SortedEntries(parameters))
        sorted.append(e.plain);
    return sorted;
}

QList<EncodedParameter> FlickrSign::Normalize(const SignParameters& parameters)
{
    QList<EncodedParameter> encoded;
    for (const Entry& e : SortedEntries(parameters))
        encoded.append(e.encoded);
    return encoded;
}

QByteArray FlickrSign::BaseStringUri(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    QString host = url.host(QUrl::FullyEncoded).toLower();
    // QUrl gives an IPv6 host without its brackets; "::1" must read "[::1]" before a port can
    // follow.
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    // -1 when the address names no port.
    const int port = url.port();
    const bool defaultPort = port < 0 || (scheme == QLatin1String("https") && port == 443) ||
                             (scheme == QLatin1String("http") && port == 80);
    QString path = url.path(QUrl::FullyEncoded);
    if (path.isEmpty())
        path = QStringLiteral("/");
    QString uri = scheme + QStringLiteral("://") + host;
    if (!defaultPort)
        uri += QLatin1Char(':') + QString::number(port);
    return (uri + path).toUtf8();
}

QByteArray FlickrSign::BaseString(const QByteArray& method, const QUrl& url, const SignParameters& parameters)
{
    QByteArray normalized;
    for (const EncodedParameter& p : Normalize(parameters)) {
        if (!normalized.isEmpty())
            normalized += '&';
        normalized += p.first + '=' + p.second;
    }
    // The parameters are encoded a second time here: a value "a b" is "a%20b" in `normalized` and
    // "a%2520b" in the result. Only the two "&" between the three parts stay bare.
    return method.toUpper() + '&' + BaseStringUri(url).toPercentEncoding() + '&' + normalized.toPercentEncoding();
}

QString FlickrSign::Signature(const QByteArray& baseString, const QString& consumerSecret, const QString& tokenSecret)
{
    const QByteArray key = Encode(consumerSecret) + '&' + Encode(tokenSecret);
    return QString::fromLatin1(QMessageAuthenticationCode::hash(baseString, key, QCryptographicHash::Sha1).toBase64());
}

} // namespace didora
