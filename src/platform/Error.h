#pragma once

#include <QNetworkReply>
#include <QString>
#include <QVariantMap>

namespace qs {

// The error value every layer passes around: a domain, an integer code, a
// user-facing description and a user-info map (server slug, message, ...).
struct Error {
    QString domain;
    int code = 0;
    QString description;
    QVariantMap userInfo;

    Error() = default;
    Error(QString domain, int code, QString description = {}, QVariantMap userInfo = {})
        : domain(std::move(domain)), code(code), description(std::move(description)), userInfo(std::move(userInfo)) {}

    bool is(const QString &d, int c) const { return domain == d && code == c; }
    QString userInfoString(const QString &key) const { return userInfo.value(key).toString(); }
    bool operator==(const Error &) const = default;
};

// User-info keys shared by the backend client and its callers.
inline const QString kErrorSlugKey = QStringLiteral("qs_error_slug");
inline const QString kServerMessageKey = QStringLiteral("qs_server_message");
inline const QString kAppealTokenKey = QStringLiteral("qs_appeal_token");

// The URL-loading domain and the codes callers test for.
namespace UrlError {
inline const QString Domain = QStringLiteral("NSURLErrorDomain");
enum Code : int {
    Unknown = -1,
    Cancelled = -999,
    BadURL = -1000,
    TimedOut = -1001,
    UnsupportedURL = -1002,
    CannotFindHost = -1003,
    CannotConnectToHost = -1004,
    NetworkConnectionLost = -1005,
    DNSLookupFailed = -1006,
    HTTPTooManyRedirects = -1007,
    ResourceUnavailable = -1008,
    NotConnectedToInternet = -1009,
    RedirectToNonExistentLocation = -1010,
    BadServerResponse = -1011,
    UserCancelledAuthentication = -1012,
    UserAuthenticationRequired = -1013,
    ZeroByteResource = -1014,
    CannotDecodeRawData = -1015,
    CannotDecodeContentData = -1016,
    CannotParseResponse = -1017,
    RequiresSecureConnection = -1022, // a redirect from https to http
    FileDoesNotExist = -1100,
    DataLengthExceedsMaximum = -1103,
    SecureConnectionFailed = -1200,
    CannotCreateFile = -3000,
    CannotWriteToFile = -3003,
};

Error make(int code, QString description = {});
// Maps Qt's network error to the URL-loading code callers expect.
int codeFor(QNetworkReply::NetworkError error);
} // namespace UrlError

} // namespace qs
