#pragma once

#include "Result.h"
#include "UrlRequest.h"

#include <QByteArrayView>
#include <QString>
#include <QUrl>

#include <mutex>

// One helper per house rule for outside input, so that no feature writes its
// own check. Outside input: backend replies, peers' packets, files, scraped
// pages, links in AI replies.
//
//  1 links              openExternalUrl / isOpenableExternalUrl
//  2 redirects          judgeRedirect, dropCredentialsForRedirect (UrlSession applies both)
//  3 request paths      encodePathSegment, encodeQueryValue
//  4 local paths        childPath, storedPathInside (sanitizeFileName, isPathInside)
//  5 per-account folder accountFolderName
//  6 temporary files    files::privateTempDir, files::removeTree (Files.h)
//  7 writes             files::writeAtomically (Files.h); QSaveFile for exports
//  8 decoding           files::readBounded (Files.h), json::parse with a depth (Json.h)
//  9 rich text          rtf::read, html::read, html::ResourceFreeTextDocument
// 10 secrets            Keychain (Keychain.h), redactSecret
// 11 text in widgets    plainTextAsHtml (widgets themselves use Qt::PlainText)
// 12 late results       ResultFence
namespace qs::safety {

enum class HttpLinks { Refuse, Allow };

// Whether an outside link may be handed to the browser: https (http only
// with HttpLinks::Allow, for features plainly about web pages) with a host,
// or mailto. Never file:, custom schemes or anything else a desktop handler
// might give to a local program.
bool isOpenableExternalUrl(const QUrl &url, HttpLinks http = HttpLinks::Refuse);
// Opens the link in the user's browser or mail program when it is openable;
// false when refused or when no program took it. A mailto link loses its
// "attach" and "attachment" query keys (any case, percent-encoded or not):
// some mail programs attach the local file they name.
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
// origin: Authorization, Proxy-Authorization, X-Device-Session, Cookie,
// X-Quillstone-Dev-Key (any case).
bool isCredentialHeader(QByteArrayView name);

// What a log line shows instead of a token, password or key.
QString redactSecret(QStringView secret);

// ---- Redirects

enum class RedirectVerdict {
    Follow,
    // Not followed: the redirect reply is the answer. A request that carries
    // a cookie set by hand never follows a redirect.
    Refuse,
    // Refused as an error: from https to anything but https.
    RefuseInsecure,
};

// Whether `current` may follow a redirect to `target`.
RedirectVerdict judgeRedirect(const UrlRequest &current, const QUrl &target);

// Removes every credential header (isCredentialHeader) from `next` when its
// URL is not of the same origin as `from`. True when it removed any.
bool dropCredentialsForRedirect(UrlRequest &next, const QUrl &from);

// ---- Local paths

// A file name from outside as a path in `folder` (one of our own): the name
// sanitized (sanitizeFileName) and the result checked to stay inside the
// folder. Errors: FileError::WriteInvalidFileName.
Result<QString> childPath(const QString &folder, const QString &name);

// A path read from one of our own index files, relative to `folder` or
// absolute, checked before use: it must stay inside `folder` without ".."
// or links below it. Returns the absolute path.
Result<QString> storedPathInside(const QString &folder, const QString &storedPath);

// ---- Per-account folders

// The one folder name of an account id in every per-account store: the
// unpadded base64url of its UTF-8 bytes, so two ids never share a folder and
// the name holds no "/" or dots only. Ids are normalized by their owner
// first. An empty id, or one whose name would be longer than a file name may
// be, is refused; it is never cut, which could make two accounts share.
Result<QString> accountFolderName(const QString &normalizedAccountID);

// ---- Text in widgets

// Outside text (names, posts, server messages, scraped text) placed inside
// rich text that our own code builds: every markup character escaped, line
// breaks as <br>. A widget that shows such text alone uses Qt::PlainText.
QString plainTextAsHtml(QStringView text);

// ---- Late results

// The fence of asynchronous results. Work takes a ticket when it starts and
// applies its result only while isCurrent(ticket): same scope (the account,
// flow or document it was started for) and no newer generation. Stale work
// is left to finish; its result is dropped. Thread-safe.
class ResultFence {
public:
    struct Ticket {
        quint64 generation = 0;
        QString scope;
        bool operator==(const Ticket &) const = default;
    };

    // A ticket for work starting now.
    Ticket ticket() const;
    QString scope() const;
    // Moves to another scope (or the same one again) in a new generation:
    // every earlier ticket goes stale.
    Ticket reset(const QString &scope);
    // A new generation in the same scope, e.g. a reload that supersedes
    // the one in flight.
    Ticket advance();
    bool isCurrent(const Ticket &ticket) const;

private:
    mutable std::mutex m_lock;
    quint64 m_generation = 0;
    QString m_scope;
};

} // namespace qs::safety
