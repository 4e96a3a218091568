#pragma once

#include "core/JsonDecoding.h"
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
// production origin. A value is used when it has a scheme and a host, with
// https, or http to this machine (127.0.0.0/8, ::1, "localhost"), and no
// user name or password; a set value that is not used is logged once, with
// the origin used instead.
QString baseURL();

// The request to send: the same request without the development access
// header, everything else unchanged. Every backend request and every
// redirect it follows passes through here.
UrlRequest applyingDevelopmentAccess(UrlRequest request);

// Forgets the resolved origin so the next baseURL() reads its sources again.
void resetForTesting();

} // namespace APIConfig

// Raw names of the application's own notifications, posted on the default
// notification centre.
namespace Notifications {
// Object: the changed SavedFlow, the id (QUuid) of a synced deletion, or
// nothing for a general refresh.
inline const QString flowsDidChange = QStringLiteral("flowsDidChange");
inline const QString qsOpenTeamTournamentInfo = QStringLiteral("qsOpenTeamTournamentInfo");
// Object: the conversation id text, or nothing.
inline const QString qsOpenMessages = QStringLiteral("qsOpenMessages");
// User info: the flow id text under flowIDKey. Posted right after
// flowsDidChange so the list already holds the flow.
inline const QString qsOpenFlowByID = QStringLiteral("qsOpenFlowByID");
// userInfo "docID": the library document's UUID as text.
inline const QString qsOpenPrepLibraryDoc = QStringLiteral("qsOpenPrepLibraryDoc");
inline const QString flowIDKey = QStringLiteral("flowID");
// Object: the id (QUuid) of the flow whose save the backend refused with 409.
inline const QString flowSaveRejectedAsStale = QStringLiteral("flowSaveRejectedAsStale");
// Both posted on the main thread for a 401 of a current request: the first
// for the slug "session_revoked", the second for any other.
inline const QString quillstoneSessionRevoked = QStringLiteral("quillstoneSessionRevoked");
inline const QString quillstoneSessionInvalidated = QStringLiteral("quillstoneSessionInvalidated");
} // namespace Notifications

// Tolerant reading of the date texts the backend and the public debate
// services send. Safe to call from any thread.
namespace FlowDateParsing {

// Tried in this order, the first that yields a date deciding:
//   isoFractional   2025-03-12T10:00:00.250Z, or with a "+hh:mm" offset
//   isoPlain        2025-03-12T10:00:00Z, or with a "+hh:mm" offset
//   naiveFractional 2025-03-12T10:00:00.123456, read as UTC
//   naivePlain      2025-03-12T10:00:00, read as UTC
// A date without a time of day, and the empty text, give nothing. The text is
// not trimmed. Fractions beyond milliseconds are dropped.
std::optional<QDateTime> parse(const QString &text);

} // namespace FlowDateParsing

// The date coding of backend replies: every date value is text read with
// FlowDateParsing::parse; other text fails as corrupted with
// "Unrecognized date format: " and the text, a non-text value as a type error.
decoding::DateCoding flowFlexibleISO();

} // namespace qs
