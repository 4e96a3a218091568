#pragma once

#include "dashboard/DashboardTemplates.h"

#include "platform/views/Motion.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>

class QGridLayout;

namespace qs {

// One template card: tile with the glyph, name (and BETA), subtitle. Hover
// lifts it, tints its border and deepens its shadow over 0.14 s.
class TemplateCard : public QAbstractButton {
    Q_OBJECT
public:
    TemplateCard(const dashboard::Template &t, QWidget *parent = nullptr);
    ~TemplateCard() override;
    const dashboard::Template &templateInfo() const { return m_template; }
    QSize sizeHint() const override { return {220, 150}; }
    QSize minimumSizeHint() const override { return {10, 150}; }
    bool isBlank() const { return m_template.id == QLatin1String("blank"); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void applyHover(qreal value);

    dashboard::Template m_template;
    motion::Tween *m_hover = nullptr;
    // Lives beside the card in the section; it goes when the card does.
    QPointer<motion::ShadowLayer> m_shadow;
    qreal m_hoverValue = 0;
};

// The wide dashed card below the grid that starts a new custom template.
class CreateTemplateCard : public QAbstractButton {
    Q_OBJECT
public:
    explicit CreateTemplateCard(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {440, 76}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    motion::Tween *m_hover = nullptr;
    qreal m_hoverValue = 0;
};

// "Start a Ziri": a card per template in two columns and the create card; a
// click starts the round setup for that template, and a custom template's
// card has a menu to edit or delete it.
class TemplatesSection : public QWidget {
    Q_OBJECT
public:
    explicit TemplatesSection(std::function<void(const QString &id)> onSelect, QWidget *parent = nullptr);
    void setTemplates(const QList<dashboard::Template> &templates);
    QList<TemplateCard *> cards() const { return m_cards; }
    CreateTemplateCard *createCard() const { return m_create; }
    // The custom template's menu for the card, or nothing for a card that
    // has none (built-in, unknown id, template gone). Returns the popover.
    QWidget *openMenuFor(TemplateCard *card);

signals:
    // The template editor opens for this template, or for a new one.
    void editTemplateRequested(const std::optional<qs::CustomFlowTemplate> &templ);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<void(const QString &)> m_onSelect;
    QGridLayout *m_grid = nullptr;
    QList<TemplateCard *> m_cards;
    CreateTemplateCard *m_create = nullptr;
};

} // namespace qs
