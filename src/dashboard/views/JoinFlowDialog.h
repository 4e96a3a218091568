#pragma once

#include "dashboard/JoinDialogModel.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QAbstractButton;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace qs {

namespace sharewidgets {
class FillButton;
class HeroBand;
class SegmentPicker;
class SymbolLine;
} // namespace sharewidgets
namespace motion {
class Tween;
}

// The join dialog's card: hero, mode picker, code field, validation line,
// join button and Cancel. It draws JoinDialogModel and forwards input.
class JoinFlowDialog : public QWidget {
    Q_OBJECT
public:
    JoinFlowDialog(JoinDialogModel *model, QWidget *parent = nullptr);
    ~JoinFlowDialog() override;
    JoinDialogModel &model() const { return *m_model; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void shake();

    JoinDialogModel *m_model;
    sharewidgets::HeroBand *m_hero = nullptr;
    QStackedWidget *m_body = nullptr;
    QLabel *m_successLine = nullptr;
    sharewidgets::SegmentPicker *m_picker = nullptr;
    QCheckBox *m_bluetooth = nullptr;
    QLabel *m_bluetoothNote = nullptr;
    QWidget *m_fieldBox = nullptr;
    QLineEdit *m_field = nullptr;
    QToolButton *m_clear = nullptr;
    QPushButton *m_paste = nullptr;
    sharewidgets::SymbolLine *m_validation = nullptr;
    sharewidgets::FillButton *m_join = nullptr;
    sharewidgets::SymbolLine *m_helper = nullptr;
    QAbstractButton *m_cancel = nullptr;
    motion::Tween *m_shake = nullptr;
    motion::Tween *m_pulse = nullptr;
    int m_fieldX = 0;
};

} // namespace qs
