#pragma once

#include "flow/FlowResponsiveLayout.h"
#include "flow/SaveStatus.h"

#include <QWidget>

class QLabel;
class QToolButton;

namespace qs {

// The bar above the grid: back, the flow's name, the save status and the
// panel switches. Its density comes from the responsive layout: regular
// shows labels, compact and minimal show symbols only.
class FlowToolbar : public QWidget {
    Q_OBJECT
public:
    explicit FlowToolbar(QWidget *parent = nullptr);

    void setFlowName(const QString &name);
    void setSaveStatus(SaveStatus status);
    void setDensity(FlowToolbarDensity density);
    void setToggles(bool splitView, bool splitSupported, bool aiPanel, bool commentsPanel);

    static QString statusText(SaveStatus status);

signals:
    void backRequested();
    void saveRequested();
    void splitToggled();
    void aiToggled();
    void commentsToggled();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QToolButton *makeButton(const QString &symbol, const QString &label, const QString &tip);

    QToolButton *m_back = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_status = nullptr;
    QToolButton *m_split = nullptr;
    QToolButton *m_ai = nullptr;
    QToolButton *m_comments = nullptr;
    FlowToolbarDensity m_density = FlowToolbarDensity::Regular;
};

} // namespace qs
