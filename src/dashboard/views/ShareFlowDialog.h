#pragma once

#include "dashboard/ShareDialogModel.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QStackedWidget;

namespace qs {

namespace sharewidgets {
class FillButton;
class HeroBand;
class SegmentPicker;
} // namespace sharewidgets
namespace motion {
class Tween;
}

// The share dialog: hero, mode picker and the pane the model chooses
// (missing flow, generate, code ready, or the offline hand-over).
class ShareFlowDialog : public QWidget {
    Q_OBJECT
public:
    ShareFlowDialog(ShareDialogModel *model, std::function<void()> onClose, QWidget *parent = nullptr);
    ShareDialogModel &model() const { return *m_model; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    QWidget *buildOffline();
    void refreshOffline();

    ShareDialogModel *m_model;
    std::function<void()> m_onClose;
    QStackedWidget *m_offlinePanes = nullptr;
    QLabel *m_offlineError = nullptr;
    QWidget *m_offlineErrorBox = nullptr;
    sharewidgets::SegmentPicker *m_actionPicker = nullptr;
    QLineEdit *m_offlineField = nullptr;
    QWidget *m_offlineFieldBox = nullptr;
    QWidget *m_joinBody = nullptr;
    QLabel *m_shareBody = nullptr;
    sharewidgets::FillButton *m_startButton = nullptr;
    QCheckBox *m_bluetooth = nullptr;
    QWidget *m_hostCodeRow = nullptr;
    QLabel *m_hostCode = nullptr;
    QLabel *m_waitingTitle = nullptr;
    QLabel *m_waitingStatus = nullptr;
    QLabel *m_inviteName = nullptr;
    QLabel *m_inviteEmail = nullptr;
    QList<QLabel *> m_digits;
    sharewidgets::FillButton *m_confirm = nullptr;
    sharewidgets::HeroBand *m_hero = nullptr;
    sharewidgets::SegmentPicker *m_picker = nullptr;
    QWidget *m_pickerRow = nullptr;
    QStackedWidget *m_content = nullptr;
    sharewidgets::FillButton *m_generate = nullptr;
    QLabel *m_code = nullptr;
    QWidget *m_codeBox = nullptr;
    sharewidgets::FillButton *m_copy = nullptr;
    motion::Tween *m_pulse = nullptr;
};

// The share hub: a choice between sharing one of the user's flows and
// joining one, and the flow picker.
class ShareHubDialog : public QWidget {
    Q_OBJECT
public:
    ShareHubDialog(ShareHubModel *model, std::function<void()> onClose, QWidget *parent = nullptr);
    ShareHubModel &model() const { return *m_model; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    ShareHubModel *m_model;
    sharewidgets::HeroBand *m_hero = nullptr;
    QStackedWidget *m_pages = nullptr;
};

} // namespace qs
