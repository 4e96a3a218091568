#pragma once

#include <functional>

namespace qs::test {

// Runs the event loop (timers, queued calls, deferred deletes) until
// `predicate` holds or `timeoutMs` has passed. Returns the predicate's last
// value, so `QVERIFY(waitUntil(...))` fails with a clear line.
bool waitUntil(const std::function<bool()> &predicate, int timeoutMs = 5000);

} // namespace qs::test
