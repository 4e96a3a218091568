#pragma once

#include "platform/Result.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace qs {

// The team hub's per-account cache file,
// <support root>/accounts/<account folder>/team_hub_cache.json. The cache
// contents and the offline outbox build on this.
class TeamHubStore {
public:
    static TeamHubStore &shared();

    static Result<QString> cacheFile(const QString &uid);
    // A missing file counts as deleted.
    QCoro::Task<bool> deleteData(QString uid);
};

} // namespace qs
