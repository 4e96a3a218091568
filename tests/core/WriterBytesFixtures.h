#pragma once

// The inputs of the writer byte tests: records whose encoded bytes were
// taken from the writers before they were rewritten for speed and are kept
// in data/writerbytes. Every writer must keep producing exactly those bytes.

#include "core/CacheMetadata.h"
#include "core/FlowDocument.h"
#include "core/SavedFlow.h"

#include <boost/json.hpp>

namespace qs::test {

// Every kind of JSON value, every escape and number form the writers have.
inline boost::json::value writerBytesValue()
{
    boost::json::object o;
    o["zeta"] = "last key";
    o["alpha"] = nullptr;
    o["bools"] = boost::json::array{true, false};
    o["ints"] = boost::json::array{0, -1, std::int64_t(9223372036854775807LL), std::int64_t(-9223372036854775807LL - 1)};
    o["uint"] = std::uint64_t(18446744073709551615ULL);
    o["doubles"] = boost::json::array{3.0, -0.5, 0.1, 1e300, 9007199254740992.0, 123456.789, -2.5e-8};
    o["escapes"] = "quote \" backslash \\ slash / \b\f\n\r\t \x01\x1f del \x7f";
    o["unicode"] = "é 漢字 😀";
    o["empty"] = boost::json::object{};
    o["emptyArray"] = boost::json::array{};
    o["Upper"] = "sorted before lower case";
    o["nested"] = boost::json::object{{"b", boost::json::array{boost::json::object{{"y", 1}, {"x", 2}}}}, {"a", ""}};
    return o;
}

inline SavedFlow writerBytesFlow()
{
    SavedFlow flow;
    flow.id = QUuid(QStringLiteral("{0f8e2c1a-4b3d-4e5f-8a9b-1c2d3e4f5a6b}"));
    flow.name = QStringLiteral("Semis — \"Aff\" v. Neg\\tab\t");
    flow.format = QStringLiteral("Policy");
    flow.customSegments = QStringList{QStringLiteral("1AC"), QStringLiteral("CX"), QStringLiteral("1NC")};
    flow.customDurations = QList<qint64>{480, 180, 480};
    flow.customPrepSeconds = 300;
    flow.flowData = {{QStringLiteral("Plain cell"), QString(), QStringLiteral("new\nline")},
                     {QStringLiteral("café crème"), QStringLiteral("漢字"), QStringLiteral("emoji 😀"),
                      QString(QChar(0xD800)) + QStringLiteral(" lone surrogate"), QString(QChar(0x01))},
                     {}};
    flow.dateCreated = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    flow.lastModified = QDateTime::fromSecsSinceEpoch(1700003661, Qt::UTC);
    flow.lastModifiedBy = QStringLiteral("user-2");
    flow.isShared = true;
    flow.sharedWith = QStringList{QStringLiteral("user-2"), QStringLiteral("user-3")};
    flow.owner = QStringLiteral("user-1");
    flow.ownerDisplayName = QStringLiteral("Ada");
    flow.ownerId = QStringLiteral("user-1");
    flow.accessType = QStringLiteral("owner");
    flow.status = QStringLiteral("In Progress");
    flow.side = QStringLiteral("aff");
    flow.startsFirst = QStringLiteral("pro");
    flow.speechDocContent = QStringLiteral("{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}\\f0\\b Bold\\b0  “quoted”\\par}");
    flow.rev = 42;
    flow.generationId = QStringLiteral("gen-7");
    flow.collaborators = QList<FlowCollaborator>{{QStringLiteral("user-2"), QStringLiteral("Grace")}};
    return flow;
}

// A flow with only what a new flow has: no optionals.
inline SavedFlow writerBytesMinimalFlow()
{
    SavedFlow flow;
    flow.id = QUuid(QStringLiteral("{11111111-2222-4333-8444-555555555555}"));
    flow.name = QStringLiteral("New flow");
    flow.format = QStringLiteral("LD");
    flow.owner = QStringLiteral("user-1");
    flow.dateCreated = QDateTime::fromSecsSinceEpoch(1600000000, Qt::UTC);
    flow.lastModified = flow.dateCreated;
    return flow;
}

// One status, so the bytes do not depend on hash order.
inline CacheMetadata writerBytesLedger()
{
    const SavedFlow flow = writerBytesFlow();
    CacheMetadata metadata;
    metadata.flowSyncStatus.insert(
        CacheMetadata::key(flow.id),
        CacheMetadata::FlowSyncStatus::make(false, QDateTime::fromMSecsSinceEpoch(1700000000123LL, Qt::UTC),
                                            flow.lastModified, false, 18446744073709551615ULL,
                                            QStringLiteral("owner"), QStringLiteral("generation"),
                                            QStringLiteral("0123abcd"), QStringLiteral("server-gen"), 7, true,
                                            CacheMetadata::FlowListProjection::fromFlow(flow)));
    metadata.lastAuthTimestamp = QDateTime::fromMSecsSinceEpoch(1700000500250LL, Qt::UTC);
    metadata.cachedUserProfile = CacheMetadata::CachedUserProfile::make(
        QStringLiteral("Ada \"L\""), QStringLiteral("https://example.invalid/a.png"), std::nullopt,
        QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
    return metadata;
}

} // namespace qs::test
