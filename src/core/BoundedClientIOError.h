#pragma once

#include "platform/Error.h"

namespace qs {

// Failures of the bounded I/O kit's own making. Errors of the platform
// (time-outs, refused connections, missing files) pass through unchanged.
namespace BoundedClientIOError {

inline const QString Domain = QStringLiteral("BoundedClientIOError");

enum Code : int {
    PayloadTooLarge = 1,
    ResponseTooFragmented = 2,
    InvalidLimit = 3,
    InvalidResponse = 4,
    NotRegularFile = 5,
};

// The limit that was passed, under userInfo "maximumBytes" / "maximumChunks".
inline const QString kMaximumBytesKey = QStringLiteral("maximumBytes");
inline const QString kMaximumChunksKey = QStringLiteral("maximumChunks");

Error payloadTooLarge(qint64 maximumBytes);
Error responseTooFragmented(qint64 maximumChunks);
Error invalidLimit();
Error invalidResponse();
Error notRegularFile();

// "1 MB", "500 KB", "2.1 MB", "12 bytes": decimal multiples of 1,000 as a
// file-size display shows them.
QString formatByteCount(qint64 bytes);

} // namespace BoundedClientIOError

// The error an awaiting caller receives when its own operation was cancelled
// (as opposed to the URL layer's -999 for a transfer cancelled by others).
namespace CancellationError {
inline const QString Domain = QStringLiteral("CancellationError");
inline constexpr int Code = 1;
Error make();
inline bool is(const Error &error) { return error.domain == Domain; }
} // namespace CancellationError

} // namespace qs
