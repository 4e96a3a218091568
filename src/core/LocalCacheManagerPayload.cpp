// Payload guards, encoding and decoding, and the repair of pending payloads
// a crash left missing or stale.

#include "core/LocalCacheManager.h"

#include "core/BoundedClientIO.h"
#include "core/BoundedClientIOError.h"
#include "core/JsonDecoding.h"
#include "platform/Crypto.h"
#include "platform/Files.h"
#include "platform/Json.h"

#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qs {

namespace {

constexpr int kMaxNesting = 32;
constexpr qint64 kMaxStringBytes = 50331648;
constexpr qint64 kMaxStrings = 120000;
constexpr qint64 kMaxBareRun = 128;
constexpr qint64 kMaxStructural = 300000;

constexpr qint64 kMaxNameUnits = 4096;
constexpr qint64 kMaxFieldUnits = 16384;
constexpr qint64 kMaxCellUnits = 1048576;
constexpr qint64 kMaxGridUnits = 5242880;
constexpr qint64 kMaxSpeechDocUnits = 16777216;
constexpr qint64 kMaxTotalUnits = 25165824;
constexpr qint64 kMinimumCost = 4096;
constexpr qsizetype kMaxRows = 5000;
constexpr qsizetype kMaxCellsPerRow = 16;
constexpr qint64 kMaxCells = 100000;
constexpr qsizetype kMaxSegments = 16;
constexpr qsizetype kMaxSharing = 5000;

bool dateWithinWindow(const QDateTime &date)
{
    return CacheMetadata::safeDate(date).has_value();
}

QString fileNameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

// Whether the 16 characters at `data` are all ASCII.
bool asciiBlock(const char16_t *data)
{
#if defined(__SSE2__)
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + 8));
    const __m128i high = _mm_and_si128(_mm_or_si128(a, b), _mm_set1_epi16(short(0xFF80)));
    return _mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) == 0xFFFF;
#else
    char16_t any = 0;
    for (int k = 0; k < 16; ++k)
        any |= data[k];
    return any < 0x80;
#endif
}

// decoding::utf8Size, a block of ASCII at a time: every save measures the
// whole record (a near-limit flow is 10 million characters) before encoding.
qint64 utf8Size(QStringView text)
{
    constexpr qsizetype kBlock = 16;
    const auto *data = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype n = text.size();
    qint64 bytes = 0;
    qsizetype i = 0;
    while (i < n) {
        if (i + kBlock <= n) {
            if (asciiBlock(data + i)) {
                bytes += kBlock;
                i += kBlock;
                continue;
            }
        }
        // One block (or the tail) character by character; a surrogate pair
        // may end one past the block.
        const qsizetype end = std::min(n, i + kBlock);
        while (i < end) {
            const char16_t c = data[i];
            if (c < 0x80) {
                bytes += 1;
            } else if (c < 0x800) {
                bytes += 2;
            } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(data[i + 1])) {
                bytes += 4;
                ++i;
            } else {
                bytes += 3;
            }
            ++i;
        }
    }
    return bytes;
}

} // namespace

bool LocalCacheManager::preflightFlowJSON(QByteArrayView bytes)
{
    if (bytes.isEmpty() || bytes.size() > kMaxPayloadBytes)
        return false;
    char stack[kMaxNesting];
    int depth = 0;
    bool inString = false;
    bool escapePending = false;
    qint64 stringBytes = 0;
    qint64 strings = 0;
    qint64 bareRun = 0;
    qint64 structural = 0;
    const qsizetype count = bytes.size();
    for (qsizetype i = 0; i < count; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (inString) {
            if (++stringBytes > kMaxStringBytes)
                return false;
            if (escapePending) {
                escapePending = false;
            } else if (byte == '"') {
                inString = false;
                if (++strings > kMaxStrings)
                    return false;
            } else if (byte == '\\') {
                escapePending = true;
            } else if (byte < 0x20) {
                return false;
            }
            continue;
        }
        switch (byte) {
        case '{':
        case '[':
            if (depth == kMaxNesting)
                return false;
            stack[depth++] = byte == '{' ? '}' : ']';
            bareRun = 0;
            if (++structural > kMaxStructural)
                return false;
            break;
        case '}':
        case ']':
            if (depth == 0 || stack[depth - 1] != char(byte))
                return false;
            --depth;
            bareRun = 0;
            if (++structural > kMaxStructural)
                return false;
            break;
        case ',':
        case ':':
            bareRun = 0;
            if (++structural > kMaxStructural)
                return false;
            break;
        case ' ':
        case '\t':
        case '\n':
        case '\r':
            bareRun = 0;
            break;
        case '"':
            if (i == count - 1)
                return false;
            inString = true;
            stringBytes = 0;
            bareRun = 0;
            break;
        default:
            if (++bareRun > kMaxBareRun)
                return false;
        }
    }
    return !inString && !escapePending && depth == 0;
}

std::optional<qint64> LocalCacheManager::validatedFlowCost(const SavedFlow &flow)
{
    if (flow.contentOmitted || flow.flowData.size() > kMaxRows
        || (flow.customSegments && flow.customSegments->size() > kMaxSegments)
        || (flow.sharedWith && flow.sharedWith->size() > kMaxSharing)
        || (flow.collaborators && flow.collaborators->size() > kMaxSharing) || !dateWithinWindow(flow.dateCreated)
        || !dateWithinWindow(flow.lastModified)
        || (flow.rev && (*flow.rev < -CacheMetadata::kMaxServerRev || *flow.rev > CacheMetadata::kMaxServerRev)))
        return std::nullopt;

    qint64 utf8Total = 0;
    qint64 utf16Total = 0;
    // Totals stay far below overflow: every addition is capped first.
    auto add = [&](QStringView text, qint64 maximumUTF8, qint64 maximumUTF16) {
        const qint64 u8 = utf8Size(text);
        const qint64 u16 = text.size();
        if (u8 > maximumUTF8 || u16 > maximumUTF16)
            return false;
        utf8Total += u8;
        utf16Total += u16;
        return utf8Total <= kMaxTotalUnits && utf16Total <= kMaxTotalUnits;
    };
    auto addOptional = [&](const std::optional<QString> &text, qint64 maximum) {
        return !text || add(*text, maximum, maximum);
    };

    if (!add(flow.name, kMaxNameUnits, kMaxNameUnits))
        return std::nullopt;
    const QString &format = flow.format.wrappedValue();
    if (!add(format, kMaxFieldUnits, kMaxFieldUnits) || !addOptional(flow.lastModifiedBy, kMaxFieldUnits)
        || !add(flow.owner, kMaxFieldUnits, kMaxFieldUnits) || !addOptional(flow.ownerDisplayName, kMaxFieldUnits)
        || !addOptional(flow.ownerId, kMaxFieldUnits) || !addOptional(flow.flowPath, kMaxFieldUnits)
        || !addOptional(flow.accessType, kMaxFieldUnits) || !add(flow.status, kMaxFieldUnits, kMaxFieldUnits)
        || !addOptional(flow.side, kMaxFieldUnits) || !addOptional(flow.startsFirst, kMaxFieldUnits)
        || !addOptional(flow.generationId, kMaxFieldUnits))
        return std::nullopt;
    if (flow.customSegments)
        for (const QString &segment : *flow.customSegments)
            if (!add(segment, kMaxFieldUnits, kMaxFieldUnits))
                return std::nullopt;
    if (flow.sharedWith)
        for (const QString &user : *flow.sharedWith)
            if (!add(user, kMaxFieldUnits, kMaxFieldUnits))
                return std::nullopt;
    if (flow.collaborators)
        for (const FlowCollaborator &c : *flow.collaborators)
            if (!add(c.userId, kMaxFieldUnits, kMaxFieldUnits) || !add(c.displayName, kMaxFieldUnits, kMaxFieldUnits))
                return std::nullopt;

    qint64 cells = 0;
    qint64 gridUTF8 = 0;
    qint64 gridUTF16 = 0;
    for (const QStringList &row : flow.flowData) {
        if (row.size() > kMaxCellsPerRow)
            return std::nullopt;
        cells += row.size();
        if (cells > kMaxCells)
            return std::nullopt;
        for (const QString &cell : row) {
            const qint64 u8 = utf8Size(cell);
            const qint64 u16 = cell.size();
            if (u8 > kMaxCellUnits || u16 > kMaxCellUnits)
                return std::nullopt;
            gridUTF8 += u8;
            gridUTF16 += u16;
            if (gridUTF8 > kMaxGridUnits || gridUTF16 > kMaxGridUnits)
                return std::nullopt;
            // add(cell, kMaxCellUnits, kMaxCellUnits) with the sizes just
            // measured: the cell's own limits are checked above.
            utf8Total += u8;
            utf16Total += u16;
            if (utf8Total > kMaxTotalUnits || utf16Total > kMaxTotalUnits)
                return std::nullopt;
        }
    }
    if (!addOptional(flow.speechDocContent, kMaxSpeechDocUnits))
        return std::nullopt;
    const qint64 cost = utf8Total + 2 * utf16Total + 32 * cells;
    return std::max(cost, kMinimumCost);
}

QString LocalCacheManager::payloadDigest(QByteArrayView bytes)
{
    return crypto::sha256Hex(bytes);
}

Result<QByteArray> LocalCacheManager::encodeFlowLocked(const SavedFlow &flow) const
{
    if (!validatedFlowCost(flow))
        return BoundedClientIOError::payloadTooLarge(kMaxPayloadBytes);
    return encodeValidatedFlowLocked(flow);
}

Result<QByteArray> LocalCacheManager::encodeValidatedFlowLocked(const SavedFlow &flow) const
{
    // Pretty, sorted and whole-second dates: the bytes depend only on the
    // values, so a re-encoding can be compared with a stored digest. They are
    // writePrettySorted(flow.encode(...)), but the grid and the speech
    // document, nearly all of a large payload, are written from the record
    // rather than copied into a tree first.
    SavedFlow shell = flow;
    shell.flowData = {};
    shell.speechDocContent.reset();
    const boost::json::object tree = shell.encode(decoding::DateCoding::iso8601());
    QByteArray bytes;
    const boost::json::value *grid = tree.if_contains("flowData");
    if (!grid || !grid->is_array() || tree.contains("speechDocContent")) {
        bytes = json::writePrettySorted(flow.encode(decoding::DateCoding::iso8601()));
    } else {
        std::vector<std::string_view> keys;
        keys.reserve(tree.size() + 1);
        for (const auto &member : tree)
            keys.emplace_back(member.key().data(), member.key().size());
        if (flow.speechDocContent)
            keys.emplace_back("speechDocContent");
        std::sort(keys.begin(), keys.end());
        qint64 expected = 4096 + (flow.speechDocContent ? flow.speechDocContent->size() * 9 / 8 : 0);
        for (const QStringList &row : flow.flowData)
            for (const QString &cell : row)
                expected += cell.size() + 16;
        json::PrettyStreamWriter w(qsizetype(std::min<qint64>(expected, kMaxPayloadBytes)));
        w.beginObject();
        for (const std::string_view key : keys) {
            w.key(key);
            if (key == "flowData") {
                w.beginArray();
                for (const QStringList &row : flow.flowData) {
                    w.beginArray();
                    for (const QString &cell : row)
                        w.string(cell);
                    w.endArray();
                }
                w.endArray();
            } else if (key == "speechDocContent" && flow.speechDocContent) {
                w.string(*flow.speechDocContent);
            } else {
                w.value(tree.at(key));
            }
        }
        w.endObject();
        bytes = w.take();
    }
    if (bytes.size() > kMaxPayloadBytes)
        return BoundedClientIOError::payloadTooLarge(kMaxPayloadBytes);
    return bytes;
}

std::optional<SavedFlow> LocalCacheManager::decodeFlowDataLocked(QByteArrayView bytes, const QString &fileName) const
{
    if (!preflightFlowJSON(bytes)) {
        qWarning().noquote() << "❌ Refused structurally excessive flow JSON from" << fileName;
        return std::nullopt;
    }
    auto parsed = json::parse(bytes, kMaxNesting + 1);
    Result<SavedFlow> flow = parsed ? SavedFlow::decode(*parsed, decoding::DateCoding::iso8601())
                                    : Result<SavedFlow>(parsed.error());
    if (!flow) {
        qWarning().noquote() << "❌ Failed to load flow from" << fileName + QStringLiteral(":")
                             << flow.error().description;
        return std::nullopt;
    }
    if (!validatedFlowCost(*flow)) {
        qWarning().noquote() << "❌ Refused oversized decoded flow from" << fileName;
        return std::nullopt;
    }
    return std::move(*flow);
}

std::optional<SavedFlow> LocalCacheManager::decodeFlowLocked(const QString &path) const
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return std::nullopt;
    auto bytes = BoundedClientIO::data(path, kMaxPayloadBytes);
    if (!bytes) {
        qWarning().noquote() << "❌ Failed to load flow from" << info.fileName() + QStringLiteral(":")
                             << bytes.error().description;
        return std::nullopt;
    }
    return decodeFlowDataLocked(*bytes, info.fileName());
}

std::optional<SavedFlow> LocalCacheManager::decodePendingFlowLocked(const QString &path,
                                                                    const CacheMetadata::FlowSyncStatus &status)
{
    const QString fileName = fileNameOf(path);
    const QString stem = fileName.endsWith(QStringLiteral(".json")) ? fileName.chopped(5) : fileName;
    const std::optional<QUuid> id = decoding::parseUuidText(stem);
    bool restored = false;

    // The sidecar of the ledger's own generation is the only one consulted.
    auto readSidecar = [&]() -> std::optional<QByteArray> {
        if (!id)
            return std::nullopt;
        const QString sidecar = payloadRecoveryPathLocked(*id, status.generation, status.hasStructuralEdits);
        auto bytes = BoundedClientIO::data(sidecar, kMaxPayloadBytes);
        if (!bytes)
            return std::nullopt;
        auto flow = decodeFlowDataLocked(*bytes, fileNameOf(sidecar));
        if (!flow || flow->id != *id)
            return std::nullopt;
        return std::move(*bytes);
    };

    auto payload = BoundedClientIO::data(path, kMaxPayloadBytes);
    QByteArray bytes;
    if (!payload) {
        auto sidecar = readSidecar();
        if (!sidecar || !files::writeAtomically(path, *sidecar))
            return std::nullopt;
        qInfo().noquote() << "🩹 Recreated a missing Ziri payload from its atomic sidecar";
        bytes = std::move(*sidecar);
        restored = true;
    } else {
        bytes = std::move(*payload);
    }
    if (!status.payloadDigest || payloadDigest(bytes) == *status.payloadDigest)
        return decodeFlowDataLocked(bytes, fileName);

    if (status.serverGenerationID) {
        if (auto flow = decodeFlowDataLocked(bytes, fileName)) {
            flow->generationId = status.serverGenerationID;
            if (status.serverRev)
                flow->rev = status.serverRev;
            auto stamped = encodeFlowLocked(*flow);
            if (stamped && payloadDigest(*stamped) == *status.payloadDigest && files::writeAtomically(path, *stamped)) {
                qInfo().noquote() << "🩹 Recovered Ziri payload from its durable server receipt";
                bytes = std::move(*stamped);
            }
        }
    }
    if (payloadDigest(bytes) != *status.payloadDigest) {
        if (auto sidecar = readSidecar(); sidecar && files::writeAtomically(path, *sidecar)) {
            qInfo().noquote() << "🩹 Recovered pending Ziri payload from its atomic sidecar";
            bytes = std::move(*sidecar);
            restored = true;
        }
    }
    if (payloadDigest(bytes) == *status.payloadDigest || restored)
        return decodeFlowDataLocked(bytes, fileName);
    qWarning().noquote() << "⛔ Refusing to upload payload that does not match its pending ledger:" << fileName;
    return std::nullopt;
}

} // namespace qs
