#include "Wait.h"

#include <QDeadlineTimer>
#include <QTest>

#include <algorithm>

namespace qs::test {

bool waitUntil(const std::function<bool()> &predicate, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!predicate()) {
        if (deadline.hasExpired())
            return predicate();
        // qWait also delivers deferred deletes, which processEvents does not.
        QTest::qWait(int(std::clamp<qint64>(deadline.remainingTime(), 1, 10)));
    }
    return true;
}

} // namespace qs::test
