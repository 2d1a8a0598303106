#pragma once
// The values that pass between the upload dialog and the Flickr client: the
// calls and uploads it sends, the answers it gets back, and the addresses it
// talks to. Plain value types; copying is cheap (implicitly shared Qt data).

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QMultiMap>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

namespace didora {

/// One API method call.
struct QtfCall {
    /// The API method name, for example "flickr.photosets.create".
    QString method;
    /// The method's own arguments, name to value; may be empty. The client's
    /// own parameters ("method" and the "oauth_" ones) replace values of the
    /// same name given here.
    QMap<QString, QString> arguments;
};

/// One photo to send.
struct QtfUpload {
    /// Path of the local file; its base name (without `"`, CR and LF) is sent
    /// as the photo part's file name, never the path.
    QString filePath;
    /// Empty for a new upload; the id of an existing photo to replace it.
    QString photoId;
    /// Further upload arguments (title, tags, permissions and the like).
    QMap<QString, QString> arguments;
};

/// Which elements of an answer the caller wants captured: element name (exact,
/// case-sensitive) to a list of attribute names separated by "," (empty text
/// when only the element's text is wanted).
using QtfElementRequest = QMap<QString, QString>;

/// One captured element.
struct QtfElement {
    /// The character data that directly follows the start tag; empty when the
    /// next token is not character data.
    QString text;
    /// Every requested attribute; one the element lacks is present, empty.
    QMap<QString, QString> attributes;
};

/// The captured elements of one answer. One name may hold several elements:
/// `elements.value(name)` is the last one in document order and
/// `elements.values(name)` lists them from last to first. The answers of the
/// token requests hold one element per answer field, its value as text.
struct QtfResponse {
    QMultiMap<QString, QtfElement> elements;
};

/// The outcome of one request.
struct QtfError {
    /// Success.
    static constexpr int NoError = 0;
    /// The request failed before an answer could be read: refused by the
    /// client (not configured, not https), the connection or the certificate
    /// check failed, the server answered an error status, redirected
    /// elsewhere or sent too much.
    static constexpr int NetworkError = 1001;
    /// The answer could not be read (not an "rsp" document, malformed, cut
    /// short, or a token answer without its token).
    static constexpr int AnswerError = 1002;

    /// 0 for success, 1001 or 1002 for failures found by the client, otherwise
    /// the code the service reported.
    int code = NoError;
    /// The matching text; never holds a token, secret, signature or request
    /// address.
    QString message;
};

/// Where the client sends its requests. The product uses Flickr(); tests point
/// every address at a server of their own. Only https addresses are used: a
/// request to any other is refused without being sent.
struct QtfEndpoints {
    /// The REST endpoint, ending in "/services/rest/".
    QUrl rest;
    /// The upload service, ending in "/services/"; "upload/" or "replace/" is
    /// appended.
    QUrl upload;
    /// The authorisation service, ending in "/services/oauth/";
    /// "request_token", "authorize" and "access_token" are appended.
    QUrl oauth;
    /// The certificate authorities to trust in place of the system's; empty
    /// means the system's. Certificates are always checked.
    QList<QSslCertificate> trustedAuthorities;

    /// The service's published addresses.
    static QtfEndpoints Flickr();
};

} // namespace didora

Q_DECLARE_METATYPE(didora::QtfResponse)
Q_DECLARE_METATYPE(didora::QtfError)
