#include "flow/CollabKit.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qs {

std::optional<CollabRole> CollabRoles::fromRaw(const QString &raw)
{
    if (raw == QLatin1String("owner"))
        return CollabRole::Owner;
    if (raw == QLatin1String("editor"))
        return CollabRole::Editor;
    if (raw == QLatin1String("commenter"))
        return CollabRole::Commenter;
    if (raw == QLatin1String("viewer"))
        return CollabRole::Viewer;
    return std::nullopt;
}

QString CollabRoles::raw(CollabRole role)
{
    switch (role) {
    case CollabRole::Owner:
        return QStringLiteral("owner");
    case CollabRole::Editor:
        return QStringLiteral("editor");
    case CollabRole::Commenter:
        return QStringLiteral("commenter");
    case CollabRole::Viewer:
        break;
    }
    return QStringLiteral("viewer");
}

QString connectionStateName(CollaborationConnectionState state)
{
    switch (state) {
    case CollaborationConnectionState::Disconnected:
        return QStringLiteral("disconnected");
    case CollaborationConnectionState::Connecting:
        return QStringLiteral("connecting");
    case CollaborationConnectionState::Connected:
        return QStringLiteral("connected");
    case CollaborationConnectionState::Reconnecting:
        break;
    }
    return QStringLiteral("reconnecting");
}

std::optional<qint64> collabIntValue(const boost::json::value *value)
{
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    if (!value)
        return std::nullopt;
    if (value->is_int64()) {
        const qint64 v = value->as_int64();
        return v >= 0 && v < kMax ? std::optional<qint64>(v) : std::nullopt;
    }
    if (value->is_uint64()) {
        const quint64 v = value->as_uint64();
        return v < quint64(kMax) ? std::optional<qint64>(qint64(v)) : std::nullopt;
    }
    if (value->is_double()) {
        const double d = value->as_double();
        if (!std::isfinite(d) || d < 0 || d >= 9.0e18 || std::trunc(d) != d)
            return std::nullopt;
        return qint64(d);
    }
    return std::nullopt;
}

QString cutToGraphemes(const QString &text, int maximum)
{
    if (text.size() <= maximum)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    qsizetype end = 0;
    while (count < maximum) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text;
        end = next;
        ++count;
    }
    return text.left(end);
}

namespace {

QString textOr(const boost::json::object &o, std::string_view key, const QString &fallback, int maximum)
{
    const auto *value = o.if_contains(key);
    const QString text = value && value->is_string() ? QString::fromUtf8(value->as_string().data(), qsizetype(value->as_string().size()))
                                                      : fallback;
    return cutToGraphemes(text, maximum);
}

std::optional<qint64> integerAt(const boost::json::object &o, std::string_view key)
{
    const auto *value = o.if_contains(key);
    if (!value)
        return std::nullopt;
    if (value->is_int64())
        return value->as_int64();
    if (value->is_uint64() && value->as_uint64() <= quint64(std::numeric_limits<qint64>::max()))
        return qint64(value->as_uint64());
    return std::nullopt;
}

int colorAt(const boost::json::object &o)
{
    return int(std::clamp<qint64>(integerAt(o, "color").value_or(0), 0, CollabLimits::kMaxColorIndex));
}

bool isText(const boost::json::object &o, std::string_view key)
{
    const auto *value = o.if_contains(key);
    return value && value->is_string();
}

std::optional<FlowCommentReply> reply(const boost::json::value &value)
{
    if (!value.is_object() || value.as_object().empty() || !isText(value.as_object(), "text"))
        return std::nullopt;
    const auto &o = value.as_object();
    return FlowCommentReply{textOr(o, "author_id", {}, 512), textOr(o, "author_name", QStringLiteral("Anonymous"), 160),
                            colorAt(o), textOr(o, "text", {}, 4000), textOr(o, "created_at", {}, 80)};
}

} // namespace

std::optional<FlowComment> CollabReaders::comment(const boost::json::value &value)
{
    if (!value.is_object() || value.as_object().empty())
        return std::nullopt;
    const auto &o = value.as_object();
    if (!isText(o, "id") || !isText(o, "text"))
        return std::nullopt;
    const QString target = textOr(o, "target", QStringLiteral("flow"), std::numeric_limits<int>::max());
    qint64 row = integerAt(o, "r").value_or(0);
    qint64 col = integerAt(o, "c").value_or(0);
    if (target == QLatin1String("speech")) {
        row = 0;
        col = 0;
    } else if (row < 0 || row > CollabLimits::kMaxRow || col < 0 || col > CollabLimits::kMaxCol) {
        return std::nullopt;
    }
    FlowComment comment;
    comment.id = textOr(o, "id", {}, 512);
    comment.row = int(row);
    comment.col = int(col);
    comment.target = cutToGraphemes(target, 40);
    comment.quote = textOr(o, "quote", {}, 2000);
    comment.authorId = textOr(o, "author_id", {}, 512);
    comment.authorName = textOr(o, "author_name", QStringLiteral("Anonymous"), 160);
    comment.colorIndex = colorAt(o);
    comment.text = textOr(o, "text", {}, 4000);
    comment.createdAt = textOr(o, "created_at", {}, 80);
    const auto *resolved = o.if_contains("resolved");
    comment.resolved = resolved && resolved->is_bool() && resolved->as_bool();
    if (const auto *replies = o.if_contains("replies"); replies && replies->is_array()) {
        int read = 0;
        for (const auto &entry : replies->as_array()) {
            if (++read > 500)
                break;
            if (auto r = reply(entry))
                comment.replies.append(*r);
        }
    }
    return comment;
}

std::optional<FlowSuggestion> CollabReaders::suggestion(const boost::json::value &value)
{
    if (!value.is_object() || value.as_object().empty())
        return std::nullopt;
    const auto &o = value.as_object();
    const auto row = integerAt(o, "r");
    const auto col = integerAt(o, "c");
    if (!isText(o, "id") || !isText(o, "new_text") || !row || !col || *row < 0 || *row > CollabLimits::kMaxRow
        || *col < 0 || *col > CollabLimits::kMaxCol)
        return std::nullopt;
    const auto &newText = o.at("new_text").as_string();
    if (qint64(newText.size()) > CollabLimits::kMaxCellBytes)
        return std::nullopt;
    return FlowSuggestion{textOr(o, "id", {}, 512),
                          int(*row),
                          int(*col),
                          textOr(o, "author_id", {}, 512),
                          textOr(o, "author_name", QStringLiteral("Anonymous"), 160),
                          colorAt(o),
                          textOr(o, "old_text", {}, 1'000'000),
                          QString::fromUtf8(newText.data(), qsizetype(newText.size())),
                          textOr(o, "note", {}, 4000),
                          textOr(o, "created_at", {}, 80),
                          textOr(o, "status", QStringLiteral("pending"), 40)};
}

QList<FlowComment> CollabReaders::comments(const boost::json::value *list)
{
    QList<FlowComment> out;
    if (!list || !list->is_array())
        return out;
    for (const auto &entry : list->as_array()) {
        if (out.size() >= kMaxListEntries)
            break;
        if (auto c = comment(entry))
            out.append(*c);
    }
    return out;
}

QList<FlowSuggestion> CollabReaders::suggestions(const boost::json::value *list)
{
    QList<FlowSuggestion> out;
    if (!list || !list->is_array())
        return out;
    for (const auto &entry : list->as_array()) {
        if (out.size() >= kMaxListEntries)
            break;
        if (auto s = suggestion(entry))
            out.append(*s);
    }
    return out;
}

namespace {
QColor g_accent = QColor(22, 21, 20);
} // namespace

void CollabPalette::setAccent(const QColor &accent) { g_accent = accent; }

QColor CollabPalette::color(int index)
{
    static const QColor fixed[] = {QColor(8, 124, 120),  QColor(136, 79, 194), QColor(173, 106, 38),
                                   QColor(194, 24, 91),  QColor(46, 125, 50),  QColor(2, 119, 189),
                                   QColor(141, 110, 99)};
    const int slot = ((index % 8) + 8) % 8;
    return slot == 0 ? g_accent : fixed[slot - 1];
}

CollabActivityState CollabActivity::derive(const std::optional<QDateTime> &lastActive, bool typing, const QDateTime &now)
{
    if (typing)
        return CollabActivityState::EditingNow;
    if (!lastActive)
        return CollabActivityState::Idle;
    const qint64 age = lastActive->secsTo(now);
    if (age < 12)
        return CollabActivityState::EditingNow;
    return age < 75 ? CollabActivityState::Active : CollabActivityState::Idle;
}

QString CollabActivity::label(CollabActivityState state)
{
    switch (state) {
    case CollabActivityState::EditingNow:
        return QStringLiteral("Editing now");
    case CollabActivityState::Active:
        return QStringLiteral("Active");
    case CollabActivityState::Idle:
        break;
    }
    return QStringLiteral("Idle");
}

QColor CollabActivity::dotColor(CollabActivityState state)
{
    switch (state) {
    case CollabActivityState::EditingNow:
        return QColor(46, 158, 91);
    case CollabActivityState::Active:
        return QColor(185, 125, 16);
    case CollabActivityState::Idle:
        break;
    }
    return QColor(155, 150, 144);
}

QString cellKey(int row, int col) { return QString::number(row) + u':' + QString::number(col); }

QList<int> gridShape(const QList<QStringList> &grid)
{
    QList<int> shape;
    shape.reserve(grid.size());
    for (const QStringList &row : grid)
        shape.append(int(row.size()));
    return shape;
}

} // namespace qs
