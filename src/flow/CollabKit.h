#pragma once

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>

#include "core/SavedFlow.h"

#include <boost/json/value.hpp>

#include <optional>

namespace qs {

// What a collaborator may do in a shared flow's room.
enum class CollabRole { Owner, Editor, Commenter, Viewer };

namespace CollabRoles {
std::optional<CollabRole> fromRaw(const QString &raw);
QString raw(CollabRole role);
inline bool canEdit(CollabRole role) { return role == CollabRole::Owner || role == CollabRole::Editor; }
} // namespace CollabRoles

enum class CollaborationConnectionState { Disconnected, Connecting, Connected, Reconnecting };
QString connectionStateName(CollaborationConnectionState state);

// A collaborator present in the room.
struct PresenceUser {
    QString id;
    QString name;
    int colorIndex = 0;
    QString tab;
    QString mode;
    std::optional<QDateTime> lastActive;
};

// Where a collaborator is, and whether they are typing.
struct RemoteCursor {
    QString id;
    std::optional<int> row;
    std::optional<int> col;
    QString name;
    int colorIndex = 0;
    QString tab;
    QString mode;
    bool typing = false;
    QDateTime lastSeen;
};

struct FlowCommentReply {
    QString authorId;
    QString authorName;
    int colorIndex = 0;
    QString text;
    QString createdAt;
    bool operator==(const FlowCommentReply &) const = default;
};

// A comment thread on a grid cell, or on a quoted passage of the speech
// document (target "speech", row and column 0).
struct FlowComment {
    QString id;
    int row = 0;
    int col = 0;
    QString target;
    QString quote;
    QString authorId;
    QString authorName;
    int colorIndex = 0;
    QString text;
    QString createdAt;
    bool resolved = false;
    QList<FlowCommentReply> replies;
    bool isSpeechComment() const { return target == QLatin1String("speech"); }
    bool operator==(const FlowComment &) const = default;
};

// A proposed replacement of one cell's text.
struct FlowSuggestion {
    QString id;
    int row = 0;
    int col = 0;
    QString authorId;
    QString authorName;
    int colorIndex = 0;
    QString oldText;
    QString newText;
    QString note;
    QString createdAt;
    QString status;
    bool operator==(const FlowSuggestion &) const = default;
};

// The eight collaborator colours; slot 0 is the accent, which the
// application sets (the default is the theme's first accent).
namespace CollabPalette {
QColor color(int index);
void setAccent(const QColor &accent);
} // namespace CollabPalette

enum class CollabActivityState { EditingNow, Active, Idle };
namespace CollabActivity {
CollabActivityState derive(const std::optional<QDateTime> &lastActive, bool typing, const QDateTime &now);
QString label(CollabActivityState state);
QColor dotColor(CollabActivityState state);
} // namespace CollabActivity

namespace CollabReaders {
// The most threads or suggestions kept of one list from the server.
inline constexpr int kMaxListEntries = 2000;
std::optional<FlowComment> comment(const boost::json::value &value);
std::optional<FlowSuggestion> suggestion(const boost::json::value &value);
QList<FlowComment> comments(const boost::json::value *list);
QList<FlowSuggestion> suggestions(const boost::json::value *list);
} // namespace CollabReaders

// One cell of a remote change, as the editor applies it.
struct FlowCellDelta {
    int row = 0;
    int col = 0;
    QString text;
    bool operator==(const FlowCellDelta &) const = default;
};

// The remote cell changes of one inbound "flow_delta".
struct FlowDeltaBatch {
    QList<FlowCellDelta> deltas;
    std::optional<qint64> rev;
};

// A local cell edit not yet sent.
struct QueuedDelta {
    int row = 0;
    int col = 0;
    QString text;
    qint64 version = 0;
    QString opId;
    std::optional<qint64> authoringRev;
    std::optional<QList<int>> authoringShape;
};

// A sent edit awaiting its acknowledgement.
struct InFlightDelta {
    QueuedDelta delta;
    QDateTime sentAt;
    std::optional<qint64> acceptedRev;
};

struct InFlightDeltaMutation {
    QString mutationId;
    qint64 mutationSeq = 0;
    QDateTime sentAt;
    QList<QString> opIds;
};

// A whole-flow update: the grid and descriptive fields, the speech
// document, or both.
struct FullUpdate {
    SavedFlow flow;
    bool includesSpeechDoc = false;
    bool includesFlowData = false;
};

struct InFlightFullUpdate {
    FullUpdate update;
    QDateTime sentAt;
    QString mutationId;
    qint64 mutationSeq = 0;
    qint64 baseRev = 0;
};

namespace CollabLimits {
inline constexpr int kMaxRow = 4999;
inline constexpr int kMaxCol = 15;
inline constexpr qint64 kMaxCellBytes = 1'048'576;
inline constexpr qint64 kMaxBatchTextBytes = 5'242'880;
inline constexpr int kMaxShapeEntries = 5000;
inline constexpr int kMaxShapeEntry = 16;
inline constexpr int kMaxPendingDeltas = 20'000;
inline constexpr int kMaxDeltasPerMutation = 500;
inline constexpr int kMaxInboundDeltas = 500;
inline constexpr int kMaxCellVersionEntries = 100'000;
inline constexpr int kMaxColorIndex = 10'000;
inline bool contains(int row, int col) { return row >= 0 && row <= kMaxRow && col >= 0 && col <= kMaxCol; }
} // namespace CollabLimits

// The tolerant reading of every number in a collaboration payload: an
// integer of 0 or more, or a number whose decimal text is one; anything
// else (text included) counts as absent. The largest value is never valid.
std::optional<qint64> collabIntValue(const boost::json::value *value);

// Cut to `maximum` user-perceived characters.
QString cutToGraphemes(const QString &text, int maximum);

QString cellKey(int row, int col);
QList<int> gridShape(const QList<QStringList> &grid);

} // namespace qs
