#pragma once

#include "platform/Result.h"

#include <QString>
#include <QStringList>

namespace qs {

// Bounded removal of a deleted account's files and folders. Never follows a
// symbolic link: a link at or inside a path stops the removal with an error
// and stays where it is. Runs on the calling thread.
class DeletedAccountFileRemoval {
public:
    static inline const QString VerificationDomain = QStringLiteral("DeletedAccountLocalCleanup");
    // Walk errors use the file-read codes of the Cocoa domain.
    enum WalkCode : int {
        Unknown = 256,       // a folder could not be enumerated
        NoPermission = 257,  // a symbolic link
        CorruptFile = 259,   // neither a regular file nor a folder
        TooLarge = 263,      // entry budget or depth bound passed
    };

    struct Limits {
        int maxEntries = 50000; // over all paths of one call
        int maxDepth = 32;      // 1 for a direct child
    };

    // The nine places the per-account stores keep `uid`'s data, in removal
    // order. Empty when the support root or the private temporary folder is
    // missing.
    static QStringList artifactPaths(const QString &uid);

    // Removes each path in order (files first, then folders deepest first),
    // stopping at the first error, then fails unless none of them exists.
    static Status removeAll(const QStringList &paths);
    static Status removeAll(const QStringList &paths, Limits limits);
};

} // namespace qs
