#include "research/VizizoVoraScout.h"

#include "platform/Json.h"
#include "platform/UserDefaults.h"

#include <QCryptographicHash>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace qs {

namespace {
constexpr double kMaxAgeSeconds = 86400;

std::optional<double> numberAt(const boost::json::object &object, std::string_view key)
{
    const auto *value = object.if_contains(key);
    if (!value || !value->is_number())
        return std::nullopt;
    return value->to_number<double>();
}
} // namespace

QString VizizoVoraScout::safeKey(const QString &text)
{
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.left(16).toHex());
}

QString VizizoVoraScout::cacheKey(const QString &scope)
{
    return QStringLiteral("quillstone.vizizoVora.scout.cache.") + scope;
}

QList<VizizoVoraScout::IndexEntry> VizizoVoraScout::readIndex()
{
    auto &defaults = UserDefaults::standard();
    const auto bytes = defaults.data(kIndexKey);
    QList<IndexEntry> rows;
    bool valid = false;
    if (bytes && !bytes->isEmpty() && bytes->size() <= kMaxIndexBytes) {
        auto document = json::parseObject(*bytes);
        const auto *entries = document ? document->if_contains("entries") : nullptr;
        if (entries && entries->is_array()) {
            valid = true;
            for (const auto &item : entries->get_array()) {
                const auto *row = item.if_object();
                const auto scope = row ? json::stringAt(*row, "scope") : std::nullopt;
                const auto *count = row ? row->if_contains("byteCount") : nullptr;
                const auto savedAt = row ? numberAt(*row, "savedAt") : std::nullopt;
                const auto lastAccess = row ? numberAt(*row, "lastAccess") : std::nullopt;
                if (!scope || !count || !count->is_int64() || !savedAt || !lastAccess) {
                    valid = false;
                    break;
                }
                rows.append({*scope, count->as_int64(), *savedAt, *lastAccess});
            }
        }
    }
    if (!valid) {
        defaults.remove(kIndexKey);
        return {};
    }
    return rows;
}

QList<VizizoVoraScout::IndexEntry> VizizoVoraScout::pruneIndex(const QList<IndexEntry> &entries)
{
    auto &defaults = UserDefaults::standard();
    const double now = json::referenceSecondsNow();
    QList<IndexEntry> sorted = entries;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const IndexEntry &a, const IndexEntry &b) { return a.lastAccess > b.lastAccess; });
    QSet<QString> seen;
    QList<IndexEntry> retained;
    for (const IndexEntry &row : sorted) {
        if (seen.contains(row.scope))
            continue;
        seen.insert(row.scope);
        const double age = now - row.savedAt;
        const auto blob = defaults.data(cacheKey(row.scope));
        const bool keep = retained.size() < kMaxRetainedEntries && row.scope.size() == 32 && row.byteCount >= 1
            && row.byteCount <= kMaxBlobBytes && std::isfinite(age) && age >= 0 && age < kMaxAgeSeconds && blob
            && !blob->isEmpty() && blob->size() <= kMaxBlobBytes;
        if (keep) {
            IndexEntry kept = row;
            kept.byteCount = blob->size();
            retained.append(kept);
        } else {
            defaults.remove(cacheKey(row.scope));
        }
    }
    return retained;
}

void VizizoVoraScout::writeIndex(const QList<IndexEntry> &entries)
{
    auto &defaults = UserDefaults::standard();
    if (entries.isEmpty()) {
        defaults.remove(kIndexKey);
        return;
    }
    boost::json::array rows;
    for (const IndexEntry &e : entries) {
        boost::json::object row;
        row["scope"] = json::toJson(e.scope);
        row["byteCount"] = e.byteCount;
        row["savedAt"] = e.savedAt;
        row["lastAccess"] = e.lastAccess;
        rows.push_back(std::move(row));
    }
    boost::json::object document;
    document["entries"] = std::move(rows);
    const QByteArray bytes = json::writeCompact(document);
    if (bytes.isEmpty() || bytes.size() > kMaxIndexBytes)
        defaults.remove(kIndexKey);
    else
        defaults.set(kIndexKey, bytes);
}

void VizizoVoraScout::removeCache(const QString &uid)
{
    const QString trimmed = uid.trimmed();
    if (trimmed.isEmpty())
        return;
    const QString scope = safeKey(trimmed);
    UserDefaults::standard().remove(cacheKey(scope));
    QList<IndexEntry> rows = pruneIndex(readIndex());
    rows.removeIf([&](const IndexEntry &e) { return e.scope == scope; });
    writeIndex(rows);
}

} // namespace qs
