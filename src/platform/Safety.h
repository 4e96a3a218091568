#pragma once

#include "Result.h"

#include <QByteArrayView>
#include <QString>
#include <QUrl>

// One helper per house rule for outside input, so that no feature writes its
// own check. Outside input: backend replies, peers' packets, files, scraped
// pages, links in AI replies.
namespace qs::safety {

enum class HttpLinks { Refuse, Allow };

// Whether an outside link may be handed to the browser: https (http only
// with HttpLinks::Allow, for features plainly about web pages) with a host,
// or mailto. Never file:, custom schemes or anything else a desktop handler
// might give to a local program.
bool isOpenableExternalUrl(const QUrl &url, HttpLinks http = HttpLinks::Refuse);
// Opens the link in the user's browser or mail program when it is openable;
// false when refused or when no program took it.
bool openExternalUrl(const QUrl &url, HttpLinks http = HttpLinks::Refuse);

// An id or name from outside as exactly one URL path segment: everything but
// RFC 3986 unreserved characters is percent-encoded ("/", "?", "#", "%"...).
// "", "." and ".." are refused (UrlError::BadURL).
Result<QString> encodePathSegment(const QString &segment);
// A query value with everything but unreserved characters percent-encoded,
// including "&", "=", "+", "#" and spaces.
QString encodeQueryValue(const QString &value);

// The longest file name the file system takes, in UTF-8 bytes.
inline constexpr int kMaxFileNameBytes = 255;

// A file name from outside made safe to use as one path component: "/",
// "\", NUL and control characters removed, "." and ".." and names that end
// up empty refused (FileError::WriteInvalidFileName), and cut at a character
// boundary to at most 255 UTF-8 bytes, keeping a short extension.
Result<QString> sanitizeFileName(const QString &name);

// Whether `child` lies inside `parent` (or is `parent`). `parent` is one of
// our own folders and is resolved; below it no path component may be a
// symlink (links planted there are never followed) and ".." is refused.
// Components that do not exist yet are fine.
bool isPathInside(const QString &child, const QString &parent);

// Same scheme, host and port (default ports filled in). Invalid URLs and
// URLs without a host are never the same origin.
bool isSameOrigin(const QUrl &a, const QUrl &b);

// Headers that carry credentials and must not follow a redirect to another
// origin: Authorization, X-Device-Session, Cookie, X-Quillstone-Dev-Key
// (any case).
bool isCredentialHeader(QByteArrayView name);

// What a log line shows instead of a token, password or key.
QString redactSecret(QStringView secret);

} // namespace qs::safety
