#pragma once

#include "flow/FlowCellEditorRegistry.h"
#include "flow/FlowResponsiveLayout.h"

#include <QUuid>
#include <QWidget>

namespace qs {

class FlowEditorModel;
class FlowGridArea;
class FlowToolbar;
class SplitDividerHandle;

// The editor's main area: the toolbar over the grid and, in split view, the
// divider and the documents pane. It owns the grid's cell editor registry
// and registers the grid's flush and snapshot while it is on screen.
class FlowMainContent : public QWidget {
    Q_OBJECT
public:
    explicit FlowMainContent(FlowEditorModel &model, QWidget *parent = nullptr);
    ~FlowMainContent() override;

    void setSegments(const QStringList &segments);
    void setResponsiveLayout(const FlowResponsiveLayout &layout);
    void refresh();

    FlowGridArea *grid() const { return m_grid; }
    FlowToolbar *toolbar() const { return m_toolbar; }
    double splitFraction() const { return m_splitFraction; }
    const QUuid gridFlushToken = QUuid::createUuid();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void layoutPanes();

    FlowEditorModel &m_model;
    FlowCellEditorRegistry m_registry;
    FlowToolbar *m_toolbar = nullptr;
    FlowGridArea *m_grid = nullptr;
    SplitDividerHandle *m_divider = nullptr;
    QWidget *m_documents = nullptr;
    double m_splitFraction = 0.55;
    QStringList m_segments;
    FlowResponsiveLayout m_layout;
};

} // namespace qs
