#pragma once

#include "flow/CollabKit.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QHBoxLayout;

namespace qs {

class FlowCollaborationManager;

// A collaborator's initials in their colour, with an activity dot.
class CollabAvatar : public QWidget {
    Q_OBJECT
public:
    CollabAvatar(const QString &name, int colorIndex, int size, std::optional<CollabActivityState> activity,
                 QWidget *parent = nullptr);
    static QString initials(const QString &name);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_initials;
    QColor m_color;
    int m_size;
    std::optional<CollabActivityState> m_activity;
};

// The overlapping avatars of the people in the flow, at most three and a
// "+N" chip; a click lists everyone with where they are and, for the
// flow's owner, a role menu.
class PresenceStrip : public QWidget {
    Q_OBJECT
public:
    using SetRole = std::function<void(const QString &userId, const QString &role)>;
    static constexpr int kMaxVisible = 3;

    explicit PresenceStrip(QWidget *parent = nullptr);

    void setPeople(const QList<PresenceUser> &users, const QHash<QString, RemoteCursor> &cursors,
                   const QHash<QString, QString> &roles, CollabRole myRole);
    void setOnSetRole(SetRole onSetRole) { m_onSetRole = std::move(onSetRole); }
    // Follows the manager's presence, cursors and roles.
    void bindTo(FlowCollaborationManager *manager);

    // "Editing now · Speech Doc" and the like.
    static QString whereabouts(const PresenceUser &user, const std::optional<RemoteCursor> &cursor,
                               const QDateTime &now);
    QString overflowText() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void rebuild();
    void showPeople();

    QHBoxLayout *m_row;
    QList<PresenceUser> m_users;
    QHash<QString, RemoteCursor> m_cursors;
    QHash<QString, QString> m_roles;
    CollabRole m_myRole = CollabRole::Viewer;
    SetRole m_onSetRole;
};

} // namespace qs
