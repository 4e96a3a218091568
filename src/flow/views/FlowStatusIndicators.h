#pragma once

#include "flow/CollabKit.h"

#include <QWidget>

namespace qs {

// The live collaboration connection of a shared flow: a coloured dot and its
// label, the label also as help text.
class ConnectionStatusDot : public QWidget {
    Q_OBJECT
public:
    explicit ConnectionStatusDot(QWidget *parent = nullptr);
    void setState(CollaborationConnectionState state);
    CollaborationConnectionState state() const { return m_state; }
    static QString label(CollaborationConnectionState state);
    static QColor color(CollaborationConnectionState state);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CollaborationConnectionState m_state = CollaborationConnectionState::Disconnected;
};

// Tells that the application is offline and keeps edits locally.
class OfflineToolbarPill : public QWidget {
    Q_OBJECT
public:
    explicit OfflineToolbarPill(QWidget *parent = nullptr);
    static inline const QString kHelp =
        QStringLiteral("You are offline. Edits are saved locally and will sync when you reconnect.");
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The notice a nearby guest sees over the documents: the host controls the
// documents and the grid's structure. It takes no clicks; they reach the
// pane underneath.
class NearbyGuestDocumentLock : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("The host controls documents and Ziri structure");
    static inline const QString kDetail =
        QStringLiteral("You can edit Ziri cells and use Nearby Chat during this session.");
    explicit NearbyGuestDocumentLock(QWidget *parent = nullptr);
    // Centres the card inside `area` (20 points of outer inset), wrapping the
    // detail for narrow panes.
    void placeIn(const QRect &area);
    QRect cardRect() const { return m_card; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRect m_card;
};

} // namespace qs
