#pragma once

#include <QPointer>
#include <QWidget>

class QGridLayout;
class QLabel;

namespace qs {

class FlowSidebarModel;
class SidebarButton;

// The timer section of the sidebar's round card: mode toggle, time, status
// line, progress bar, Start/Pause and Reset. Draws the model's state and
// forwards the controls to it.
class RoundTimerCard : public QWidget {
    Q_OBJECT
public:
    explicit RoundTimerCard(FlowSidebarModel *model, QWidget *parent = nullptr);
    void setAccent(const QColor &accent, const QColor &soft);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void sync();

    QPointer<FlowSidebarModel> m_model;
    QColor m_accent;
    QColor m_soft;
    SidebarButton *m_startPause = nullptr;
    QWidget *m_readout = nullptr;
};

// The quick-start block: the "QUICK START" heading and one pill per preset
// of the flow's format (the prep entry belongs to the prep bank).
class PresetPills : public QWidget {
    Q_OBJECT
public:
    explicit PresetPills(FlowSidebarModel *model, QWidget *parent = nullptr);
    void setAccent(const QColor &accent, const QColor &soft);

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void rebuild();
    void relayout();

    QPointer<FlowSidebarModel> m_model;
    QColor m_accent;
    QColor m_soft;
    QString m_format;
    QList<SidebarButton *> m_pills;
    QGridLayout *m_grid = nullptr;
    int m_columns = 0;
};

} // namespace qs
