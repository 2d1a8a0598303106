#pragma once
// A fake Flickr service for the client's tests, the upload dialog's tests and
// the upload benchmark: an HTTPS server on 127.0.0.1 only, presenting a
// certificate of a test authority that only the test's client configuration
// trusts (made at build time; see make-test-certificates.sh).
//
// By default it plays the service: it checks every request's OAuth signature
// against the parameters as it decoded them itself, hands out a request
// token, trades it with the verifier for the user's token, answers method
// calls (with the answers a test sets) and takes uploads. A test can put
// answers of its own in front (a script, or a handler), including broken
// ones: cut short, endless, a redirect, a reset mid-upload.
//
// It records every request it receives. It logs nothing. It runs on the
// thread that owns it; the event loop must turn for it to answer.

#include "sharing/flickr/FlickrSign.h"
#include "sharing/flickr/QtfTypes.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

class QSslSocket;

namespace didora::testing {

/// One request as the server received it.
struct FakeRequest {
    /// One part of a multipart body.
    struct Part {
        QByteArray name;
        /// Empty for a text field.
        QByteArray fileName;
        QByteArray contentType;
        QByteArray content;
        bool isFile = false;
    };

    QByteArray method;
    /// The path and query as sent.
    QByteArray target;
    /// The path alone.
    QByteArray path;
    /// Header names in lower case, values as sent, in order.
    QList<QPair<QByteArray, QByteArray>> headers;
    /// The body (empty when the server keeps no bodies).
    QByteArray body;
    qint64 bodySize = 0;
    /// The connection it came on (1 for the server's first).
    int connection = 0;

    /// A header's value (the first of that name), empty when absent.
    QByteArray Header(const QByteArray& lowerCaseName) const;
    /// The parts of a multipart body, in order; none for other bodies.
    QList<Part> Parts() const;
    /// The text parameters as a server decodes them: those of the query, then
    /// those of a form body ("+" read as a space) or the text fields of a
    /// multipart body. File parts are no parameters.
    SignParameters Parameters() const;
    /// The value of the parameter `name`, empty when absent.
    QString Parameter(const QString& name) const;
    /// Whether "oauth_signature" is the signature of the other parameters as
    /// decoded here, for this method and the address the request was sent to
    /// (its Host header and path), under the two secrets.
    bool SignatureValid(const QString& consumerSecret, const QString& tokenSecret) const;
};

/// An answer the server sends.
struct FakeAnswer {
    enum class Kind {
        /// Status line, headers and the whole body.
        Normal,
        /// Declares `body`'s length, sends `truncateAt` bytes of it and closes.
        Truncated,
        /// Sends `streamBytes` bytes of XML-ish filler, as fast as the client
        /// reads, with a Content-Length or (`chunked`) without.
        Endless,
    };

    Kind kind = Kind::Normal;
    int status = 200;
    QByteArray reason = "OK";
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    qint64 truncateAt = 0;
    qint64 streamBytes = 0;
    bool chunked = false;

    /// `<rsp stat="ok">inner</rsp>`, as text/xml.
    static FakeAnswer Rsp(const QByteArray& inner);
    /// `<rsp stat="fail"><err code=".." msg=".."/></rsp>`.
    static FakeAnswer RspFail(int code, const QByteArray& message);
    /// Any status, media type and body.
    static FakeAnswer Raw(int status, const QByteArray& contentType, const QByteArray& body);
    /// A 302 to `location`.
    static FakeAnswer Redirect(const QByteArray& location);
};

/// The account the simulated service knows.
struct FakeAccount {
    QString consumerKey = QStringLiteral("0123456789abcdef0123456789abcdef");
    QString consumerSecret = QStringLiteral("fedcba9876543210");
    QString requestToken = QStringLiteral("72157700000000000-request");
    QString requestTokenSecret = QStringLiteral("r3qu3st+s3cr3t/");
    QString verifier = QStringLiteral("123-456-789");
    QString accessToken = QStringLiteral("72157711111111111-access");
    QString accessTokenSecret = QStringLiteral("acc3ss+s3cr3t=");
    QString userNsid = QStringLiteral("12345678@N00");
    QString username = QStringLiteral("shutterbug");
    QString fullname = QStringLiteral("Jane Photographer");
};

class FakeFlickrServer : public QTcpServer {
    Q_OBJECT
public:
    enum class Certificate {
        /// Issued by the test authority for 127.0.0.1 and localhost.
        Trusted,
        /// Issued by itself: no client trusts it.
        SelfSigned,
        /// Issued by the test authority for another host name.
        OtherHost,
    };

    explicit FakeFlickrServer(Certificate certificate = Certificate::Trusted, QObject* parent = nullptr);
    ~FakeFlickrServer() override;

    /// Listens on 127.0.0.1, on a free port; false when it cannot (or the
    /// test certificates are missing).
    bool Start();
    /// "https://127.0.0.1:<port>".
    QByteArray Origin() const;
    /// The client's addresses for this server, trusting the test authority
    /// only.
    QtfEndpoints Endpoints() const;

    /// The test authority, and the folder of the test certificates.
    static QList<QSslCertificate> TrustedAuthorities();
    static QString CertificateFolder();

    FakeAccount account;
    /// The answer of a method call by method name, inside `<rsp stat="ok">`;
    /// a method without one answers an empty "ok".
    QMap<QString, QByteArray> methodAnswers;
    /// Answers sent, in order, before the service answers for itself.
    std::deque<FakeAnswer> script;
    /// Asked first for every request: an answer, or none to go on.
    std::function<std::optional<FakeAnswer>(const FakeRequest&)> handler;
    /// Asked for every request before any answer is chosen: true keeps the
    /// request waiting, unanswered, until ReleaseHeld (a slow service).
    std::function<bool(const FakeRequest&)> hold;
    /// Whether request bodies are kept (and signatures checked); off for
    /// the benchmark, whose uploads are only counted.
    bool keepBodies = true;
    /// When not negative, every connection is reset, with no answer, once
    /// this many bytes of a request's body have arrived (the request is
    /// recorded as far as it came).
    qint64 resetAfterBodyBytes = -1;

    const std::vector<FakeRequest>& Requests() const { return m_requests; }
    /// Connections accepted.
    int Connections() const { return m_connections; }
    /// Connections whose client has not closed them yet (what a closed one
    /// sent has all been read).
    int OpenConnections() const;
    /// Bytes of endless answers sent so far.
    qint64 StreamedBytes() const { return m_streamed; }
    /// Requests kept waiting by `hold`, and answering them now as the
    /// service would (those whose connection has gone are dropped).
    int HeldCount() const;
    void ReleaseHeld();
    /// Forgets the recorded requests and counts.
    void ClearRecord();

    /// What the simulated service answers to `request`.
    FakeAnswer ServiceAnswer(const FakeRequest& request);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    struct Connection;
    void OnReadable(Connection* c);
    void Dispatch(Connection* c);
    void Send(Connection* c, const FakeAnswer& answer);
    void Stream(Connection* c);

    Certificate m_certificate;
    QSslCertificate m_localCertificate;
    QSslKey m_key;
    std::vector<FakeRequest> m_requests;
    int m_connections = 0;
    qint64 m_streamed = 0;
    int m_nextPhotoId = 1000;
    struct Held;
    std::vector<Held> m_held;
};

} // namespace didora::testing
