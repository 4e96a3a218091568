#pragma once

#include "team/TeamWireRecords.h"

#include <QWidget>

class QLabel;

namespace qs {

class PaintedButton;

// A new coach post announced over the whole dashboard: "Not now" or a click
// on the dimmed backdrop dismisses it, "View" leads to the team page.
class CoachInfoPopup : public QWidget {
    Q_OBJECT
public:
    CoachInfoPopup(const TeamPost &post, QWidget *parent = nullptr);

    QWidget *card() const { return m_card; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *bodyLabel() const { return m_body; }
    QLabel *authorLabel() const { return m_author; }
    PaintedButton *viewButton() const { return m_view; }
    PaintedButton *notNowButton() const { return m_notNow; }

signals:
    void viewRequested();
    void dismissRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_card = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_body = nullptr;
    QLabel *m_author = nullptr;
    PaintedButton *m_view = nullptr;
    PaintedButton *m_notNow = nullptr;
};

} // namespace qs
