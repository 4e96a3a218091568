#pragma once

#include "dashboard/ResearchConnectorGate.h"

#include <QWidget>

#include <functional>

class QAbstractButton;
class QPainter;
class QScrollArea;

namespace qs {

// Shown in place of a research page whose connector the account's coach
// switched off: what the connector offers, and "Check access again", which
// reloads the profile so the real page returns once the switch is on.
class ConnectorUnavailablePage : public QWidget {
    Q_OBJECT
public:
    ConnectorUnavailablePage(ConnectorPageContent content, std::function<void()> checkAccessAgain,
                             QWidget *parent = nullptr);

    const ConnectorPageContent &content() const { return m_content; }
    QWidget *card() const { return m_card; }
    QWidget *featureBox() const { return m_features; }
    QAbstractButton *checkAccessButton() const { return m_button; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintBackdrop(QPainter &p);

    ConnectorPageContent m_content;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_card = nullptr;
    QWidget *m_features = nullptr;
    QAbstractButton *m_button = nullptr;
};

} // namespace qs
