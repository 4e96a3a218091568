#pragma once

#include <QWidget>

class QLabel;
class QToolButton;
class QPushButton;

namespace qs {

class FlowEditorModel;

// The left sidebar: the flow's facts and quick actions; collapsed it is a
// 48-point strip with the button that opens it again.
class FlowSidebar : public QWidget {
    Q_OBJECT
public:
    explicit FlowSidebar(FlowEditorModel &model, QWidget *parent = nullptr);
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    FlowEditorModel &m_model;
    QToolButton *m_toggle = nullptr;
    QWidget *m_body = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_facts = nullptr;
    QWidget *m_resizeHandle = nullptr;
};

} // namespace qs
