#pragma once

#include "flow/FlowDocPaneModel.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QHBoxLayout;

namespace qs {

class FlowTempFolderStore;
class Popover;

// One document tab: provider mark, title, the unsaved dot and a close
// button that shows while the tab is in front or hovered.
class FlowDocPaneTabItem : public QWidget {
    Q_OBJECT
public:
    FlowDocPaneTabItem(std::shared_ptr<FlowDocSession> session, bool compact, QWidget *parent = nullptr);
    QUuid documentID() const { return m_id; }
    void setActive(bool active);
    bool isActive() const { return m_active; }
    bool isHovered() const { return m_hovered; }
    QAbstractButton *closeButton() const { return m_close; }
    // The items of the tab's context menu (see FlowDocTabStripRules::tabMenu).
    QList<FlowDocTabStripRules::TabMenuItem> menuItems() const;
    void runMenuItem(const FlowDocTabStripRules::TabMenuItem &item);

signals:
    void selected();
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void setHovered(bool hovered);

    std::shared_ptr<FlowDocSession> m_session;
    QUuid m_id;
    bool m_active = false;
    bool m_hovered = false;
    qreal m_hoverFill = 0; // 0 … 1, animated
    QObject *m_hoverTween = nullptr;
    QAbstractButton *m_close = nullptr;
    QWidget *m_dot = nullptr;
    QWidget *m_title = nullptr;
};

// The bar across the top of the document pane: the speech tab, one tab per
// open document, and at the right end the library and temp folder buttons.
// It selects through the model's active tab and hands closes to the pane;
// it never changes the list of open documents itself.
class FlowDocPaneTabStrip : public QWidget {
    Q_OBJECT
public:
    FlowDocPaneTabStrip(FlowDocPaneModel &model, FlowTempFolderStore &tempStore, bool compact,
                        QWidget *parent = nullptr);

    void setCompact(bool compact);
    // The content of the library popover; `onPick` opens the picked
    // document. Without one the library button is disabled.
    using PickerFactory = std::function<QWidget *(std::function<void(const FlowDocLinkedDocument &)> onPick)>;
    void setLibraryPicker(PickerFactory factory);

    QAbstractButton *speechTab() const { return m_speechTab; }
    QAbstractButton *libraryButton() const { return m_libraryButton; }
    QAbstractButton *tempFolderButton() const { return m_tempButton; }
    QList<FlowDocPaneTabItem *> documentTabs() const { return m_items; }
    std::optional<QString> tempFolderBadge() const;

signals:
    void closeRequested(const QUuid &documentID);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void refreshSelection();
    void openTempFolder();
    void openPicker();
    void pick(const FlowDocLinkedDocument &document);

    FlowDocPaneModel &m_model;
    FlowTempFolderStore &m_tempStore;
    bool m_compact = false;
    PickerFactory m_pickerFactory;

    QWidget *m_tabRow = nullptr;
    QHBoxLayout *m_tabLayout = nullptr;
    QAbstractButton *m_speechTab = nullptr;
    QList<FlowDocPaneTabItem *> m_items;
    QAbstractButton *m_libraryButton = nullptr;
    QAbstractButton *m_tempButton = nullptr;
    QPointer<Popover> m_popover;
};

} // namespace qs
