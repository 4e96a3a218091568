// The flow cache at scale: a save of a small flow with 10,000 flows in the
// ledger, a save of the near-limit flow, and the cached list of 10,000 flows,
// each against the plain work it cannot avoid (the same durable writes of the
// same bytes; copying and sorting the same rows).

#include "BenchSupport.h"

#include "core/LocalCacheManager.h"
#include "platform/Files.h"
#include "platform/Json.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cstdio>

using namespace qs;
using namespace qs::bench;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

void quiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtInfoMsg && type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    const int rounds = argc > 1 ? std::max(3, atoi(argv[1])) : 15;
    const int flows = argc > 2 ? std::max(1, atoi(argv[2])) : 10000;

    BenchHome home;
    const QString account = QStringLiteral("bench-account");
    const auto ids = writeCache(account, flows);
    LocalCacheManager &cache = LocalCacheManager::shared();
    if (!runTask(cache.activateUser(account, std::nullopt)))
        qFatal("activation failed");
    const auto accounts = LocalCacheManager::accountsDirectory();
    const QString dir = *LocalCacheManager::cacheDirectory(*accounts, account);
    const QString ledger = dir + QStringLiteral("/cache_metadata.json");
    std::printf("cache of %d flows, ledger %lld bytes, in %s\n", flows, qint64(QFile(ledger).size()),
                qPrintable(home.path()));

    // A small flow already in the cache, edited and saved again.
    SavedFlow small = smallFlow(7, account);
    small.id = ids[7 % ids.size()];
    int edit = 0;
    const auto saveSmall = [&] {
        small.name = QStringLiteral("Round edit ") + QString::number(++edit);
        if (!runTask(cache.saveFlowLocallyWithTicket(small, account, false)))
            qFatal("save failed");
    };
    saveSmall();
    const QString smallPayload = dir + QStringLiteral("/flows/") + decoding::upperUuidText(small.id) + QStringLiteral(".json");
    QByteArray payloadBytes = readAll(smallPayload);
    QByteArray ledgerBytes = readAll(ledger);
    const auto threeWrites = [&](const QByteArray &payload) {
        // The pipeline's writes: sidecar, ledger, payload.
        files::writeAtomically(dir + QStringLiteral("/flows/.bench-sidecar.json"), payload);
        files::writeAtomically(dir + QStringLiteral("/bench_ledger.json"), ledgerBytes);
        files::writeAtomically(dir + QStringLiteral("/flows/bench-payload.json"), payload);
        QFile::remove(dir + QStringLiteral("/flows/.bench-sidecar.json"));
    };
    const auto s = interleavedMedians({{QStringLiteral("saveFlowLocallyWithTicket (small flow)"), saveSmall},
                                       {QStringLiteral("three durable writes of its bytes"),
                                        [&] { threeWrites(payloadBytes); }}},
                                      rounds);
    std::printf("save of a small flow with %d flows in the ledger (median of %d rounds)\n", flows, rounds);
    printTime(QStringLiteral("saveFlowLocallyWithTicket (small flow)"), s[0]);
    printTime(QStringLiteral("three durable writes of the same bytes"), s[1]);
    printRatio(QStringLiteral("save vs writes"), s[0], s[1], QStringLiteral("<= 2"));

    // The near-limit flow, saved into the same cache.
    SavedFlow large = nearLimitFlow();
    large.owner = account;
    int largeEdit = 0;
    const auto saveLarge = [&] {
        large.name = QStringLiteral("Near-limit edit ") + QString::number(++largeEdit);
        if (!runTask(cache.saveFlowLocallyWithTicket(large, account, false)))
            qFatal("large save failed");
    };
    saveLarge();
    const QByteArray largeBytes =
        readAll(dir + QStringLiteral("/flows/") + decoding::upperUuidText(large.id) + QStringLiteral(".json"));
    ledgerBytes = readAll(ledger);
    const int largeRounds = std::max(3, rounds / 2);
    const auto l = interleavedMedians({{QStringLiteral("save of the near-limit flow"), saveLarge},
                                       {QStringLiteral("three durable writes"), [&] { threeWrites(largeBytes); }}},
                                      largeRounds);
    std::printf("save of the near-limit flow (payload %lld bytes, median of %d rounds)\n", qint64(largeBytes.size()),
                largeRounds);
    printTime(QStringLiteral("saveFlowLocallyWithTicket (near-limit flow)"), l[0]);
    printTime(QStringLiteral("three durable writes of the same bytes"), l[1]);
    printRatio(QStringLiteral("save vs writes"), l[0], l[1], QStringLiteral("<= 2"));

    // The list over the whole ledger.
    const auto first = cache.loadLocalFlowListMetadata(account);
    if (!first)
        qFatal("no list");
    const QList<SavedFlow> rows = first->flows;
    const auto t = interleavedMedians(
        {{QStringLiteral("loadLocalFlowListMetadata"),
          [&] {
              auto list = cache.loadLocalFlowListMetadata(account);
              keep(&list);
          }},
         {QStringLiteral("copying and sorting the same rows"),
          [&] {
              QList<SavedFlow> copy;
              copy.reserve(rows.size());
              for (const SavedFlow &row : rows)
                  copy.append(row);
              std::stable_sort(copy.begin(), copy.end(),
                               [](const SavedFlow &a, const SavedFlow &b) { return a.lastModified > b.lastModified; });
              keep(&copy);
          }}},
        rounds);
    std::printf("list of %lld cached flows\n", qint64(rows.size()));
    printTime(QStringLiteral("loadLocalFlowListMetadata"), t[0]);
    printTime(QStringLiteral("copying and sorting the same rows"), t[1]);
    printRatio(QStringLiteral("list vs copy and sort"), t[0], t[1], QStringLiteral("<= 1.5"));
    return 0;
}
