#pragma once

#include <QWidget>

class QLabel;

namespace qs {

// The host's frame of a right-hand panel: a titled card that fills its
// height. The AI panel and the nearby chat panel build on it; until their
// conversations exist they show what the panel is for and whether the
// device is offline.
class FlowSidePanel : public QWidget {
    Q_OBJECT
public:
    FlowSidePanel(const QString &title, const QString &symbol, const QString &body, QWidget *parent = nullptr);
    void setOffline(bool offline);
    void setFloating(bool floating) { m_floating = floating; update(); }

signals:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    // Extra rows go above the closing stretch.
    void addContent(QWidget *content);

private:
    QLabel *m_offline = nullptr;
    bool m_floating = false;
};

// The AI side panel, 300 to 560 points wide.
class AIChatPanel : public FlowSidePanel {
    Q_OBJECT
public:
    explicit AIChatPanel(QWidget *parent = nullptr);
    static constexpr int minPanelWidth = 300;
    static constexpr int maxPanelWidth = 560;
};

// The chat panel beside the grid: online chat through Messages, offline
// chat over a nearby session.
class NearbyChatPanel : public FlowSidePanel {
    Q_OBJECT
public:
    explicit NearbyChatPanel(QWidget *parent = nullptr);
    // What the offline section shows of the nearby session.
    void setNearbyState(const QString &status, bool sessionActive);

signals:
    void shareOfflineRequested(const QString &code);
    void joinOfflineRequested(const QString &code);
    void disconnectRequested();

private:
    QLabel *m_nearbyStatus = nullptr;
    QWidget *m_start = nullptr;
    QWidget *m_leave = nullptr;
};

} // namespace qs
