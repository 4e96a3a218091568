#pragma once

#include "dashboard/DashboardTemplates.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class QGridLayout;

namespace qs {

// One template card: tile, name, subtitle.
class TemplateCard : public QAbstractButton {
    Q_OBJECT
public:
    TemplateCard(const dashboard::Template &t, QWidget *parent = nullptr);
    const dashboard::Template &templateInfo() const { return m_template; }
    QSize sizeHint() const override { return {220, 64}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    dashboard::Template m_template;
    bool m_hovered = false;
};

// "Start a Ziri": a card per template in two columns; a click starts the
// round setup for that template.
class TemplatesSection : public QWidget {
    Q_OBJECT
public:
    explicit TemplatesSection(std::function<void(const QString &id)> onSelect, QWidget *parent = nullptr);
    void setTemplates(const QList<dashboard::Template> &templates);
    QList<TemplateCard *> cards() const { return m_cards; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<void(const QString &)> m_onSelect;
    QGridLayout *m_grid = nullptr;
    QList<TemplateCard *> m_cards;
};

} // namespace qs
