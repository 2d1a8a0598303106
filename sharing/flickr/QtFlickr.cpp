/*
 * Forwards the public client's calls to QtFlickrPrivate, which signs, sends and parses. The
 * constructor hands it the key, the secret and the addresses, and its answers come back as signals
 * emitted on this object. GET and POST calls differ only in the operation passed on.
 */
#include "sharing/flickr/QtFlickr.h"

#include "effects/framework/parameters/ProductIdentity.h"
#include "sharing/flickr/QtFlickrPrivate.h"

namespace didora {

QtfEndpoints QtfEndpoints::Flickr()
{
    QtfEndpoints e;
    e.rest = QUrl(QStringLiteral("https://api.flickr.com/services/rest/"));
    e.upload = QUrl(QStringLiteral("https://up.flickr.com/services/"));
    e.oauth = QUrl(QStringLiteral("https://www.flickr.com/services/oauth/"));
    return e;
}

QtFlickr::QtFlickr(const QString& apiKey, const QString& sharedSecret, const QtfEndpoints& endpoints, QObject* parent)
    : QObject(parent), impl(new QtFlickrPrivate(this, endpoints))
{
    // Lets the two argument types of requestFinished travel through queued connections.
    qRegisterMetaType<QtfResponse>();
    qRegisterMetaType<QtfError>();
    impl->apiKey = apiKey;
    impl->sharedSecret = sharedSecret;
}

// Defined here because unique_ptr needs the complete QtFlickrPrivate to delete it, and the header
// only declares that class.
QtFlickr::~QtFlickr() = default;

QtFlickr* QtFlickr::ForProduct(QObject* parent)
{
    return new QtFlickr(ProductIdentity::FlickrApiKey(), ProductIdentity::FlickrSharedSecret(), QtfEndpoints::Flickr(),
                        parent);
}

bool QtFlickr::isConfigured() const
{
    return impl->isConfigured();
}

void QtFlickr::useAuthToken(const QString& token, const QString& tokenSecret)
{
    // Read when a later method call or upload is signed; the token requests do not use this pair.
    impl->authToken = token;
    impl->authTokenSecret = tokenSecret;
}

QUrl QtFlickr::signedAuthUrl(const QString& requestToken, const QString& perms) const
{
    return impl->signedAuthUrl(requestToken, perms);
}

int QtFlickr::requestToken(void* userData)
{
    return impl->requestToken(userData);
}

int QtFlickr::accessToken(const QString& requestToken, const QString& requestTokenSecret, const QString& verifier,
                          void* userData)
{
    return impl->accessToken(requestToken, requestTokenSecret, verifier, userData);
}

int QtFlickr::callMethodGet(const QtfCall& call, const QtfElementRequest& wanted, void* userData)
{
    return impl->callMethod(call, wanted, userData, QNetworkAccessManager::GetOperation);
}

int QtFlickr::callMethodPost(const QtfCall& call, const QtfElementRequest& wanted, void* userData)
{
    return impl->callMethod(call, wanted, userData, QNetworkAccessManager::PostOperation);
}

int QtFlickr::sendPhoto(const QtfUpload& upload, const QtfElementRequest& wanted, void* userData)
{
    return impl->sendPhoto(upload, wanted, userData);
}

} // namespace didora
