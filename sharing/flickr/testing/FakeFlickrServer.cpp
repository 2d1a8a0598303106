/*
 * Plays the photo service over TLS inside the test's own process. incomingConnection gives each
 * client a Connection that lives as long as its socket; OnReadable gathers bytes there until a
 * request is whole, records it in m_requests and passes it to Dispatch. Dispatch parks the request
 * in m_held or picks an answer from the script, the handler or ServiceAnswer, in that order, and
 * Send writes it. Endless answers are carried on by Stream each time encrypted bytes leave the
 * socket. Start must succeed before Origin or Endpoints give a usable address, because both read
 * the port being listened on.
 */
#include "sharing/flickr/testing/FakeFlickrServer.h"

#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>

#include <algorithm>
#include <memory>

#ifndef DIDORA_FLICKR_TEST_CERTIFICATES
#error "the build defines where the test certificates are made"
#endif

namespace didora::testing {

namespace {

// Upper limit of one write in Stream, and the exact length of the filler it cuts its pieces from.
constexpr qint64 kStreamChunk = 64 * 1024;
/// How much an endless answer keeps queued ahead of the client.
constexpr qint64 kStreamAhead = 256 * 1024;

// An unreadable file gives the same empty array as an empty one; the constructor then builds a
// null certificate or key from it, which Start turns into false.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/// Decodes one component of a query or form body as a web server does: "+"
/// is a space, "%XX" a byte, the bytes UTF-8.
QString FormDecode(QByteArray text)
{
    // Plus signs must go before the percent codes are decoded, or an encoded plus would turn into
    // a space as well: "a+b%2Bc" becomes "a b+c".
    text.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text));
}

void AppendForm(SignParameters& out, const QByteArray& text)
{
    for (const QByteArray& pair : text.split('&')) {
        // Splitting an empty text still gives one empty piece, so without this an empty body would
        // add a parameter with no name. "a=1&&b=2" gives two pairs.
        if (pair.isEmpty())
            continue;
        // Only the first "=" separates, so a value may hold more of them: "sig=ab=" gives "sig"
        // and "ab=". A piece without "=" is a name with an empty value.
        const int eq = pair.indexOf('=');
        out.append(
            qMakePair(FormDecode(eq < 0 ? pair : pair.left(eq)), FormDecode(eq < 0 ? QByteArray() : pair.mid(eq + 1))));
    }
}

/// The value of `name="..."` (or unquoted) in a header such as
/// Content-Disposition or Content-Type.
QByteArray HeaderParameter(const QByteArray& header, const QByteArray& name)
{
    for (QByteArray piece : header.split(';')) {
        piece = piece.trimmed();
        // The piece has to begin with the name, which keeps a search for "name" from matching
        // inside "filename=".
        if (!piece.startsWith(name + '='))
            continue;
        QByteArray value = piece.mid(name.size() + 1);
        // The length check keeps a lone quote from counting as both the opening and the closing
        // one.
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return QByteArray();
}

QByteArray StatusLine(int status, const QByteArray& reason)
{
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
}

QByteArray Enc(const QString& s)
{
    return FlickrSign::Encode(s);
}

} // namespace

// --- requests -------------------------------------------------------------

QByteArray FakeRequest::Header(const QByteArray& lowerCaseName) const
{
    // The comparison is exact and relies on OnReadable having put the names in lower case; a
    // caller passing "Host" would find nothing.
    for (const auto& h : headers) {
        if (h.first == lowerCaseName)
            return h.second;
    }
    return QByteArray();
}

QList<FakeRequest::Part> FakeRequest::Parts() const
{
    QList<Part> parts;
    const QByteArray type = Header("content-type");
    if (!type.startsWith("multipart/form-data"))
        return parts;
    const QByteArray delimiter = "--" + HeaderParameter(type, "boundary");
    // Without a boundary only the two dashes are left, and they would match anywhere in the body.
    if (delimiter.size() <= 2)
        return parts;
    // The first delimiter may stand at the very start of the body, so it is sought without a line
    // break before it, unlike the later ones.
    int pos = body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        // Two dashes after the delimiter mark the end of the body. Anything else but a line break
        // also ends the walk, and the parts found so far are returned.
        if (body.mid(pos, 2) == "--" || body.mid(pos, 2) != "\r\n")
            break;
        pos += 2;
        const int headerEnd = body.indexOf("\r\n\r\n", pos);
        if (headerEnd < 0)
            break;
        Part part;
        for (const QByteArray& line : body.mid(pos, headerEnd - pos).split('\n')) {
            const int colon = line.indexOf(':');
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-disposition") {
                part.name = HeaderParameter(value, "name");
                part.isFile = value.contains("filename=");
                part.fileName = HeaderParameter(value, "filename");
            } else if (name == "content-type") {
                part.contentType = value;
            }
        }
        const int contentStart = headerEnd + 4;
        // The line break before a delimiter belongs to the delimiter, not to the content, so a
        // file that ends in a line break of its own keeps it.
        const int next = body.indexOf("\r\n" + delimiter, contentStart);
        // A last part with no delimiter after it was cut short and is left out.
        if (next < 0)
            break;
        part.content = body.mid(contentStart, next - contentStart);
        parts.append(part);
        // Skips the line break only, so that pos stands on the delimiter again, as the top of the
        // loop expects.
        pos = next + 2;
    }
    return parts;
}

SignParameters FakeRequest::Parameters() const
{
    // Repeated names are all kept, in order of arrival, because a signature covers every one of
    // them.
    SignParameters parameters;
    const int question = target.indexOf('?');
    if (question >= 0)
        AppendForm(parameters, target.mid(question + 1));
    const QByteArray type = Header("content-type");
    if (type.startsWith("application/x-www-form-urlencoded")) {
        AppendForm(parameters, body);
    } else if (type.startsWith("multipart/form-data")) {
        for (const Part& part : Parts()) {
            // Multipart text is taken as plain UTF-8 with no form decoding: "a+b" stays "a+b"
            // here, while in a query it would be "a b".
            if (!part.isFile)
                parameters.append(qMakePair(QString::fromUtf8(part.name), QString::fromUtf8(part.content)));
        }
    }
    return parameters;
}

QString FakeRequest::Parameter(const QString& name) const
{
    // Each call decodes the query and body afresh, a multipart photo included. Of repeated names
    // the first wins.
    for (const SignParameter& p : Parameters()) {
        if (p.first == name)
            return p.second;
    }
    return QString();
}

bool FakeRequest::SignatureValid(const QString& consumerSecret, const QString& tokenSecret) const
{
    SignParameters others;
    QStringList signatures;
    for (const SignParameter& p : Parameters()) {
        if (p.first == QLatin1String("oauth_signature"))
            signatures.append(p.second);
        else
            others.append(p);
    }
    // No signature and two signatures both fail, so a request that carries it twice, say in query
    // and body, is not accepted.
    if (signatures.size() != 1)
        return false;
    // The URL is built without the query, whose parameters are already in `others` and would
    // otherwise be signed twice. The Host header brings the port along.
    const QUrl url(QStringLiteral("https://") + QString::fromLatin1(Header("host")) + QString::fromLatin1(path));
    return FlickrSign::Signature(FlickrSign::BaseString(method, url, others), consumerSecret, tokenSecret) ==
           signatures.first();
}

// --- answers --------------------------------------------------------------

FakeAnswer FakeAnswer::Rsp(const QByteArray& inner)
{
    // `inner` goes in as it stands, so the caller must pass well-formed XML or text that is
    // already escaped.
    return Raw(200, "text/xml; charset=utf-8",
               "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<rsp stat=\"ok\">\n" + inner + "\n</rsp>\n");
}

FakeAnswer FakeAnswer::RspFail(int code, const QByteArray& message)
{
    // A failed call still has HTTP status 200; only the stat attribute and the err element tell.
    // `message` is not escaped, so it must be fit for an attribute value.
    return Raw(200, "text/xml; charset=utf-8",
               "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<rsp stat=\"fail\">\n\t<err code=\"" +
                   QByteArray::number(code) + "\" msg=\"" + message + "\" />\n</rsp>\n");
}

FakeAnswer FakeAnswer::Raw(int status, const QByteArray& contentType, const QByteArray& body)
{
    FakeAnswer a;
    a.status = status;
    // Other codes get a placeholder word: 500 is sent as "500 Status".
    a.reason = status == 200 ? "OK" : status == 401 ? "Unauthorized" : status == 404 ? "Not Found" : "Status";
    a.headers.append(qMakePair(QByteArray("Content-Type"), contentType));
    a.body = body;
    return a;
}

FakeAnswer FakeAnswer::Redirect(const QByteArray& location)
{
    FakeAnswer a;
    a.status = 302;
    a.reason = "Found";
    a.headers.append(qMakePair(QByteArray("Location"), location));
    return a;
}

// --- the server -----------------------------------------------------------

struct FakeFlickrServer::Connection {
    // Owned by the server as its child object, not by this struct.
    QSslSocket* socket = nullptr;
    int number = 0;
    // Bytes received but not yet used: part of a head, or the beginning of the next request.
    QByteArray buffer;
    // False while a request's head is awaited, true from the parsed head until the last byte of
    // its body.
    bool inBody = false;
    FakeRequest request;
    // Body bytes of `request` still to come.
    qint64 remaining = 0;
    // An endless answer being sent.
    qint64 streamLeft = 0;
    bool streamChunked = false;
    // Stream is called after the bytes of any answer leave the socket, and does nothing unless
    // this is set.
    bool streaming = false;
};

// A request that `hold` keeps waiting. It is a copy, so ClearRecord can empty m_requests
// meanwhile, and the guarded pointer turns null once the socket has been deleted.
struct FakeFlickrServer::Held {
    QPointer<QSslSocket> socket;
    FakeRequest request;
};

FakeFlickrServer::FakeFlickrServer(Certificate certificate, QObject* parent)
    : QTcpServer(parent), m_certificate(certificate)
{
    const QString folder = CertificateFolder();
    // The certificate and its key share a base name, for example server.pem and server.key.
    const QString name = certificate == Certificate::Trusted      ? QStringLiteral("server")
                         : certificate == Certificate::SelfSigned ? QStringLiteral("self-signed")
                                                                  : QStringLiteral("other-host");
    m_localCertificate = QSslCertificate(ReadFile(folder + QLatin1Char('/') + name + QStringLiteral(".pem")));
    // The key is read as an elliptic-curve key; a key of another type leaves m_key null and Start
    // returns false.
    m_key = QSslKey(ReadFile(folder + QLatin1Char('/') + name + QStringLiteral(".key")), QSsl::Ec);
}

FakeFlickrServer::~FakeFlickrServer()
{
    close();
    // The sockets go here, while the members still exist; left to the QObject destructor they
    // would outlive m_requests and the rest. Disconnecting first keeps the signals of abort from
    // calling back into a server being destroyed.
    for (QSslSocket* socket : findChildren<QSslSocket*>()) {
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
}

QString FakeFlickrServer::CertificateFolder()
{
    return QStringLiteral(DIDORA_FLICKR_TEST_CERTIFICATES);
}

QList<QSslCertificate> FakeFlickrServer::TrustedAuthorities()
{
    return QSslCertificate::fromPath(CertificateFolder() + QStringLiteral("/ca.pem"));
}

bool FakeFlickrServer::Start()
{
    // Checked before listening, because a missing file would otherwise show up only later, as a
    // failed handshake in some test.
    if (m_localCertificate.isNull() || m_key.isNull() || TrustedAuthorities().isEmpty())
        return false;
    return listen(QHostAddress::LocalHost, 0);
}

QByteArray FakeFlickrServer::Origin() const
{
    return "https://127.0.0.1:" + QByteArray::number(serverPort());
}

QtfEndpoints FakeFlickrServer::Endpoints() const
{
    // The port is read now, so this must follow Start; a server that is not listening reports port
    // 0.
    QtfEndpoints e;
    const QString origin = QString::fromLatin1(Origin());
    e.rest = QUrl(origin + QStringLiteral("/services/rest/"));
    // Stops at /services/, while ServiceAnswer takes photos at /services/upload/ and
    // /services/replace/ below it.
    e.upload = QUrl(origin + QStringLiteral("/services/"));
    e.oauth = QUrl(origin + QStringLiteral("/services/oauth/"));
    e.trustedAuthorities = TrustedAuthorities();
    return e;
}

void FakeFlickrServer::ClearRecord()
{
    // Held requests, the script and the next photo id stay. Connection numbers start at 1 again,
    // so a connection still open may share its number with a new one.
    m_requests.clear();
    m_connections = 0;
    m_streamed = 0;
}

void FakeFlickrServer::incomingConnection(qintptr descriptor)
{
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // Only the two lambdas below keep this alive, so it goes away with the socket's connections
    // and never before a slot that uses it.
    auto c = std::make_shared<Connection>();
    c->socket = socket;
    // Counted before the handshake, so a client that turns the certificate down still counts as a
    // connection.
    c->number = ++m_connections;
    socket->setLocalCertificate(m_localCertificate);
    socket->setPrivateKey(m_key);
    socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    connect(socket, &QSslSocket::readyRead, this, [this, c] { OnReadable(c.get()); });
    // Signals that data has left for the network and there is room for more of an endless answer.
    connect(socket, &QSslSocket::encryptedBytesWritten, this, [this, c] { Stream(c.get()); });
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    // A client closing its side is the normal end and is left to run its course; any other error,
    // such as a failed handshake, drops the socket at once.
    connect(socket, &QAbstractSocket::errorOccurred, this, [socket](QAbstractSocket::SocketError e) {
        if (e != QAbstractSocket::RemoteHostClosedError)
            socket->abort();
    });
    // Comes last, as the handshake needs the certificate and key set above.
    socket->startServerEncryption();
}

void FakeFlickrServer::OnReadable(Connection* c)
{
    c->buffer += c->socket->readAll();
    // One read may bring part of a head, a whole request or several, so the loop goes on until the
    // buffer holds nothing it can finish.
    while (true) {
        if (!c->inBody) {
            const int end = c->buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            FakeRequest request;
            request.connection = c->number;
            const QList<QByteArray> lines = c->buffer.left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.target = first.value(1);
            const int question = request.target.indexOf('?');
            request.path = question < 0 ? request.target : request.target.left(question);
            for (int i = 1; i < lines.size(); ++i) {
                const int colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.append(
                        qMakePair(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed()));
            }
            c->buffer.remove(0, end + 4);
            c->request = request;
            // Content-Length alone tells where a body ends. Without the header this is 0, and the
            // request is complete as soon as its head is.
            c->remaining = request.Header("content-length").toLongLong();
            c->inBody = true;
            // A client that asked this may hold back its body until it gets the interim answer.
            if (request.Header("expect").toLower() == "100-continue")
                c->socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        }
        // Never takes more than this body: with 10 bytes remaining and 25 in the buffer, 10 are
        // taken and 15 stay for the next request.
        const qint64 take = qMin<qint64>(c->remaining, c->buffer.size());
        if (keepBodies)
            c->request.body += c->buffer.left(int(take));
        // Counted even when the bytes are dropped, so the reset below works with keepBodies off.
        c->request.bodySize += take;
        c->remaining -= take;
        c->buffer.remove(0, int(take));
        // Tested before completeness, so a body of exactly the limit is reset too, and a limit of
        // 0 resets even a request without a body. Data comes in blocks, so bodySize may end up
        // above the limit.
        if (resetAfterBodyBytes >= 0 && c->request.bodySize >= resetAfterBodyBytes) {
            m_requests.push_back(c->request);
            c->socket->abort();
            return;
        }
        if (c->remaining > 0)
            return;
        c->inBody = false;
        // Recorded first, because Dispatch reads the request back from the end of m_requests.
        m_requests.push_back(c->request);
        Dispatch(c);
        if (c->buffer.isEmpty() || c->socket->state() != QAbstractSocket::ConnectedState)
            return;
    }
}

void FakeFlickrServer::Dispatch(Connection* c)
{
    // Refers into the vector, so `hold` and `handler` must not call ClearRecord: the request is
    // still used after they return.
    const FakeRequest& request = m_requests.back();
    // A held request leaves the script untouched; its entries go to the requests that are not
    // held.
    if (hold && hold(request)) {
        m_held.push_back(Held{QPointer<QSslSocket>(c->socket), request});
        return;
    }
    std::optional<FakeAnswer> answer;
    // The handler is not asked while the script still has entries.
    if (!script.empty()) {
        answer = script.front();
        script.pop_front();
    } else if (handler) {
        answer = handler(request);
    }
    Send(c, answer ? *answer : ServiceAnswer(request));
}

int FakeFlickrServer::OpenConnections() const
{
    // A closed socket remains a child until its deferred deletion runs, which is why the state is
    // checked and the children are not simply counted.
    const QList<QSslSocket*> sockets = findChildren<QSslSocket*>(QString(), Qt::FindDirectChildrenOnly);
    return int(std::count_if(sockets.begin(), sockets.end(),
                             [](const QSslSocket* s) { return s->state() != QAbstractSocket::UnconnectedState; }));
}

int FakeFlickrServer::HeldCount() const
{
    return int(m_held.size());
}

void FakeFlickrServer::ReleaseHeld()
{
    std::vector<Held> held;
    // Emptied before answering, so HeldCount is 0 at once and no request is answered twice.
    held.swap(m_held);
    for (const Held& h : held) {
        if (!h.socket || h.socket->state() != QAbstractSocket::ConnectedState)
            continue;
        // Script and handler are passed over here; a released request always gets the service's
        // own answer.
        const FakeAnswer answer = ServiceAnswer(h.request);
        QByteArray head = StatusLine(answer.status, answer.reason);
        for (const auto& header : answer.headers)
            head += header.first + ": " + header.second + "\r\n";
        h.socket->write(head + "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n\r\n" + answer.body);
    }
}

void FakeFlickrServer::Send(Connection* c, const FakeAnswer& answer)
{
    QByteArray head = StatusLine(answer.status, answer.reason);
    for (const auto& h : answer.headers)
        head += h.first + ": " + h.second + "\r\n";
    switch (answer.kind) {
    case FakeAnswer::Kind::Normal:
        c->socket->write(head + "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n\r\n" + answer.body);
        break;
    case FakeAnswer::Kind::Truncated:
        // Declares the full length but sends only the beginning, so the client can tell that bytes
        // are missing.
        c->socket->write(head + "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n\r\n" +
                         answer.body.left(int(answer.truncateAt)));
        c->socket->flush();
        // Unlike abort, this lets the queued bytes go out before closing, so the client does
        // receive the partial body.
        c->socket->disconnectFromHost();
        break;
    case FakeAnswer::Kind::Endless:
        c->streamLeft = answer.streamBytes;
        c->streamChunked = answer.chunked;
        c->streaming = true;
        c->socket->write(head + (answer.chunked
                                     ? QByteArray("Transfer-Encoding: chunked\r\n\r\n")
                                     : "Content-Length: " + QByteArray::number(answer.streamBytes) + "\r\n\r\n"));
        // Fills the queue for the first time; the socket's encryptedBytesWritten signal calls for
        // the rest.
        Stream(c);
        break;
    }
}

void FakeFlickrServer::Stream(Connection* c)
{
    // Built once. The line is 32 bytes long, so 2048 of them fill a chunk exactly and pieces join
    // without a broken element.
    static const QByteArray filler = [] {
        QByteArray f;
        while (f.size() < kStreamChunk)
            f += "<photo id=\"1\" title=\"filler\" />\n";
        return f.left(int(kStreamChunk));
    }();
    // Counts both plain and encrypted bytes still waiting, so memory stays bounded and the
    // streamed total runs only a little ahead of what the client takes.
    while (c->streaming && c->socket->state() == QAbstractSocket::ConnectedState &&
           c->socket->encryptedBytesToWrite() + c->socket->bytesToWrite() < kStreamAhead) {
        const QByteArray piece = filler.left(int(qMin(kStreamChunk, c->streamLeft)));
        // Each chunk is led by its size in hexadecimal: 65536 bytes are announced as "10000".
        if (c->streamChunked)
            c->socket->write(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
        else
            c->socket->write(piece);
        c->streamLeft -= piece.size();
        m_streamed += piece.size();
        if (c->streamLeft <= 0) {
            // A chunk of size zero tells the client that the body is complete.
            if (c->streamChunked)
                c->socket->write("0\r\n\r\n");
            c->streaming = false;
        }
    }
}

FakeAnswer FakeFlickrServer::ServiceAnswer(const FakeRequest& request)
{
    const auto refused = [](const QByteArray& problem) {
        return FakeAnswer::Raw(401, "text/plain; charset=utf-8", "oauth_problem=" + problem);
    };
    const QByteArray path = request.path;
    const bool oauthCall = path.contains("/services/oauth/");
    // Without bodies a key sent in a form cannot be seen, so the check is left out then.
    // Authorisation calls are refused with a 401 in plain text, other calls with a failed rsp.
    if (keepBodies && request.Parameter(QStringLiteral("oauth_consumer_key")) != account.consumerKey)
        return oauthCall ? refused("consumer_key_unknown")
                         : FakeAnswer::RspFail(100, "Invalid API Key (Key not found)");

    if (path.endsWith("/services/oauth/request_token")) {
        // No token exists at this step, so the token secret is empty.
        if (!request.SignatureValid(account.consumerSecret, QString()))
            return refused("signature_invalid");
        if (request.Parameter(QStringLiteral("oauth_callback")).isEmpty())
            return refused("parameter_absent");
        return FakeAnswer::Raw(200, "text/plain; charset=utf-8",
                               "oauth_callback_confirmed=true&oauth_token=" + Enc(account.requestToken) +
                                   "&oauth_token_secret=" + Enc(account.requestTokenSecret));
    }
    if (path.endsWith("/services/oauth/access_token")) {
        // The token comes before the signature, since it decides whose secret the signature is
        // checked with.
        if (request.Parameter(QStringLiteral("oauth_token")) != account.requestToken)
            return refused("token_rejected");
        if (!request.SignatureValid(account.consumerSecret, account.requestTokenSecret))
            return refused("signature_invalid");
        if (request.Parameter(QStringLiteral("oauth_verifier")) != account.verifier)
            return refused("verifier_invalid");
        return FakeAnswer::Raw(200, "text/plain; charset=utf-8",
                               "fullname=" + Enc(account.fullname) + "&oauth_token=" + Enc(account.accessToken) +
                                   "&oauth_token_secret=" + Enc(account.accessTokenSecret) +
                                   "&user_nsid=" + Enc(account.userNsid) + "&username=" + Enc(account.username));
    }

    const bool rest = path.endsWith("/services/rest/") || path.endsWith("/services/rest");
    const bool upload = path.endsWith("/services/upload/");
    const bool replace = path.endsWith("/services/replace/");
    if (!rest && !upload && !replace)
        return FakeAnswer::Raw(404, "text/plain", "Not found");
    // Stands before the token and signature checks, which need parameters from the body. Any of
    // the three paths gets a new photo id here.
    if (!keepBodies)
        return FakeAnswer::Rsp("<photoid>" + QByteArray::number(m_nextPhotoId++) + "</photoid>");

    const QString token = request.Parameter(QStringLiteral("oauth_token"));
    // An empty token passes: method calls may be made without a user, and only upload and replace
    // demand one below.
    if (!token.isEmpty() && token != account.accessToken)
        return FakeAnswer::RspFail(98, "Invalid auth token");
    if ((upload || replace) && token.isEmpty())
        return FakeAnswer::RspFail(99, "Insufficient permissions. Method requires write privileges; none granted.");
    // Signed with the token's secret only when a token was sent.
    if (!request.SignatureValid(account.consumerSecret, token.isEmpty() ? QString() : account.accessTokenSecret))
        return FakeAnswer::RspFail(96, "Invalid signature");
    if (rest)
        return FakeAnswer::Rsp(methodAnswers.value(request.Parameter(QStringLiteral("method"))));

    QByteArray photo;
    // Tells a photo part that is missing (error 2) from one that is there but empty (error 3).
    bool hasPhoto = false;
    for (const FakeRequest::Part& part : request.Parts()) {
        if (part.isFile && part.name == "photo") {
            photo = part.content;
            hasPhoto = true;
        }
    }
    if (!hasPhoto)
        return FakeAnswer::RspFail(2, "No photo specified");
    if (photo.isEmpty())
        return FakeAnswer::RspFail(3, "General upload failure");
    // Ids count up from 1000, so two uploads never get the same one from this server.
    if (upload)
        return FakeAnswer::Rsp("<photoid>" + QByteArray::number(m_nextPhotoId++) + "</photoid>");
    // A replaced photo keeps its id, so the one sent is given back and the counter stays put.
    const QByteArray id = request.Parameter(QStringLiteral("photo_id")).toUtf8();
    if (id.isEmpty())
        return FakeAnswer::RspFail(1, "Photo not found");
    return FakeAnswer::Rsp("<photoid secret=\"abcdef\" originalsecret=\"123456\">" + id + "</photoid>");
}

} // namespace didora::testing
