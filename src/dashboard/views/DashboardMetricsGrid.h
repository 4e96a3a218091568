#pragma once

#include "dashboard/DashboardMetrics.h"

#include <QWidget>

class QGridLayout;

namespace qs {

// One statistic card: icon badge and title, the figure, its caption and,
// for the first two, a small bar chart.
class DashboardStatCard : public QWidget {
    Q_OBJECT
public:
    explicit DashboardStatCard(QWidget *parent = nullptr);
    void setMetric(const dashboard::DashboardMetric &metric);
    const dashboard::DashboardMetric &metric() const { return m_metric; }
    QSize sizeHint() const override { return {260, 124}; }
    QSize minimumSizeHint() const override { return {150, 124}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    dashboard::DashboardMetric m_metric;
};

// The three cards in `columns` equal columns, filled from the leading side.
class DashboardMetricsGrid : public QWidget {
    Q_OBJECT
public:
    explicit DashboardMetricsGrid(QWidget *parent = nullptr);
    void setMetrics(const QList<dashboard::DashboardMetric> &metrics, int columns);
    QList<DashboardStatCard *> cards() const { return m_cards; }

private:
    QGridLayout *m_grid = nullptr;
    QList<DashboardStatCard *> m_cards;
    int m_columns = 0;
};

} // namespace qs
