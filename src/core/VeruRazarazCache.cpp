#include "core/VeruRazaraz.h"

#include <QDateTime>
#include <QPointer>

namespace qs {
namespace {

constexpr qsizetype kTeamCacheMaxEntries = 24;
constexpr qsizetype kTeamCacheMaxEntryBytes = 2097152;

} // namespace

std::optional<QByteArray> VeruRazaraz::cachedTeamGET(const QString &key, double maxAge) const
{
    if (!(maxAge > 0))
        return std::nullopt;
    std::lock_guard lock(coalescedGETLock);
    const auto it = teamGETCache.constFind(key);
    if (it == teamGETCache.constEnd())
        return std::nullopt;
    const double age = double(it->at.msecsTo(teamCacheNow())) / 1000.0;
    if (age < maxAge)
        return it->data;
    return std::nullopt;
}

void VeruRazaraz::storeTeamGET(const QString &key, const QByteArray &data, quint64 cacheGeneration)
{
    if (data.size() > kTeamCacheMaxEntryBytes)
        return;
    std::lock_guard lock(coalescedGETLock);
    // A team write emptied the cache after this read was sent; its reply may
    // predate the write.
    if (cacheGeneration != teamGETCacheGeneration)
        return;
    teamGETCache.insert(key, TeamCacheEntry{data, teamCacheNow(), ++teamGETCacheSequence});
    if (teamGETCache.size() > kTeamCacheMaxEntries) {
        // The entry stored longest ago: the hash's iteration order must not
        // decide between two entries stored at the same instant.
        const auto earlier = [](const TeamCacheEntry &a, const TeamCacheEntry &b) {
            return a.at != b.at ? a.at < b.at : a.sequence < b.sequence;
        };
        auto oldest = teamGETCache.begin();
        for (auto it = teamGETCache.begin(); it != teamGETCache.end(); ++it) {
            if (earlier(*it, *oldest))
                oldest = it;
        }
        teamGETCache.erase(oldest);
    }
}

QDateTime VeruRazaraz::teamCacheNow() const
{
    return teamCacheClock ? teamCacheClock() : QDateTime::currentDateTimeUtc();
}

void VeruRazaraz::setTeamCacheClockForTesting(std::function<QDateTime()> now)
{
    std::lock_guard lock(coalescedGETLock);
    teamCacheClock = std::move(now);
}

void VeruRazaraz::finishCoalescedRead(const QString &key, const std::shared_ptr<CoalescedTeamRead> &read,
                                      const Result<QByteArray> &result)
{
    if (result.ok())
        storeTeamGET(key, result.value(), read->cacheGeneration);
    std::vector<DataCompletion> waiters;
    {
        std::lock_guard lock(coalescedGETLock);
        waiters = std::exchange(read->waiters, {});
        auto it = coalescedGETWaiters.find(key);
        if (it != coalescedGETWaiters.end()) {
            std::erase(*it, read);
            if (it->empty())
                coalescedGETWaiters.erase(it);
        }
    }
    for (const DataCompletion &completion : waiters)
        completion(result);
}

void VeruRazaraz::invalidateTeamGETCache()
{
    std::lock_guard lock(coalescedGETLock);
    teamGETCache.clear();
    ++teamGETCacheGeneration;
}

int VeruRazaraz::teamGETCacheCount() const
{
    std::lock_guard lock(coalescedGETLock);
    return int(teamGETCache.size());
}

void VeruRazaraz::clearCache(const QString &path)
{
    const QString key = QStringLiteral("GET_") + baseURL() + path;
    std::lock_guard lock(requestsLock);
    requestCache.remove(key);
}

void VeruRazaraz::clearAllCache()
{
    std::lock_guard lock(requestsLock);
    requestCache.clear();
}

// ---- flow-list traversal fence ----

quint64 VeruRazaraz::beginFlowListTraversal()
{
    std::lock_guard lock(flowListLock);
    return ++flowListGeneration;
}

bool VeruRazaraz::installFlowListTask(std::shared_ptr<BoundedHTTPTask> task, quint64 generation)
{
    std::shared_ptr<BoundedHTTPTask> previous;
    {
        std::lock_guard lock(flowListLock);
        if (retiredFlowListGeneration >= generation)
            return false;
        previous = activeFlowListTasks.take(generation);
        activeFlowListTasks.insert(generation, std::move(task));
    }
    if (previous)
        previous->cancel();
    return true;
}

void VeruRazaraz::removeFlowListTask(quint64 generation)
{
    std::lock_guard lock(flowListLock);
    activeFlowListTasks.remove(generation);
}

void VeruRazaraz::retireFlowListTraversals()
{
    QList<std::shared_ptr<BoundedHTTPTask>> tasks;
    {
        std::lock_guard lock(flowListLock);
        retiredFlowListGeneration = flowListGeneration;
        tasks = activeFlowListTasks.values();
        activeFlowListTasks.clear();
    }
    for (const std::shared_ptr<BoundedHTTPTask> &task : tasks)
        task->cancel();
}

bool VeruRazaraz::flowListTraversalIsRetired(quint64 generation) const
{
    std::lock_guard lock(flowListLock);
    return retiredFlowListGeneration >= generation;
}

} // namespace qs

namespace qs {

std::optional<QString> VeruRazaraz::getCacheKey(const UrlRequest &request)
{
    if (request.url.isEmpty() || request.method.isEmpty() || request.method != "GET")
        return std::nullopt;
    const QString absolute = request.url.toString(QUrl::FullyEncoded);
    if (absolute.contains(QLatin1String("/flows")) || absolute.contains(QLatin1String("/fetch_flow")))
        return std::nullopt;
    return QString::fromLatin1(request.method) + QLatin1Char('_') + absolute;
}

bool VeruRazaraz::invalidatesTeamCache(const UrlRequest &request)
{
    const QByteArray method = request.method.isEmpty() ? QByteArrayLiteral("GET") : request.method.toUpper();
    if (method == "GET" || method == "HEAD")
        return false;
    return request.url.path().contains(QLatin1String("/team/"));
}

} // namespace qs

namespace qs {

void VeruRazaraz::performUncoalescedGET(const QString &path, DataCompletion completion)
{
    Result<UrlRequest> request = createURLRequest(path, QByteArrayLiteral("GET"));
    if (!request) {
        completion(request.error());
        return;
    }
    performRequest(request.value(), [completion = std::move(completion)](Result<BoundedHTTPResult> result) {
        if (result)
            completion(std::move(result.value().data));
        else
            completion(result.error());
    });
}

void VeruRazaraz::coalescedTeamGET(const QString &path, double maxAge, DataCompletion completion)
{
    // Without a user there is nothing to key a cache or a shared request by.
    const std::optional<QString> uid = getUserIdFromKeychain();
    if (!uid) {
        performUncoalescedGET(path, std::move(completion));
        return;
    }
    const QString key = *uid + QLatin1Char('|') + path;
    if (std::optional<QByteArray> cached = cachedTeamGET(key, maxAge)) {
        completion(std::move(*cached));
        return;
    }
    auto read = std::make_shared<CoalescedTeamRead>();
    {
        std::lock_guard lock(coalescedGETLock);
        std::vector<std::shared_ptr<CoalescedTeamRead>> &reads = coalescedGETWaiters[key];
        // A read sent before the last team write may answer with what the
        // write replaced: it keeps its own callers, and this one starts anew.
        if (!reads.empty() && reads.back()->cacheGeneration == teamGETCacheGeneration) {
            reads.back()->waiters.push_back(std::move(completion));
            return;
        }
        read->cacheGeneration = teamGETCacheGeneration;
        read->waiters.push_back(std::move(completion));
        reads.push_back(read);
    }
    Result<UrlRequest> request = createURLRequest(path, QByteArrayLiteral("GET"));
    if (!request) {
        finishCoalescedRead(key, read, request.error());
        return;
    }
    QPointer<VeruRazaraz> self(this);
    performRequest(request.value(), [self, key, read](Result<BoundedHTTPResult> result) {
        if (!self)
            return;
        if (result)
            self->finishCoalescedRead(key, read, std::move(result.value().data));
        else
            self->finishCoalescedRead(key, read, result.error());
    });
}

} // namespace qs
