#pragma once
// The implementation of QtFlickr: builds and signs requests, owns the network
// manager, reads and parses every answer and hands it to the facade.

#include "sharing/flickr/FlickrSign.h"
#include "sharing/flickr/FlickrUploadBody.h"
#include "sharing/flickr/QtfTypes.h"

#include <QByteArray>
#include <QMap>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QXmlStreamReader>

#include <functional>

class QNetworkReply;
class QNetworkRequest;

namespace didora {

class QtFlickr;

/// What the client keeps for each reply still outstanding.
struct QtfPending {
    /// How the answer is read.
    enum class Answer {
        /// An "rsp" document (method calls and uploads).
        Rsp,
        /// A form-encoded list of fields (the token requests).
        Form,
    };
    /// Why the client itself ended the reply, if it did.
    enum class Stop {
        None,
        RedirectRefused,
        AnswerTooLarge,
    };

    void* userData = nullptr;
    QtfElementRequest wanted;
    int requestId = 0;
    Answer answer = Answer::Rsp;
    Stop stop = Stop::None;
    /// Why the server's certificate was refused, if it was.
    QString certificateProblem;
    /// The answer's bytes read so far (never more than kMaxAnswerBytes).
    QByteArray body;
};

class QtFlickrPrivate : public QObject {
    Q_OBJECT
public:
    /// The largest answer read; a longer one ends its request with an error.
    /// The service's answers are a few kilobytes.
    static constexpr qint64 kMaxAnswerBytes = 8 * 1024 * 1024;
    /// Boundaries tried before an upload is given up (each one that occurs
    /// in a field or in the photo is replaced).
    static constexpr int kBoundaryAttempts = 8;

    QtFlickrPrivate(QtFlickr* owner, const QtfEndpoints& endpoints);
    ~QtFlickrPrivate() override;

    int callMethod(const QtfCall& call, const QtfElementRequest& wanted, void* userData,
                   QNetworkAccessManager::Operation operation);
    QUrl signedAuthUrl(const QString& requestToken, const QString& perms) const;
    int requestToken(void* userData);
    int accessToken(const QString& requestToken, const QString& requestTokenSecret, const QString& verifier,
                    void* userData);
    int sendPhoto(const QtfUpload& upload, const QtfElementRequest& wanted, void* userData);
    bool isConfigured() const;

    /// An upload as it will be sent: the body is `head`, the photo file's
    /// bytes, `tail`.
    struct PreparedUpload {
        QUrl url;
        QByteArray boundary;
        QByteArray head;
        QString photoPath;
        qint64 photoSize = 0;
        QByteArray tail;
        /// Why it must not be sent; empty when it may.
        QString refusal;

        /// The body as a device that reads the photo from its file.
        FlickrUploadBody* OpenBody(QObject* parent = nullptr) const;
    };
    /// Signs the fields, picks a boundary that occurs nowhere in the fields
    /// or the photo, and writes what comes before and after the photo.
    PreparedUpload PrepareUpload(const QtfUpload& upload) const;

    /// Fills `response` and `error` from an answer document whose root must
    /// be `rootName`.
    void parseResponse(const QByteArray& body, const QString& rootName, const QtfElementRequest& wanted);
    /// Fills `response` and `error` from a form-encoded token answer.
    void parseFormAnswer(const QByteArray& body);

    /// An upload's progress in percent: -1 when the total is unknown, 100
    /// when there is nothing to send, else sent / total rounded to the
    /// nearest whole number, halves up.
    static int ProgressPercent(qint64 bytesSent, qint64 bytesTotal);
    /// What the photo part names the file: the base name of `filePath`
    /// without `"`, CR and LF.
    static QString PhotoFileName(const QString& filePath);
    /// The photo's media type, from its first bytes ("image/jpeg" for JPEG,
    /// as upload copies are).
    static QByteArray PhotoContentType(const QByteArray& head);
    /// What comes before the photo's bytes in an upload's body: one part
    /// for each of `fields`, in their order, then the photo part's header.
    static QByteArray MultipartHead(const QByteArray& boundary, const SignParameters& fields, const QString& fileName,
                                    const QByteArray& contentType);
    /// What comes after the photo's bytes: the closing line.
    static QByteArray MultipartTail(const QByteArray& boundary);

    // Fields, in the order the client keeps them.
    QString authToken;
    QString authTokenSecret;
    QString apiKey;
    QString sharedSecret;
    QNetworkAccessManager* network = nullptr;
    QXmlStreamReader xml;
    QtfResponse response;
    QMap<QNetworkReply*, QtfPending> pending;
    QtfError error;
    QtFlickr* owner = nullptr;
    int requestCounter = 0;
    QtfEndpoints endpoints;

    // Sources of the values that differ from one request to the next; tests
    // replace them to get fixed bodies.
    /// The "oauth_nonce" of a request (default: 16 random bytes from the
    /// system generator, in hexadecimal).
    std::function<QString()> nonceSource;
    /// The "oauth_timestamp" (default: seconds since 1970).
    std::function<qint64()> clockSource;
    /// A multipart boundary candidate (default: 15 characters "1" to "9" and
    /// "b" to "x" from the system generator).
    std::function<QByteArray()> boundarySource;

public slots:
    void replyFinished(QNetworkReply* reply);
    void uploadProgress(qint64 bytesSent, qint64 bytesTotal);

private:
    /// The oauth_ parameters of a request signed with `token` (none when
    /// empty), added to `parameters`, replacing any of the same name.
    void AddOAuthParameters(QMap<QString, QString>& parameters, const QString& token) const;
    /// `parameters` plus "oauth_signature" for a request of `method` to `url`.
    SignParameters Signed(const QByteArray& method, const QUrl& url, const QMap<QString, QString>& parameters,
                          const QString& tokenSecret) const;
    /// A request to `url` with the client's TLS settings and redirect policy.
    QNetworkRequest MakeRequest(const QUrl& url) const;
    /// Why a request to `url` must not be sent; empty when it may.
    QString RefusalFor(const QUrl& url) const;
    /// Takes the next request id and ends it with `err` on a later turn of
    /// the event loop, sending nothing.
    int Refuse(const QString& message, void* userData);
    /// Takes the next request id and records `reply` under it.
    int Track(QNetworkReply* reply, const QtfElementRequest& wanted, void* userData, QtfPending::Answer answer);
    int SendTokenRequest(const QUrl& url, const QMap<QString, QString>& parameters, const QString& token,
                         const QString& tokenSecret, void* userData);
    void ReadAvailable(QNetworkReply* reply);
    void OnRedirected(QNetworkReply* reply, const QUrl& target);
    void captureElement(const QtfElementRequest& wanted);
    void skipElement();
    /// The error text of a failed reply, with no request address in it.
    QString FailureText(QNetworkReply* reply, const QtfPending& entry) const;

    QSslConfiguration m_ssl;
};

} // namespace didora
