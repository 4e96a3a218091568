#pragma once

#include "core/BoundedClientIOError.h"
#include "platform/Result.h"
#include "platform/TaskCancellation.h"
#include "platform/UrlRequest.h"
#include "platform/UrlSession.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

// Byte-bounded I/O for every client outside the backend client and for every
// on-disk store: no reply body and no local file is read past a limit the
// caller chooses. Over the limit is an error, never a shortened result; the
// status code of a reply is left to the caller.
//
// Every reply has two limits: the caller's for a 2xx status and the smaller
// of that and 1 MiB for any other. A declared Content-Length over the limit
// is refused before any body byte is kept, and a reply split into more than
// 8,192 chunks is refused. Nothing is retried. The awaiting caller resumes on
// its own thread; cancelling its TaskCancellation ends the call at once with
// CancellationError.
namespace qs::BoundedClientIO {

enum class RedirectPolicy {
    // Followed; the new request goes through the development-key rule first.
    Follow,
    // Not followed: the 3xx reply is the final reply, measured against the
    // error limit.
    Refuse,
};

// The body and the HTTP response of a reply within its limit, whatever its status.
struct Reply {
    QByteArray body;
    UrlResponse response;
};

inline constexpr qint64 kErrorLimitCap = 1'048'576;
inline constexpr qint64 kMaximumChunks = 8'192;

class PersistentDataSession;

// One request, collected in memory, on a session of its own. Of `session`
// (may be null) only the configuration is used.
QCoro::Task<Result<Reply>> data(UrlRequest request, const UrlSession *session, qint64 maximumBytes,
                                RedirectPolicy redirectPolicy, TaskCancellation cancellation = {});

// One request streamed to a private temporary file, checked, read back under
// the same limit and deleted; redirects are followed.
QCoro::Task<Result<Reply>> downloadedData(UrlRequest request, const UrlSession *session, qint64 maximumBytes,
                                          TaskCancellation cancellation = {});

// The same promise as data() on a long-lived shared session whose
// connections are reused.
QCoro::Task<Result<Reply>> data(UrlRequest request, PersistentDataSession &persistentSession, qint64 maximumBytes,
                                RedirectPolicy redirectPolicy, TaskCancellation cancellation = {});

// A local regular file read into memory, on the caller's thread, in pieces of
// at most 64 KiB. A limit below 1 is InvalidLimit; a folder or other special
// file is NotRegularFile; over the limit is PayloadTooLarge; open and read
// errors of the platform come back unchanged (FileError codes).
Result<QByteArray> data(const QString &path, qint64 maximumBytes);

// The steps every network call shares; not for callers outside the kit.
namespace detail {

// The request to send: through APIConfig::applyingDevelopmentAccess.
UrlRequest prepareRequest(const UrlRequest &request);
// A copy of the session's configuration (ephemeral defaults without one)
// with the kit's time-outs.
UrlSessionConfiguration prepareConfiguration(const UrlSession *session);
// Without an inherited configuration: 45 s per request, 120 s per resource.
// Inherited values are kept when positive and finite (else 120 s) and
// capped at 300 s and 600 s.
void applyTimeouts(UrlSessionConfiguration &configuration, bool inherits);
double positiveTimeout(double seconds);
// PayloadTooLarge when `length` is over the limit; an unknown (negative)
// length passes.
Status validateDeclaredLength(qint64 length, qint64 maximumBytes);
// The success limit for a 2xx status, the error limit for any other.
qint64 limitFor(const UrlResponse &response, qint64 successLimit, qint64 errorLimit);

} // namespace detail

} // namespace qs::BoundedClientIO
