#include "core/VeruRazaraz.h"

#include "core/Constants.h"

#include <QCoreApplication>
#include <QThread>

#include <mutex>

namespace qs {
namespace {

std::mutex g_sharedLock;
VeruRazaraz *g_shared = nullptr;

} // namespace

VeruRazaraz &VeruRazaraz::shared()
{
    std::lock_guard lock(g_sharedLock);
    if (!g_shared) {
        g_shared = new VeruRazaraz;
        // Retries and notifications are scheduled from the main thread, so
        // the client lives there whichever thread asked first.
        if (QCoreApplication::instance())
            g_shared->moveToThread(QCoreApplication::instance()->thread());
    }
    return *g_shared;
}

void VeruRazaraz::resetSharedForTesting()
{
    VeruRazaraz *old = nullptr;
    {
        std::lock_guard lock(g_sharedLock);
        old = std::exchange(g_shared, nullptr);
    }
    if (old) {
        old->cancelAllRequests();
        delete old;
    }
    APIConfig::resetForTesting();
}

VeruRazaraz::VeruRazaraz(QObject *parent)
    : QObject(parent)
    , m_baseURL(APIConfig::baseURL())
{
}

VeruRazaraz::~VeruRazaraz()
{
    // Readers waiting on a shared team request live only in this client; the
    // request's own completion finds the client gone, so they hear it here.
    std::vector<DataCompletion> waiting;
    {
        std::lock_guard lock(coalescedGETLock);
        for (const auto &reads : std::as_const(coalescedGETWaiters))
            for (const std::shared_ptr<CoalescedTeamRead> &read : reads)
                for (DataCompletion &completion : std::exchange(read->waiters, {}))
                    waiting.push_back(std::move(completion));
        coalescedGETWaiters.clear();
    }
    for (const DataCompletion &completion : waiting)
        completion(Error(UrlError::Domain, UrlError::Cancelled));
}

QString VeruRazaraz::baseURL() const
{
    std::lock_guard lock(requestsLock);
    return m_baseURL;
}

void VeruRazaraz::setBaseURLForTesting(const QString &baseURL)
{
    std::lock_guard lock(requestsLock);
    m_baseURL = baseURL;
    while (m_baseURL.endsWith(QLatin1Char('/')))
        m_baseURL.chop(1);
}

void VeruRazaraz::setRetryDelayForTesting(int milliseconds)
{
    m_retryDelayMs.store(qMax(0, milliseconds));
}

const QStringList &VeruRazaraz::aiPathPrefixes()
{
    static const QStringList prefixes = {
        QStringLiteral("/ai_fact_check"),      QStringLiteral("/response_suggestion"),
        QStringLiteral("/cross_examination"),  QStringLiteral("/get_round_analysis"),
        QStringLiteral("/debate_chat"),        QStringLiteral("/debate_search"),
    };
    return prefixes;
}

} // namespace qs
