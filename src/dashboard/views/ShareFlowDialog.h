#pragma once

#include "dashboard/ShareDialogModel.h"

#include <QWidget>

class QLabel;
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

    ShareDialogModel *m_model;
    std::function<void()> m_onClose;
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
