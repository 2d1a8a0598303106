// Request signing against published examples and values computed outside
// this code (Python's urllib and hmac).

#include "sharing/flickr/FlickrSign.h"
#include "sharing/flickr/tests/Printers.h"

#include <gtest/gtest.h>

namespace didora {
namespace {

// The base string and the signature over it are checked apart, so a failure tells wrong text from
// a wrong key or hash.
TEST(FlickrSignTest, MatchesTheProtectedResourceExampleOfRfc5849)
{
    // RFC 5849 section 1.2: the final request for the photo.
    const SignParameters parameters = {
        {"file", "vacation.jpg"},
        {"size", "original"},
        {"oauth_consumer_key", "dpf43f3p2l4k3l03"},
        {"oauth_token", "nnpp935s01sl7vtp"},
        {"oauth_signature_method", "HMAC-SHA1"},
        {"oauth_timestamp", "137131202"},
        {"oauth_nonce", "chapoH"},
    };
    // The parameters are not listed in signing order: "size" stands second above but ends the base
    // string, and "oauth_nonce" moves up to follow "oauth_consumer_key". The expected text thus
    // checks sorting as well as encoding.
    const QByteArray base = FlickrSign::BaseString("GET", QUrl("http://photos.example.net/photos"), parameters);
    EXPECT_EQ(base, QByteArray("GET&http%3A%2F%2Fphotos.example.net%2Fphotos&file%3Dvacation.jpg%26oauth_consumer_"
                               "key%3Ddpf43f3p2l4k3l03%26oauth_nonce%3DchapoH%26oauth_signature_method%3DHMAC-"
                               "SHA1%26oauth_timestamp%3D137131202%26oauth_token%3Dnnpp935s01sl7vtp%26size%"
                               "3Doriginal"));
    // The consumer secret goes first, then the token secret. The 20-byte digest comes back as
    // Base64 text, 28 characters with one "=" of padding.
    EXPECT_EQ(FlickrSign::Signature(base, "kd94hf93k423kf44", "pfsferu6ol9j7j98"),
              QStringLiteral("MdpQcU8iPSUjWoN/UDMsK2sui9I="));
}

// Values go in decoded, so "=%3D" is literal text: encoded once it is "%3D%253D", and in the base
// string "%253D%25253D". A parameter with an empty value still counts and keeps its "=", as
// "c2%3D" shows.
TEST(FlickrSignTest, MatchesTheBaseStringExampleOfRfc5849)
{
    // RFC 5849 section 3.4.1.1: query and form parameters, a repeated name
    // (sorted by value), reserved characters and spaces, given decoded.
    const SignParameters parameters = {
        {"b5", "=%3D"},
        {"a3", "a"},
        {"c@", ""},
        {"a2", "r b"},
        {"oauth_consumer_key", "9djdj82h48djs9d2"},
        {"oauth_token", "kkg2d1bg8f75shh5"},
        {"oauth_signature_method", "HMAC-SHA1"},
        {"oauth_timestamp", "137131201"},
        {"oauth_nonce", "7d8f3e4a"},
        {"c2", ""},
        {"a3", "2 q"},
    };
    // Sorting looks at the encoded names. "c@" becomes "c%40", and "%" is below "2", so it
    // precedes "c2"; compared raw, "@" would put it after. The two "a3" entries swap places
    // because "2" is below "a".
    EXPECT_EQ(FlickrSign::BaseString("POST", QUrl("http://example.com/request"), parameters),
              QByteArray("POST&http%3A%2F%2Fexample.com%2Frequest&a2%3Dr%2520b%26a3%3D2%2520q%26a3%3Da%26b5%3D%"
                         "253D%25253D%26c%2540%3D%26c2%3D%26oauth_consumer_key%3D9djdj82h48djs9d2%26oauth_nonce%"
                         "3D7d8f3e4a%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D137131201%26oauth_"
                         "token%3Dkkg2d1bg8f75shh5"));
}

// The host goes to lower case, a port is dropped only when it is the scheme's default (80 for
// http, 443 for https), and an empty path becomes "/". Escapes already in the path, like "%20",
// stay as they are.
TEST(FlickrSignTest, BaseStringAddressKeepsOnlySchemeHostPortAndPath)
{
    struct Case {
        const char* url;
        const char* expected;
    };
    const Case cases[] = {
        // RFC 5849 section 3.4.1.2.
        {"http://EXAMPLE.COM:80/r%20v/X?id=123", "http://example.com/r%20v/X"},
        {"https://www.example.net:8080/?q=1", "https://www.example.net:8080/"},
        {"https://api.flickr.com:443/services/rest/", "https://api.flickr.com/services/rest/"},
        {"https://user:pw@127.0.0.1:4431/services/upload/#part", "https://127.0.0.1:4431/services/upload/"},
        {"https://up.flickr.com", "https://up.flickr.com/"},
        // An IPv6 host keeps its brackets, in lower case, beside its port.
        {"http://[::1]:8080/services/rest/", "http://[::1]:8080/services/rest/"},
        {"https://[FE80::1]:443/x", "https://[fe80::1]/x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FlickrSign::BaseStringUri(QUrl(QString::fromUtf8(c.url))), QByteArray(c.expected)) << c.url;
}

// The first encoding acts on the value, the second on the joined parameter string. So "a b"
// becomes "a%20b" and then "a%2520b", while the "=" between name and value is encoded only once,
// to "%3D".
TEST(FlickrSignTest, ValuesAreEncodedTwiceInTheBaseString)
{
    struct Case {
        const char* value;
        const char* expectedParameters;
    };
    const Case cases[] = {
        {"a b", "title%3Da%2520b"},
        {"a+b", "title%3Da%252Bb"},
        {"~tilde", "title%3D~tilde"},
        {"été", "title%3D%25C3%25A9t%25C3%25A9"},
        {"日本", "title%3D%25E6%2597%25A5%25E6%259C%25AC"},
        {"😀", "title%3D%25F0%259F%2598%2580"},
        {"&=?/#", "title%3D%2526%253D%253F%252F%2523"},
        {"100%", "title%3D100%2525"},
        {"!*'()", "title%3D%2521%252A%2527%2528%2529"},
    };
    const QByteArray prefix = "GET&https%3A%2F%2Fapi.flickr.com%2Fservices%2Frest%2F&";
    for (const Case& c : cases) {
        // The method is given in lower case, yet the prefix starts with "GET": BaseString must put
        // it in upper case.
        const QByteArray base = FlickrSign::BaseString("get", QUrl("https://api.flickr.com/services/rest/"),
                                                       {{"title", QString::fromUtf8(c.value)}});
        EXPECT_EQ(base, prefix + c.expectedParameters) << c.value;
    }
}

TEST(FlickrSignTest, SignsAnUploadsTextFieldsUnderBothSecrets)
{
    const SignParameters fields = {
        {"title", "Sommer am Meer + Strand"},
        {"tags", "\"a b\" c~d"},
        {"oauth_consumer_key", "0123456789abcdef0123456789abcdef"},
        {"oauth_nonce", "n0nce"},
        {"oauth_signature_method", "HMAC-SHA1"},
        {"oauth_timestamp", "1300000000"},
        {"oauth_version", "1.0"},
        {"oauth_token", "72157711111111111-access"},
    };
    const QByteArray base = FlickrSign::BaseString("POST", QUrl("https://up.flickr.com/services/upload/"), fields);
    // The token secret holds "+" and "=", so it enters the key as "acc3ss%2Bs3cr3t%3D".
    EXPECT_EQ(FlickrSign::Signature(base, "fedcba9876543210", "acc3ss+s3cr3t="),
              QStringLiteral("aQIL3+0ommlRJ+IWQp2uBbhDdCE="));
    // The secrets are encoded into the key: "+", "&" and spaces in them
    // must not run together.
    EXPECT_EQ(FlickrSign::Signature("GET&x&y", "a+b&c", "d e"), QStringLiteral("sCinHcsg/opynQ4/v7n+UQ4VGdU="));
}

TEST(FlickrSignTest, SortsByEncodedNameThenValue)
{
    // Sorted hands back decoded pairs; the encoding only decides the order. Upper case sorts
    // before lower case, so "Title" leads, and "a b", compared as "a%20b", precedes "a3" because
    // "%" is below "3".
    const SignParameters sorted =
        FlickrSign::Sorted({{"tags", "x"}, {"Title", "t"}, {"a3", "b"}, {"a3", "a"}, {"a b", "1"}});
    const SignParameters expected = {{"Title", "t"}, {"a b", "1"}, {"a3", "a"}, {"a3", "b"}, {"tags", "x"}};
    EXPECT_EQ(sorted, expected);
}

} // namespace
} // namespace didora
