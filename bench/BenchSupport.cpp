#include "BenchSupport.h"

#include "core/CacheMetadata.h"
#include "core/FlowDocument.h"
#include "core/LocalCacheManager.h"
#include "platform/Files.h"
#include "platform/Json.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdio>

namespace qs::bench {

std::vector<double> interleavedMedians(const std::vector<Case> &cases, int rounds)
{
    std::vector<std::vector<double>> samples(cases.size());
    for (int round = 0; round < rounds; ++round) {
        // Alternate which case goes first, so neither always follows the other.
        for (std::size_t k = 0; k < cases.size(); ++k) {
            const std::size_t i = (round % 2 == 0) ? k : cases.size() - 1 - k;
            if (cases[i].setup)
                cases[i].setup();
            const auto start = std::chrono::steady_clock::now();
            cases[i].run();
            const auto end = std::chrono::steady_clock::now();
            samples[i].push_back(std::chrono::duration<double>(end - start).count());
        }
    }
    std::vector<double> medians;
    for (auto &s : samples) {
        std::sort(s.begin(), s.end());
        medians.push_back(s.empty() ? 0.0 : s[s.size() / 2]);
    }
    return medians;
}

void printTime(const QString &label, double seconds)
{
    std::printf("  %-58s %10.3f ms\n", qPrintable(label), seconds * 1000.0);
}

void printRate(const QString &label, qint64 bytes, double seconds)
{
    std::printf("  %-58s %10.3f ms %9.1f MB/s\n", qPrintable(label), seconds * 1000.0,
                double(bytes) / 1e6 / seconds);
}

void printRatio(const QString &label, double ours, double reference, const QString &target)
{
    std::printf("  %-58s %10.2fx   (target %s)\n", qPrintable(label), ours / reference, qPrintable(target));
    std::fflush(stdout);
}

void keep(const void *p)
{
    asm volatile("" : : "g"(p) : "memory");
}

BenchHome::BenchHome() : m_dir(QDir::currentPath() + QStringLiteral("/qs-bench-XXXXXX"))
{
    if (!m_dir.isValid())
        qFatal("could not create a folder under %s", qPrintable(QDir::currentPath()));
    const auto point = [&](const char *name, const QString &sub) {
        const QString folder = m_dir.path() + QLatin1Char('/') + sub;
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(name, QFile::encodeName(folder));
    };
    point("HOME", QStringLiteral("home"));
    point("XDG_DATA_HOME", QStringLiteral("data"));
    point("XDG_CONFIG_HOME", QStringLiteral("config"));
    point("XDG_CACHE_HOME", QStringLiteral("cache"));
    point("XDG_RUNTIME_DIR", QStringLiteral("runtime"));
    point("TMPDIR", QStringLiteral("tmp"));
}

BenchHome::~BenchHome() = default;

quint32 Words::next()
{
    // 64-bit LCG (Knuth's MMIX constants), upper bits.
    m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
    return quint32(m_state >> 33);
}

QString Words::word()
{
    static const char *const common[] = {
        "the",       "impact",    "outweighs", "because",   "extinction", "probability", "magnitude", "timeframe",
        "turns",     "case",      "solvency",  "deficit",   "uniqueness", "link",        "internal",  "framework",
        "evidence",  "warrant",   "claim",     "argument",  "counterplan", "perm", "kritik", "alternative",
        "economy",   "hegemony",  "warming",   "nuclear",   "policy",     "federal",     "government", "should",
        "increase",  "reduce",    "significantly", "its",   "in",         "of",          "and",       "to",
        "not",       "dropped",   "conceded",  "extend",    "apply", "analytic",   "card",      "author",
    };
    constexpr int n = int(sizeof common / sizeof common[0]);
    return QString::fromLatin1(common[next() % n]);
}

QString Words::words(int count)
{
    QString out;
    for (int i = 0; i < count; ++i) {
        if (i)
            out += u' ';
        out += word();
    }
    return out;
}

QByteArray speechRtf(qint64 bytes, quint64 seed)
{
    Words words(seed);
    QByteArray out;
    out.reserve(bytes + 4096);
    out += "{\\rtf1\\ansi\\ansicpg1252\\cocoartf2709\n"
           "\\cocoatextscaling0\\cocoaplatform0{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica;\\f1\\froman\\fcharset0 "
           "Times-Roman;}\n"
           "{\\colortbl;\\red255\\green255\\blue255;\\red200\\green30\\blue30;}\n"
           "{\\*\\expandedcolortbl;;\\csgray\\c100000;}\n"
           "\\paperw11900\\paperh16840\\margl1440\\margr1440\\vieww11520\\viewh8400\\viewkind0\n";
    int paragraph = 0;
    while (out.size() < bytes - 600) {
        out += "\\pard\\tx566\\tx1133\\tx1700\\pardirnatural\\partightenfactor0\n\\f0\\fs24 \\cf0 ";
        const int sentences = words.between(3, 6);
        for (int s = 0; s < sentences; ++s) {
            const int style = int(words.next() % 6);
            const QByteArray text = words.words(words.between(8, 22)).toLatin1();
            switch (style) {
            case 0: out += "\\b " + text + "\\b0 "; break;
            case 1: out += "\\i " + text + "\\i0 "; break;
            case 2: out += "\\ul " + text + "\\ulnone "; break;
            case 3: out += "\\cf2 " + text + "\\cf0 "; break;
            case 4: out += "\\'93" + text + "\\'94 "; break;
            default: out += text + " \\u8212 ? "; break;
            }
        }
        out += (++paragraph % 4 == 0) ? "\\f1\\fs28 tag\\f0\\fs24 \\\n" : "\\\n";
    }
    out += "}";
    return out;
}

SavedFlow nearLimitFlow()
{
    Words words(42);
    SavedFlow flow;
    flow.id = QUuid(QStringLiteral("{6b1f6a52-2d0c-4c1e-9d6a-0e8f1c2b3a4d}"));
    flow.name = QStringLiteral("Near-limit round: Aff v. Neg, octafinals");
    flow.format = QStringLiteral("Policy");
    flow.owner = QStringLiteral("bench-owner");
    flow.dateCreated = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    flow.lastModified = QDateTime::fromSecsSinceEpoch(1700003600, Qt::UTC);
    flow.status = QStringLiteral("Draft");
    flow.side = QStringLiteral("aff");
    flow.customSegments = QStringList{QStringLiteral("1AC"), QStringLiteral("CX"), QStringLiteral("1NC"),
                                      QStringLiteral("CX"), QStringLiteral("2AC"), QStringLiteral("CX"),
                                      QStringLiteral("2NC"), QStringLiteral("CX"), QStringLiteral("1NR"),
                                      QStringLiteral("1AR"), QStringLiteral("2NR"), QStringLiteral("2AR")};
    flow.customDurations = QList<qint64>{480, 180, 480, 180, 480, 180, 480, 180, 300, 300, 300, 300};
    flow.flowData.reserve(5000);
    for (int r = 0; r < 5000; ++r) {
        QStringList row;
        row.reserve(12);
        for (int c = 0; c < 12; ++c)
            row.append(words.words(words.between(4, 16)));
        flow.flowData.append(std::move(row));
    }
    flow.speechDocContent = QString::fromLatin1(speechRtf(5'000'000));
    return flow;
}

QByteArray nearLimitFlowFile()
{
    return FlowDocument::fromSavedFlow(nearLimitFlow()).fileBytes();
}

SavedFlow smallFlow(quint64 seed, const QString &owner)
{
    Words words(seed);
    SavedFlow flow;
    flow.id = QUuid::fromRfc4122(QByteArray::fromHex(QByteArray::number(seed * 2654435761ULL + 1, 16)
                                                         .rightJustified(32, '0')));
    flow.name = QStringLiteral("Round ") + QString::number(seed) + u' ' + words.words(3);
    flow.format = QStringLiteral("Policy");
    flow.owner = owner;
    flow.dateCreated = QDateTime::fromSecsSinceEpoch(1700000000 + qint64(seed) * 60, Qt::UTC);
    flow.lastModified = flow.dateCreated.addSecs(qint64(words.between(0, 100000)));
    for (int r = 0; r < 6; ++r) {
        QStringList row;
        for (int c = 0; c < 8; ++c)
            row.append(words.words(words.between(2, 8)));
        flow.flowData.append(row);
    }
    return flow;
}

std::vector<QUuid> writeCache(const QString &account, int count)
{
    const QString normalized = LocalCacheManager::normalizedAccountID(account);
    const auto accounts = LocalCacheManager::accountsDirectory();
    if (!accounts)
        qFatal("no support root");
    const auto cache = LocalCacheManager::cacheDirectory(*accounts, normalized);
    if (!cache)
        qFatal("no cache folder");
    QDir().mkpath(*cache + QStringLiteral("/flows"));
    QDir().mkpath(*cache + QStringLiteral("/baselines"));
    CacheMetadata metadata;
    std::vector<QUuid> ids;
    for (int i = 0; i < count; ++i) {
        SavedFlow flow = smallFlow(quint64(i) + 1, normalized);
        const QByteArray bytes = json::writePrettySorted(flow.encode(decoding::DateCoding::iso8601()));
        files::writeAtomically(*cache + QStringLiteral("/flows/") + decoding::upperUuidText(flow.id)
                                   + QStringLiteral(".json"),
                               bytes);
        metadata.flowSyncStatus.insert(
            CacheMetadata::key(flow.id),
            CacheMetadata::FlowSyncStatus::make(i % 10 != 0, flow.lastModified, flow.lastModified, false, 1,
                                                std::nullopt, std::nullopt, LocalCacheManager::payloadDigest(bytes),
                                                std::nullopt, std::nullopt, false,
                                                CacheMetadata::FlowListProjection::fromFlow(flow)));
        ids.push_back(flow.id);
    }
    files::writeAtomically(*cache + QStringLiteral("/cache_metadata.json"), metadata.encodedBytes());
    return ids;
}

} // namespace qs::bench
