#include "flow/CollabKit.h"

#include <QTextBoundaryFinder>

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
