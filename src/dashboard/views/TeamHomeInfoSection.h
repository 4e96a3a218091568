#pragma once

#include "team/TeamWireRecords.h"

#include <QDateTime>
#include <QTimeZone>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace qs {

class PaintedButton;
class TeamHomeInfoState;

// One coach post: title, text and author beside its time, "Hide" and "Open".
class TournamentInfoCard : public QWidget {
    Q_OBJECT
public:
    TournamentInfoCard(const TeamPost &post, bool featured, const QString &relativeTime, QWidget *parent = nullptr);
    const TeamPost &post() const { return m_post; }
    QLabel *titleLabel() const { return m_title; }
    PaintedButton *hideButton() const { return m_hide; }
    PaintedButton *openButton() const { return m_open; }

signals:
    void hideRequested(const qs::TeamPost &post);
    void openRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TeamPost m_post;
    bool m_featured = false;
    QLabel *m_title = nullptr;
    PaintedButton *m_hide = nullptr;
    PaintedButton *m_open = nullptr;
};

// "Tournament Info" on the home page: the team's posts as one featured and
// up to three compact cards, hidden ones left out.
class TeamHomeInfoSection : public QWidget {
    Q_OBJECT
public:
    TeamHomeInfoSection(TeamHomeInfoState &state, std::function<void()> openTeamHub, QWidget *parent = nullptr);

    // Tests fix the moment relative times are taken against.
    void setClock(std::function<QDateTime()> now, QTimeZone zone);
    QList<TournamentInfoCard *> cards() const { return m_cardList; }
    QLabel *messageLabel() const { return m_message; }
    PaintedButton *viewAllButton() const { return m_viewAll; }
    bool showsSpinner() const;

private:
    void rebuild();

    TeamHomeInfoState &m_state;
    std::function<void()> m_openTeamHub;
    std::function<QDateTime()> m_now;
    QTimeZone m_zone = QTimeZone::systemTimeZone();
    PaintedButton *m_viewAll = nullptr;
    QWidget *m_spinner = nullptr;
    QLabel *m_message = nullptr;
    QWidget *m_cards = nullptr;
    QVBoxLayout *m_cardsLayout = nullptr;
    QList<TournamentInfoCard *> m_cardList;
};

} // namespace qs
