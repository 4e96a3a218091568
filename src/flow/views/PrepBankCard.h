#pragma once

#include <QPointer>
#include <QWidget>

namespace qs {

class FlowSidebarModel;
class SidebarButton;

// The prep bank card: start/pause, the remaining and total prep with a
// progress bar, and the refill button.
class PrepBankCard : public QWidget {
    Q_OBJECT
public:
    explicit PrepBankCard(FlowSidebarModel *model, QWidget *parent = nullptr);
    void setAccent(const QColor &accent, const QColor &soft);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void sync();

    QPointer<FlowSidebarModel> m_model;
    QColor m_accent;
    QColor m_soft;
    SidebarButton *m_start = nullptr;
    SidebarButton *m_refill = nullptr;
    QWidget *m_middle = nullptr;
};

} // namespace qs
