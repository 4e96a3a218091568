#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QVBoxLayout;
class QToolButton;

namespace qs {

class DashboardModel;
namespace dashboard {
class SidebarButton;
}

// The leading column: brand row, flow search, page menu and profile row.
// It keeps no state of its own; everything comes from the model.
class DashboardSidebar : public QWidget {
    Q_OBJECT
public:
    DashboardSidebar(DashboardModel &model, QWidget *parent = nullptr);

    QLineEdit *searchField() const { return m_search; }
    QList<dashboard::SidebarButton *> menuButtons() const { return m_buttons; }
    QLabel *profileName() const { return m_name; }
    void setCompact(bool compact);

    // Rebuilds the menu and the profile row from the model and shared state.
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *buildBrandRow();
    QWidget *buildSearchRow();
    QWidget *buildProfileRow();
    void rebuildMenu();

    DashboardModel &m_model;
    QLineEdit *m_search = nullptr;
    QVBoxLayout *m_menuLayout = nullptr;
    QList<dashboard::SidebarButton *> m_buttons;
    QLabel *m_name = nullptr;
    QWidget *m_avatar = nullptr;
    QWidget *m_statusDot = nullptr;
};

} // namespace qs
