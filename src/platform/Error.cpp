#include "Error.h"

namespace qs::UrlError {

static QString defaultDescription(int code)
{
    switch (code) {
    case Cancelled: return QStringLiteral("cancelled");
    case TimedOut: return QStringLiteral("The request timed out.");
    case CannotFindHost: return QStringLiteral("A server with the specified hostname could not be found.");
    case CannotConnectToHost: return QStringLiteral("Could not connect to the server.");
    case NetworkConnectionLost: return QStringLiteral("The network connection was lost.");
    case NotConnectedToInternet: return QStringLiteral("The Internet connection appears to be offline.");
    case BadServerResponse: return QStringLiteral("The server returned a bad response.");
    case DataLengthExceedsMaximum: return QStringLiteral("The response exceeded the maximum allowed size.");
    case SecureConnectionFailed: return QStringLiteral("A secure connection to the server could not be made.");
    case HTTPTooManyRedirects: return QStringLiteral("Too many HTTP redirects.");
    case UnsupportedURL: return QStringLiteral("unsupported URL");
    case BadURL: return QStringLiteral("bad URL");
    default: return QStringLiteral("An unknown network error occurred.");
    }
}

Error make(int code, QString description)
{
    if (description.isEmpty())
        description = defaultDescription(code);
    return Error(Domain, code, std::move(description));
}

int codeFor(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::NoError: return 0;
    case QNetworkReply::OperationCanceledError: return Cancelled;
    case QNetworkReply::TimeoutError: return TimedOut;
    case QNetworkReply::HostNotFoundError: return CannotFindHost;
    case QNetworkReply::ConnectionRefusedError: return CannotConnectToHost;
    case QNetworkReply::RemoteHostClosedError: return NetworkConnectionLost;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError: return NotConnectedToInternet;
    case QNetworkReply::SslHandshakeFailedError: return SecureConnectionFailed;
    case QNetworkReply::TooManyRedirectsError: return HTTPTooManyRedirects;
    case QNetworkReply::InsecureRedirectError: return HTTPTooManyRedirects;
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError: return UnsupportedURL;
    case QNetworkReply::ProtocolFailure: return BadServerResponse;
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError: return CannotConnectToHost;
    default: return Unknown;
    }
}

} // namespace qs::UrlError
