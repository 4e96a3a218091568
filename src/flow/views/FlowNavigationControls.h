#pragma once

#include "flow/FlowResponsiveLayout.h"

#include <QStringList>
#include <QWidget>

#include <functional>

namespace qs {

namespace motion {
class Tween;
}

// The segmented control that switches the work area between its tabs. The
// active tab (none while split view is on) sits on a raised card with a
// short underline; both slide to a newly chosen tab. The caller owns the
// active tab and the split state.
class TabSelector : public QWidget {
    Q_OBJECT
public:
    TabSelector(QStringList tabs, QWidget *parent = nullptr);

    void setActiveTab(const QString &tab);
    QString activeTab() const { return m_activeTab; }
    void setSplitActive(bool on);
    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }
    // Leaves split view; may be empty.
    std::function<void()> onExitSplit;

    // The tab shown as active, or none.
    std::optional<int> activeIndex() const;
    QRect buttonRect(int index) const;
    int underlineWidth(int index) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // A press of a tab button, as a click inside its frame does.
    void press(int index);

signals:
    // The user chose a tab; the caller stores it.
    void activeTabChosen(const QString &tab);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void moveCard(bool animated);

    QStringList m_tabs;
    QString m_activeTab;
    bool m_splitActive = false;
    bool m_compact = false;
    // The card's position between buttons, in button units.
    motion::Tween *m_card = nullptr;
    qreal m_cardPosition = 0;
};

// Shows the flow and the documents side by side. Symbol and "Split" text in
// regular density on a large display, the symbol alone otherwise.
class SplitToggleButton : public QWidget {
    Q_OBJECT
public:
    explicit SplitToggleButton(QWidget *parent = nullptr);

    void setSplitOn(bool on);
    bool isSplitOn() const { return m_on; }
    void setShowsText(bool shows);
    bool showsText() const { return m_showsText; }
    bool isHovered() const { return m_hovered; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    static QString helpText(bool splitOn);

signals:
    void toggled();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setHovered(bool hovered);

    bool m_on = false;
    bool m_showsText = true;
    bool m_hovered = false;
    bool m_pressed = false;
    motion::Tween *m_hover = nullptr;
    qreal m_hoverProgress = 0;
};

// The tab selector and split toggle side by side. The toolbar places them at
// the end of its left group, or in the row beneath its main row in its
// narrowest density, and draws what is behind them.
class CompactNavigationRow : public QWidget {
    Q_OBJECT
public:
    explicit CompactNavigationRow(QWidget *parent = nullptr);
    TabSelector *tabs() const { return m_tabs; }
    SplitToggleButton *splitToggle() const { return m_split; }
    static constexpr int kHeight = 42;

private:
    TabSelector *m_tabs = nullptr;
    SplitToggleButton *m_split = nullptr;
};

} // namespace qs
