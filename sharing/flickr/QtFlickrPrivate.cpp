/*
 * Signs requests to Flickr, sends them and reports their outcome through the owner's
 * requestFinished. Method calls, token requests and uploads first pass RefusalFor; a refused one
 * ends in Refuse, the others are signed, sent and entered in `pending` by Track, keyed by their
 * reply. While a reply runs, its entry gathers the body and any reason for stopping it.
 * replyFinished then chooses between a failure text and one of two parsers, which write into the
 * shared members `response` and `error`, and drops the entry before it signals.
 */
#include "sharing/flickr/QtFlickrPrivate.h"

#include "sharing/flickr/QtFlickr.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSslError>
#include <QSslSocket>
#include <QTimer>
#include <QUrlQuery>

#include <cmath>

namespace didora {

namespace {

// Digits and letters only, so the boundary needs no quotes in the Content-Type header. The 32
// characters give 5 bits each, 75 bits for a boundary of 15.
const char kBoundaryAlphabet[] = "123456789bcdefghijklmnopqrstuvwx";
constexpr int kBoundaryLength = 15;

QString DefaultNonce()
{
    // 16 random bytes, written as 32 hexadecimal digits.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex());
}

QByteArray DefaultBoundary()
{
    QByteArray boundary(kBoundaryLength, '\0');
    // The array's size counts the closing zero, hence the -1; bounded() excludes its limit, so the
    // index runs from 0 to 31.
    for (char& c : boundary)
        c = kBoundaryAlphabet[QRandomGenerator::system()->bounded(int(sizeof kBoundaryAlphabet - 1))];
    return boundary;
}

bool SameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(443) == b.port(443);
}

/// `text` with every address in it cut down to its scheme, host and port:
/// the network layer writes whole request addresses, query included, into
/// some of its messages.
QString WithoutAddresses(QString text)
{
    static const QRegularExpression address(QStringLiteral("[A-Za-z][A-Za-z0-9+.-]*://[^\\s\"'<>]*"));
    QRegularExpressionMatch m;
    int from = 0;
    while ((m = address.match(text, from)).hasMatch()) {
        const QUrl url(m.captured(0));
        const QString origin =
            url.isValid()
                ? url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
                      .toString()
                : QString();
        text.replace(m.capturedStart(0), m.capturedLength(0), origin);
        from = m.capturedStart(0) + origin.size();
    }
    return text;
}

/// Printable ASCII only, at most `limit` characters: a server-given text
/// placed into a message.
QString Printable(const QByteArray& text, int limit)
{
    QString out;
    // The limit counts bytes before the filter, so the result can be shorter. Line breaks and
    // non-ASCII bytes fall out.
    for (const char c : text.left(limit)) {
        if (c >= 0x20 && c < 0x7f)
            out += QLatin1Char(c);
    }
    return out.trimmed();
}

/// The fields of a form-encoded text ("+" is a space).
QList<QPair<QString, QString>> FormFields(const QByteArray& body)
{
    QList<QPair<QString, QString>> fields;
    for (const QByteArray& pair : body.split('&')) {
        if (pair.isEmpty())
            continue;
        const int eq = pair.indexOf('=');
        QByteArray name = eq < 0 ? pair : pair.left(eq);
        QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        // Done before the percent decoding, so that an encoded plus survives: "a+b%2Bc" gives "a
        // b+c".
        name.replace('+', ' ');
        value.replace('+', ' ');
        fields.append(qMakePair(QString::fromUtf8(QByteArray::fromPercentEncoding(name)),
                                QString::fromUtf8(QByteArray::fromPercentEncoding(value))));
    }
    return fields;
}

/// Whether the file holds `needle` (not empty) anywhere, read in pieces; a
/// file that cannot be read from its start is taken to hold it.
bool FileContains(QFile& file, const QByteArray& needle)
{
    constexpr qint64 kPiece = 1024 * 1024;
    if (!file.seek(0))
        return true;
    // Holds one piece and, before it, one byte less than the needle's length: 14 bytes for a
    // boundary of 15. That is enough for any match across the seam, and memory stays bounded
    // whatever the file's size.
    QByteArray window;
    while (true) {
        const QByteArray piece = file.read(kPiece);
        if (piece.isEmpty())
            return false;
        // Keep the end of the last piece, for a match across the seam.
        window = window.right(needle.size() - 1) + piece;
        if (window.contains(needle))
            return true;
    }
}

// Writes the parameters with the same encoding the signature used, in the order given. The text
// serves as the query of a GET and as the body of a POST.
QByteArray FormText(const SignParameters& parameters)
{
    QByteArray text;
    for (const SignParameter& p : parameters) {
        if (!text.isEmpty())
            text += '&';
        text += FlickrSign::Encode(p.first) + '=' + FlickrSign::Encode(p.second);
    }
    return text;
}

QString Tr(const char* text)
{
    return QCoreApplication::translate("QtFlickr", text);
}

} // namespace

QtFlickrPrivate::QtFlickrPrivate(QtFlickr* owner_, const QtfEndpoints& endpoints_)
    : owner(owner_), endpoints(endpoints_), nonceSource(&DefaultNonce),
      clockSource([] { return QDateTime::currentSecsSinceEpoch(); }), boundarySource(&DefaultBoundary)
{
    // One manager carries all requests, so every reply ends in replyFinished, which finds its
    // request through `pending`.
    network = new QNetworkAccessManager(this);
    connect(network, &QNetworkAccessManager::finished, this, &QtFlickrPrivate::replyFinished);

    m_ssl = QSslConfiguration::defaultConfiguration();
    // Set explicitly, since the default configuration is shared by the whole process and may have
    // been changed elsewhere.
    m_ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    m_ssl.setProtocol(QSsl::SecureProtocols);
    // Replaces the authorities of the default configuration; it does not add to them.
    if (!endpoints.trustedAuthorities.isEmpty())
        m_ssl.setCaCertificates(endpoints.trustedAuthorities);
}

QtFlickrPrivate::~QtFlickrPrivate()
{
    // Requests still outstanding are dropped without an answer: the replies
    // die with the manager and must not reach replyFinished on the way.
    network->disconnect(this);
    // The signal handlers Track attached to the reply have this object as context, so this cuts
    // them as well.
    for (QNetworkReply* reply : pending.keys())
        reply->disconnect(this);
    pending.clear();
    delete network;
}

bool QtFlickrPrivate::isConfigured() const
{
    return !apiKey.isEmpty() && !sharedSecret.isEmpty() && RefusalFor(endpoints.rest).isEmpty() &&
           RefusalFor(endpoints.upload).isEmpty() && RefusalFor(endpoints.oauth).isEmpty();
}

QString QtFlickrPrivate::RefusalFor(const QUrl& url) const
{
    if (apiKey.isEmpty() || sharedSecret.isEmpty())
        return Tr("Flickr sharing is not set up: the application's key or secret is missing.");
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() || !url.userInfo().isEmpty())
        return Tr("The Flickr address is not a secure (https) address; nothing was sent.");
    return QString();
}

// Call this after the caller's own parameters are in the map: insert overwrites, so a caller's
// argument cannot displace an oauth_ value set here. The nonce and the time are drawn anew on each
// call, so the result belongs to a single request.
void QtFlickrPrivate::AddOAuthParameters(QMap<QString, QString>& parameters, const QString& token) const
{
    parameters.insert(QStringLiteral("oauth_consumer_key"), apiKey);
    parameters.insert(QStringLiteral("oauth_nonce"), nonceSource());
    parameters.insert(QStringLiteral("oauth_signature_method"), QStringLiteral("HMAC-SHA1"));
    parameters.insert(QStringLiteral("oauth_timestamp"), QString::number(clockSource()));
    parameters.insert(QStringLiteral("oauth_version"), QStringLiteral("1.0"));
    // Removed, not just left out, as the caller's arguments might hold one.
    if (token.isEmpty())
        parameters.remove(QStringLiteral("oauth_token"));
    else
        parameters.insert(QStringLiteral("oauth_token"), token);
    // A signature given by the caller would be signed and then sent twice.
    parameters.remove(QStringLiteral("oauth_signature"));
}

// Returns the parameters as they are to be sent: sorted, with the signature at the end. `url` and
// `method` must be those of the request itself, because both are part of what is signed.
SignParameters QtFlickrPrivate::Signed(const QByteArray& method, const QUrl& url,
                                       const QMap<QString, QString>& parameters, const QString& tokenSecret) const
{
    SignParameters list;
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        list.append(qMakePair(it.key(), it.value()));
    list = FlickrSign::Sorted(list);
    const QString signature =
        FlickrSign::Signature(FlickrSign::BaseString(method, url, list), sharedSecret, tokenSecret);
    // Added after the base string was built, as a signature cannot cover itself.
    list.append(qMakePair(QStringLiteral("oauth_signature"), signature));
    return list;
}

QNetworkRequest QtFlickrPrivate::MakeRequest(const QUrl& url) const
{
    QNetworkRequest request(url);
    // Each redirect is checked in OnRedirected: only https on the same host
    // and port is followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setSslConfiguration(m_ssl);
    return request;
}

int QtFlickrPrivate::Refuse(const QString& message, void* userData)
{
    // Refused and sent requests draw from one counter, so their ids never clash.
    const int id = ++requestCounter;
    QtfError refused;
    refused.code = QtfError::NetworkError;
    refused.message = message;
    // Delayed to a later turn so that the caller knows the id before the signal arrives. With this
    // object as context, the call is dropped if the client is destroyed first.
    QTimer::singleShot(
        0, this, [this, id, refused, userData] { emit owner->requestFinished(id, QtfResponse(), refused, userData); });
    return id;
}

// Must run before control returns to the event loop, or signals of the reply could be missed. The
// entry is stored before the connections are made, because the handlers look it up.
int QtFlickrPrivate::Track(QNetworkReply* reply, const QtfElementRequest& wanted, void* userData,
                           QtfPending::Answer answer)
{
    QtfPending entry;
    entry.userData = userData;
    entry.wanted = wanted;
    entry.requestId = ++requestCounter;
    entry.answer = answer;
    pending.insert(reply, entry);

    // Read the answer as it comes, so that a long one can be stopped before
    // it fills memory; the network layer holds back at most this much more.
    reply->setReadBufferSize(256 * 1024);
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { ReadAvailable(reply); });
    // Stops an answer whose announced length is already too large. One that announces no length is
    // caught by the count in ReadAvailable.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > kMaxAnswerBytes && pending.contains(reply)) {
            // Set before abort(), which finishes the reply at once: replyFinished reads the reason
            // from the entry and then removes it.
            pending[reply].stop = QtfPending::Stop::AnswerTooLarge;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::redirected, this,
            [this, reply](const QUrl& target) { OnRedirected(reply, target); });
    connect(reply, &QNetworkReply::sslErrors, this, [this, reply](const QList<QSslError>& errors) {
        // Never ignored: the request fails. The first reason goes into its
        // message.
        if (!errors.isEmpty() && pending.contains(reply) && pending[reply].certificateProblem.isEmpty())
            pending[reply].certificateProblem = errors.first().errorString();
    });
    return entry.requestId;
}

void QtFlickrPrivate::ReadAvailable(QNetworkReply* reply)
{
    auto it = pending.find(reply);
    if (it == pending.end())
        return;
    const QByteArray chunk = reply->readAll();
    // Checked before appending, so the stored body never exceeds the limit; an answer of exactly
    // kMaxAnswerBytes is still accepted.
    if (it->body.size() + chunk.size() > kMaxAnswerBytes) {
        it->stop = QtfPending::Stop::AnswerTooLarge;
        it->body.clear();
        reply->abort(); // ends the reply here: `it` is gone afterwards
        return;
    }
    it->body += chunk;
}

void QtFlickrPrivate::OnRedirected(QNetworkReply* reply, const QUrl& target)
{
    if (target.scheme() == QLatin1String("https") && SameOrigin(target, reply->request().url())) {
        // Under the user-verified policy the network layer goes on only after this signal.
        emit reply->redirectAllowed();
        return;
    }
    // As with a too large answer, the reason must be in the entry before abort() ends the reply.
    if (pending.contains(reply))
        pending[reply].stop = QtfPending::Stop::RedirectRefused;
    reply->abort();
}

int QtFlickrPrivate::callMethod(const QtfCall& call, const QtfElementRequest& wanted, void* userData,
                                QNetworkAccessManager::Operation operation)
{
    const QString refusal = RefusalFor(endpoints.rest);
    if (!refusal.isEmpty())
        return Refuse(refusal, userData);

    QMap<QString, QString> parameters = call.arguments;
    // Inserted after the call's arguments, so an argument named "method" cannot replace it.
    parameters.insert(QStringLiteral("method"), call.method);
    AddOAuthParameters(parameters, authToken);
    const bool get = operation == QNetworkAccessManager::GetOperation;
    // Signed over the bare endpoint; the query of a GET is added only below, and its parameters
    // are covered through the list.
    const QByteArray form = FormText(Signed(get ? "GET" : "POST", endpoints.rest, parameters, authTokenSecret));

    QNetworkReply* reply = nullptr;
    if (get) {
        QUrl url = endpoints.rest;
        // The text is already percent-encoded; strict mode accepts it as it stands instead of
        // repairing it.
        url.setQuery(QString::fromLatin1(form), QUrl::StrictMode);
        reply = network->get(MakeRequest(url));
    } else {
        QNetworkRequest request = MakeRequest(endpoints.rest);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        reply = network->post(request, form);
    }
    return Track(reply, wanted, userData, QtfPending::Answer::Rsp);
}

QUrl QtFlickrPrivate::signedAuthUrl(const QString& requestToken, const QString& perms) const
{
    if (!RefusalFor(endpoints.oauth).isEmpty())
        return QUrl();
    // The token comes from the server: encoded, so that nothing in it can add
    // or change a parameter of the address.
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("oauth_token"), QString::fromLatin1(FlickrSign::Encode(requestToken)));
    query.addQueryItem(QStringLiteral("perms"), QString::fromLatin1(FlickrSign::Encode(perms)));
    // Resolving replaces whatever follows the last slash, so the endpoint must end in one:
    // ".../services/oauth/" gives ".../services/oauth/authorize", while without the slash "oauth"
    // would be lost.
    QUrl url = endpoints.oauth.resolved(QUrl(QStringLiteral("authorize")));
    url.setQuery(query);
    return url;
}

// Common path of both token requests. The token and secret are passed in, not taken from the
// signed-in user, and no wanted elements are given because parseFormAnswer keeps the answer's
// fields without a filter.
int QtFlickrPrivate::SendTokenRequest(const QUrl& url, const QMap<QString, QString>& ownParameters,
                                      const QString& token, const QString& tokenSecret, void* userData)
{
    const QString refusal = RefusalFor(url);
    if (!refusal.isEmpty())
        return Refuse(refusal, userData);
    QMap<QString, QString> parameters = ownParameters;
    AddOAuthParameters(parameters, token);
    QUrl signedUrl = url;
    signedUrl.setQuery(QString::fromLatin1(FormText(Signed("GET", url, parameters, tokenSecret))), QUrl::StrictMode);
    QNetworkReply* reply = network->get(MakeRequest(signedUrl));
    return Track(reply, QtfElementRequest(), userData, QtfPending::Answer::Form);
}

int QtFlickrPrivate::requestToken(void* userData)
{
    QMap<QString, QString> parameters;
    parameters.insert(QStringLiteral("oauth_callback"), QStringLiteral("oob"));
    // There is no token yet, so the request goes out without oauth_token and is signed with an
    // empty token secret.
    return SendTokenRequest(endpoints.oauth.resolved(QUrl(QStringLiteral("request_token"))), parameters, QString(),
                            QString(), userData);
}

int QtFlickrPrivate::accessToken(const QString& token, const QString& tokenSecret, const QString& verifier,
                                 void* userData)
{
    QMap<QString, QString> parameters;
    parameters.insert(QStringLiteral("oauth_verifier"), verifier);
    // Signed with the request token and its secret, which the answer's user token then supersedes.
    return SendTokenRequest(endpoints.oauth.resolved(QUrl(QStringLiteral("access_token"))), parameters, token,
                            tokenSecret, userData);
}

// The name goes between quotes in a header line, so the characters that could end the quotes or
// the line are taken out: a"b.jpg becomes ab.jpg.
QString QtFlickrPrivate::PhotoFileName(const QString& filePath)
{
    QString name = QFileInfo(filePath).fileName();
    name.remove(QLatin1Char('"'));
    name.remove(QLatin1Char('\r'));
    name.remove(QLatin1Char('\n'));
    return name;
}

// Judges by the file's first bytes, never by its extension. An unknown or empty start is sent as
// plain bytes.
QByteArray QtFlickrPrivate::PhotoContentType(const QByteArray& head)
{
    if (head.startsWith("\xFF\xD8\xFF"))
        return QByteArrayLiteral("image/jpeg");
    if (head.startsWith("\x89PNG\r\n\x1A\n"))
        return QByteArrayLiteral("image/png");
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return QByteArrayLiteral("image/gif");
    // These signatures contain a zero byte, so their length is given; read as C strings they would
    // shrink to "II*" and "MM".
    if (head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4)))
        return QByteArrayLiteral("image/tiff");
    return QByteArrayLiteral("application/octet-stream");
}

// Builds everything that precedes the photo's bytes and ends with the blank line after the photo
// part's headers. The values go in as plain UTF-8, although the signature covers their
// percent-encoded form.
QByteArray QtFlickrPrivate::MultipartHead(const QByteArray& boundary, const SignParameters& fields,
                                          const QString& fileName, const QByteArray& contentType)
{
    QByteArray head;
    for (const SignParameter& f : fields) {
        head += "--" + boundary + "\r\n";
        head += "Content-Disposition: form-data; name=\"" + f.first.toUtf8() + "\"\r\n\r\n";
        head += f.second.toUtf8() + "\r\n";
    }
    head += "--" + boundary + "\r\n";
    head += "Content-Disposition: form-data; name=\"photo\"; filename=\"" + fileName.toUtf8() + "\"\r\n";
    head += "Content-Type: " + contentType + "\r\n\r\n";
    return head;
}

QByteArray QtFlickrPrivate::MultipartTail(const QByteArray& boundary)
{
    // The first line break belongs to the boundary, not to the photo, which may end in any byte.
    return "\r\n--" + boundary + "--\r\n\r\n";
}

// Each call makes a new body that starts at its first byte; without a parent the caller owns it.
FlickrUploadBody* QtFlickrPrivate::PreparedUpload::OpenBody(QObject* parent) const
{
    return new FlickrUploadBody(head, photoPath, photoSize, tail, parent);
}

// Does all the work of an upload short of sending it. The result is usable only when `refusal` is
// empty; on an early return the remaining fields are not filled in.
QtFlickrPrivate::PreparedUpload QtFlickrPrivate::PrepareUpload(const QtfUpload& upload) const
{
    PreparedUpload prepared;
    const bool replace = !upload.photoId.isEmpty();
    prepared.url = endpoints.upload.resolved(QUrl(replace ? QStringLiteral("replace/") : QStringLiteral("upload/")));
    prepared.refusal = RefusalFor(prepared.url);
    if (!prepared.refusal.isEmpty())
        return prepared;

    // A file that cannot be read contributes no bytes; the service's answer
    // then reports the failure.
    QFile photo(upload.filePath);
    QByteArray start;
    if (photo.open(QIODevice::ReadOnly)) {
        prepared.photoPath = upload.filePath;
        // The size is fixed here and becomes part of the body's length.
        prepared.photoSize = photo.size();
        // peek leaves the file position alone; 16 bytes are enough, as the longest signature
        // PhotoContentType tests has 8.
        start = photo.peek(16);
    }

    QMap<QString, QString> parameters = upload.arguments;
    if (replace)
        parameters.insert(QStringLiteral("photo_id"), upload.photoId);
    AddOAuthParameters(parameters, authToken);
    // The photo part is not a parameter: it is never signed.
    const SignParameters fields = Signed("POST", prepared.url, parameters, authTokenSecret);
    const QString fileName = PhotoFileName(upload.filePath);

    // Takes the first boundary that occurs nowhere in the file name, the fields or the photo,
    // since a boundary inside the content would cut a part short. After kBoundaryAttempts clashes
    // the upload is refused.
    for (int attempt = 0; attempt < kBoundaryAttempts && prepared.boundary.isEmpty(); ++attempt) {
        const QByteArray boundary = boundarySource();
        // An empty boundary counts as a clash, which also keeps it from FileContains, where the
        // needle must not be empty.
        bool clash = boundary.isEmpty() || fileName.toUtf8().contains(boundary);
        for (const SignParameter& f : fields)
            clash = clash || f.first.toUtf8().contains(boundary) || f.second.toUtf8().contains(boundary);
        // Last because it may read the whole photo; skipped once a clash is known.
        if (!clash && photo.isOpen())
            clash = FileContains(photo, boundary);
        if (!clash)
            prepared.boundary = boundary;
    }
    if (prepared.boundary.isEmpty()) {
        prepared.refusal = Tr("The upload could not be prepared: every boundary tried occurs in what is sent.");
        return prepared;
    }
    prepared.head = MultipartHead(prepared.boundary, fields, fileName, PhotoContentType(start));
    prepared.tail = MultipartTail(prepared.boundary);
    return prepared;
}

int QtFlickrPrivate::sendPhoto(const QtfUpload& upload, const QtfElementRequest& wanted, void* userData)
{
    const PreparedUpload prepared = PrepareUpload(upload);
    if (!prepared.refusal.isEmpty())
        return Refuse(prepared.refusal, userData);
    QNetworkRequest request = MakeRequest(prepared.url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "multipart/form-data; boundary=" + prepared.boundary);
    FlickrUploadBody* body = prepared.OpenBody();
    QNetworkReply* reply = network->post(request, body);
    // post() does not take ownership of the device, which has to outlive the sending. As a child
    // of the reply it is deleted together with it.
    body->setParent(reply);
    connect(reply, &QNetworkReply::uploadProgress, this, &QtFlickrPrivate::uploadProgress);
    return Track(reply, wanted, userData, QtfPending::Answer::Rsp);
}

int QtFlickrPrivate::ProgressPercent(qint64 bytesSent, qint64 bytesTotal)
{
    if (bytesTotal < 0)
        return -1;
    if (bytesTotal == 0)
        return 100;
    // Rounds to the nearest percent: 2 of 3 bytes is 66.67, plus 0.5 is 67.17, cut to 67. A total
    // of zero was handled above and never becomes a divisor.
    return static_cast<int>(std::floor(double(bytesSent) / double(bytesTotal) * 100.0 + 0.5));
}

void QtFlickrPrivate::uploadProgress(qint64 bytesSent, qint64 bytesTotal)
{
    emit owner->uploadProgress(ProgressPercent(bytesSent, bytesTotal));
}

// --- answers -------------------------------------------------------------

QString QtFlickrPrivate::FailureText(QNetworkReply* reply, const QtfPending& entry) const
{
    // The client's own reasons come first, because after abort() the reply itself reports only a
    // cancelled operation. Then the certificate, then the HTTP status, and last the network
    // layer's text.
    switch (entry.stop) {
    case QtfPending::Stop::RedirectRefused:
        return Tr("The server sent the request on to another address; it was not followed.");
    case QtfPending::Stop::AnswerTooLarge:
        return Tr("The server's answer is too large.");
    case QtfPending::Stop::None:
        break;
    }
    if (!entry.certificateProblem.isEmpty())
        return Tr("The server's certificate was refused: %1").arg(entry.certificateProblem);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Below 300 the server did answer well and the failure lies in the transfer, so the network
    // layer's text further down says more.
    if (status.isValid() && status.toInt() >= 300) {
        QString text =
            Tr("The server answered %1 %2.")
                .arg(status.toInt())
                .arg(Printable(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray(), 80));
        // The token requests say what was wrong in the answer's body.
        if (entry.answer == QtfPending::Answer::Form) {
            for (const auto& field : FormFields(entry.body)) {
                if (field.first == QLatin1String("oauth_problem"))
                    text += QLatin1Char(' ') + Printable(field.second.toLatin1(), 64);
            }
        }
        return text.simplified();
    }
    return Tr("The request to the server failed: %1").arg(WithoutAddresses(reply->errorString()));
}

void QtFlickrPrivate::replyFinished(QNetworkReply* reply)
{
    const bool known = pending.contains(reply);
    // A copy, so that it can be used after the entry has left `pending`.
    QtfPending entry = pending.value(reply);
    // Picks up what readyRead did not deliver. Asking for one byte more than still fits is what
    // reveals an overlong answer: with 10 bytes of room, up to 11 are read and the size check
    // below trips.
    if (known && entry.stop == QtfPending::Stop::None)
        entry.body += reply->read(kMaxAnswerBytes + 1 - entry.body.size());
    if (entry.body.size() > kMaxAnswerBytes) {
        entry.stop = QtfPending::Stop::AnswerTooLarge;
        entry.body.clear();
    }

    // The members still hold the previous answer, and the parsers only add to `response` and set
    // `error` when something is wrong.
    response = QtfResponse();
    error.code = QtfError::NoError;
    error.message = QStringLiteral("No Errors");
    if (reply->error() != QNetworkReply::NoError || entry.stop != QtfPending::Stop::None) {
        error.code = QtfError::NetworkError;
        error.message = FailureText(reply, entry);
    } else if (known) {
        if (entry.answer == QtfPending::Answer::Form)
            parseFormAnswer(entry.body);
        else
            parseResponse(entry.body, QStringLiteral("rsp"), entry.wanted);
    }

    // The entry goes before the signal: a handler may send new requests or
    // run an event loop in which other replies finish.
    pending.remove(reply);
    reply->disconnect(this);
    // Not deleted directly, as this runs inside a signal of the reply.
    reply->deleteLater();
    emit owner->requestFinished(entry.requestId, response, error, entry.userData);
}

void QtFlickrPrivate::parseFormAnswer(const QByteArray& body)
{
    for (const auto& field : FormFields(body)) {
        QtfElement element;
        element.text = field.second;
        response.elements.insert(field.first, element);
    }
    // Both are needed to sign any later request. When one is missing, the fields read so far stay
    // in the response beside the error.
    if (!response.elements.contains(QStringLiteral("oauth_token")) ||
        !response.elements.contains(QStringLiteral("oauth_token_secret"))) {
        error.code = QtfError::AnswerError;
        error.message = Tr("The server's answer holds no token.");
    }
}

void QtFlickrPrivate::parseResponse(const QByteArray& body, const QString& rootName, const QtfElementRequest& wanted)
{
    // The reader is reused between answers; clear() drops the old data and any error raised on it.
    xml.clear();
    xml.addData(body);
    while (!xml.atEnd() && !xml.hasError()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        // Only the root element gets here, since both branches below read on past its children.
        if (xml.name() != rootName) {
            xml.raiseError(QCoreApplication::translate("QObject", "The file is not an RSP file."));
            break;
        }
        // Any other value, or no "stat" at all, is treated as a failure answer.
        if (xml.attributes().value(QLatin1String("stat")) == QLatin1String("ok")) {
            while (!xml.atEnd() && !xml.hasError()) {
                xml.readNext();
                // Wanted elements are matched by name at any depth below the root.
                if (xml.isStartElement() && wanted.contains(xml.name().toString()))
                    captureElement(wanted);
            }
        } else {
            // The children of the root, up to its end tag.
            while (xml.readNextStartElement()) {
                if (xml.name() == QLatin1String("err")) {
                    bool ok = false;
                    const int code = xml.attributes().value(QLatin1String("code")).toInt(&ok);
                    // A code that is missing or not a number becomes 0.
                    error.code = ok ? code : 0;
                    error.message = xml.attributes().value(QLatin1String("msg")).toString();
                    // Moves to the end of this element, so that the loop goes on with its next
                    // sibling.
                    xml.skipCurrentElement();
                } else {
                    skipElement();
                }
            }
        }
    }
    // Comes last and so overrides a code taken from the answer: malformed XML is reported as
    // AnswerError, even when elements were captured before the fault.
    if (xml.hasError()) {
        error.code = QtfError::AnswerError;
        error.message = xml.errorString();
    }
}

void QtFlickrPrivate::captureElement(const QtfElementRequest& wanted)
{
    const QString name = xml.name().toString();
    QtfElement element;
    // Fetched before readNext below, which moves the reader off the start tag.
    const QXmlStreamAttributes attributes = xml.attributes();
    // The map's value lists the wanted attributes with commas: "id,secret" asks for two. One the
    // element lacks is stored as an empty text.
    for (const QString& attribute : wanted.value(name).split(QLatin1Char(','), Qt::SkipEmptyParts))
        element.attributes.insert(attribute, attributes.value(attribute).toString());
    xml.readNext();
    // Only text directly behind the start tag is taken; an element without any keeps an empty
    // text.
    if (xml.isCharacters())
        element.text = xml.text().toString();
    response.elements.insert(name, element);
}

// Expects the reader on a start tag and leaves it on the matching end tag. For <a><b/></a>,
// entered at a, the depth goes 1, 2, 1, 0. A damaged or truncated answer ends the loop too.
void QtFlickrPrivate::skipElement()
{
    // Counted, not recursive: a hostile answer may nest elements very deep.
    int depth = 1;
    while (depth > 0 && !xml.atEnd() && !xml.hasError()) {
        xml.readNext();
        if (xml.isStartElement())
            ++depth;
        else if (xml.isEndElement())
            --depth;
    }
}

} // namespace didora
