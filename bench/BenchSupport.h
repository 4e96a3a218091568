#pragma once

// Shared pieces of the benchmark programs: interleaved timing with medians,
// a private home for the cache, and the generated inputs (the near-limit
// .flow file, its speech document, a cache of many flows).

#include "core/SavedFlow.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qs::bench {

// One timed piece of work. `setup` runs before each round, outside the clock.
struct Case {
    QString name;
    std::function<void()> run;
    std::function<void()> setup = {};
};

// Median seconds of each case over `rounds` rounds; the cases take turns
// within every round so that both see the same machine state.
std::vector<double> interleavedMedians(const std::vector<Case> &cases, int rounds);

// Prints "<label>: ours X, reference Y, ratio Z" lines in a fixed form.
void printTime(const QString &label, double seconds);
void printRate(const QString &label, qint64 bytes, double seconds);
void printRatio(const QString &label, double ours, double reference, const QString &target);

// Keeps the optimizer from dropping a result.
void keep(const void *p);

// Points HOME and the XDG folders at a fresh folder under the current
// directory (a real disk, so durable writes cost what they cost for users).
class BenchHome {
public:
    BenchHome();
    ~BenchHome();
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// Runs a task on the event loop until it finishes.
template <typename T>
T runTask(QCoro::Task<T> task)
{
    auto out = std::make_shared<std::optional<T>>();
    auto wrapper = [](QCoro::Task<T> inner, std::shared_ptr<std::optional<T>> slot) -> QCoro::Task<void> {
        *slot = co_await inner;
    };
    auto running = wrapper(std::move(task), out);
    while (!out->has_value())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return std::move(**out);
}

// Deterministic text: the same seed gives the same words everywhere.
class Words {
public:
    explicit Words(quint64 seed) : m_state(seed) {}
    quint32 next();
    int between(int low, int high) { return low + int(next() % quint32(high - low + 1)); }
    QString word();
    QString words(int count);

private:
    quint64 m_state;
};

// An RTF speech document of about `bytes` bytes: paragraphs of prose with
// bold, italic, underline and colour changes, smart quotes as \'xx and \u.
QByteArray speechRtf(qint64 bytes, quint64 seed = 7);

// The near-limit flow: 5,000 rows of 12 cells of 4-16 words and a 5 MB RTF
// speech document; its .flow file is about 10.4 MB.
SavedFlow nearLimitFlow();
// The file bytes of nearLimitFlow() (pretty-printed, keys sorted).
QByteArray nearLimitFlowFile();

// A small flow as the editor saves it.
SavedFlow smallFlow(quint64 seed, const QString &owner);

// Writes a cache of `count` small flows for `account` into the current
// home, ledger and payloads, as the save pipeline leaves them; returns the
// ids. The account must then be activated to use it.
std::vector<QUuid> writeCache(const QString &account, int count);

} // namespace qs::bench
