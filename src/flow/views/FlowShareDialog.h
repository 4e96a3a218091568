#pragma once

#include "flow/FlowShareState.h"

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;

namespace qs {

class SheetButton;

// The flow's share sheet: online, the share code and its request; offline,
// sharing or joining a nearby session with a code. It draws the work area's
// FlowShareState and hands the actions back.
class FlowShareDialog : public QDialog {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> generate;
        std::function<void(const QString &code)> startOfflineSharing;
        std::function<void(const QString &code)> startOfflineJoining;
        std::function<void()> cancelOffline;
    };

    FlowShareDialog(FlowShareState &state, FlowShareConnectionMode mode, Actions actions, QWidget *parent);
    FlowShareConnectionMode mode() const { return m_mode; }
    void setMode(FlowShareConnectionMode mode);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    FlowShareState &m_state;
    FlowShareConnectionMode m_mode;
    OfflineShareAction m_offlineAction;
    Actions m_actions;
    QWidget *m_online = nullptr;
    QWidget *m_offline = nullptr;
    QLabel *m_code = nullptr;
    SheetButton *m_generate = nullptr;
    QLineEdit *m_offlineCode = nullptr;
    SheetButton *m_shareTab = nullptr;
    SheetButton *m_joinTab = nullptr;
    SheetButton *m_onlineTab = nullptr;
    SheetButton *m_offlineTab = nullptr;
    SheetButton *m_start = nullptr;
};

} // namespace qs
