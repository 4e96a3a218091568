#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace qs {

// The full-window team hub; a coach lands here.
class TeamHubView : public QWidget {
    Q_OBJECT
public:
    TeamHubView(bool isCoachLanding, std::optional<QString> jumpTo, std::function<void()> onExit,
                QWidget *parent = nullptr);

    bool isCoachLanding() const { return m_isCoachLanding; }

private:
    bool m_isCoachLanding;
    std::optional<QString> m_jumpTo;
    std::function<void()> m_onExit;
};

} // namespace qs
