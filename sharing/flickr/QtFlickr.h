#pragma once
// The Flickr web API client the upload dialog talks through: signed method
// calls, the three steps of the user's authorisation, and photo uploads with
// progress. Every answer comes back, parsed, through requestFinished.
//
// Requests are signed with OAuth 1.0a (HMAC-SHA1) under the application's key
// and secret and, once the user has signed in, the user's token and token
// secret. They travel over https only, with the certificates checked;
// redirects to another scheme, host or port are refused. Nothing the client
// does is logged, and no error message it builds holds a token, secret,
// signature or request address.
//
// Everything runs on the thread that owns the client; no locking.

#include "sharing/flickr/QtfTypes.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

namespace didora {

class QtFlickrPrivate;

class QtFlickr : public QObject {
    Q_OBJECT
public:
    /// A client for the application with this key and shared secret, talking
    /// to `endpoints`. An empty key or secret means "not configured": every
    /// request is then refused without being sent.
    QtFlickr(const QString& apiKey, const QString& sharedSecret, const QtfEndpoints& endpoints,
             QObject* parent = nullptr);
    ~QtFlickr() override;

    /// The product's client: key and secret from the product identity (empty
    /// when not configured), the service's published addresses.
    static QtFlickr* ForProduct(QObject* parent = nullptr);

    /// True when the client has a key and a secret and every address is https.
    bool isConfigured() const;

    /// Replaces the user's token and token secret (from accessToken's answer
    /// or the user's settings). An empty token means calls carry none.
    /// Requests already sent keep what they were signed with.
    void useAuthToken(const QString& token, const QString& tokenSecret);

    /// The authorisation page for a request token, to open in the user's
    /// browser: ".../authorize?oauth_token=<token>&perms=<perms>" with both
    /// values encoded. Sends nothing, takes no request id; an empty address
    /// when the authorisation service is not https.
    QUrl signedAuthUrl(const QString& requestToken, const QString& perms) const;

    /// Asks for a request token (out-of-band: the user copies a verifier from
    /// the authorisation page). The answer's elements are its fields:
    /// "oauth_token", "oauth_token_secret", "oauth_callback_confirmed".
    int requestToken(void* userData);

    /// Trades an authorised request token and the user's verifier for the
    /// user's token. The answer's elements are its fields: "oauth_token",
    /// "oauth_token_secret", "user_nsid", "username", "fullname".
    int accessToken(const QString& requestToken, const QString& requestTokenSecret, const QString& verifier,
                    void* userData);

    /// Sends the signed call as a GET request (for calls that only read).
    int callMethodGet(const QtfCall& call, const QtfElementRequest& wanted, void* userData);
    /// Sends the signed call as a POST form (for calls that change the
    /// account).
    int callMethodPost(const QtfCall& call, const QtfElementRequest& wanted, void* userData);
    /// Sends the photo as a signed multipart upload, or a replacement when
    /// the upload's photoId is not empty.
    int sendPhoto(const QtfUpload& upload, const QtfElementRequest& wanted, void* userData);

    /// The implementation, for tests that fix its random and clock sources.
    QtFlickrPrivate& Impl() const { return *impl; }

signals:
    /// Exactly once for every request id returned, when its request has
    /// ended: answered, failed or refused (a refused request ends on a later
    /// turn of the event loop, never inside the call that made it). None for
    /// requests still outstanding when the client is destroyed.
    void requestFinished(int reqId, didora::QtfResponse response, didora::QtfError err, void* userData);
    /// An upload's progress in percent (-1 when its size is unknown); the
    /// signal does not say which upload it belongs to.
    void uploadProgress(int percent);

private:
    friend class QtFlickrPrivate;
    std::unique_ptr<QtFlickrPrivate> impl;
};

} // namespace didora
