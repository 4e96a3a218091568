#pragma once

#include "platform/UrlRequest.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace qs {

// Which backend the application talks to. Request paths are appended to
// baseURL() directly, so it never ends in "/".
namespace APIConfig {

// Settings key and environment variable that point the client at another
// backend origin (a staging server, or a loopback server in tests). The
// environment variable wins over the setting.
inline const QString kBaseURLDefaultsKey = QStringLiteral("quillstone.backendBaseURL");
inline const QString kBaseURLEnvironmentVariable = QStringLiteral("QUILLSTONE_BACKEND_URL");
// Used when neither of the above names a usable origin.
inline const QString kProductionBaseURL = QStringLiteral("https://api.quillstone.invalid");

// Development access header; this client never sends it.
inline const QByteArray kDevelopmentAccessHeader = QByteArrayLiteral("X-Quillstone-Dev-Key");

// Always false: the development backend and its access key are never used.
bool usesDevelopmentBackend();

// Resolved once on first use: environment variable, then setting, then the
// production origin. A value without an http(s) scheme and a host is ignored.
QString baseURL();

// The request to send: the same request without the development access
// header, everything else unchanged. Every backend request and every
// redirect it follows passes through here.
UrlRequest applyingDevelopmentAccess(UrlRequest request);

// Forgets the resolved origin so the next baseURL() reads its sources again.
void resetForTesting();

} // namespace APIConfig

// Raw names of the application-wide notifications this layer posts.
namespace Notifications {
inline const QString flowsDidChange = QStringLiteral("flowsDidChange");
inline const QString quillstoneSessionRevoked = QStringLiteral("quillstoneSessionRevoked");
inline const QString quillstoneSessionInvalidated = QStringLiteral("quillstoneSessionInvalidated");
} // namespace Notifications

// Tolerant reading of the date texts the backend sends.
namespace FlowDateParsing {

// Internet date-time with or without fractional seconds and with "Z" or a
// "+hh:mm" offset; or the same without a zone, read as UTC. A date without a
// time of day, and the empty text, give nothing. The text is not trimmed.
std::optional<QDateTime> parse(const QString &text);

} // namespace FlowDateParsing

} // namespace qs
