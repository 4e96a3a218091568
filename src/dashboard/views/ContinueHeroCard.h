#pragma once

#include "core/SavedFlow.h"

#include <QAbstractButton>

namespace qs::motion {
class HoverProgress;
}

namespace qs {

// The accent banner that offers the most recently edited flow; a click or
// Return (while the dashboard has no surface over it) opens it.
class ContinueHeroCard : public QAbstractButton {
    Q_OBJECT
public:
    explicit ContinueHeroCard(QWidget *parent = nullptr);

    void setFlow(const SavedFlow &flow, const QString &metaText);
    const SavedFlow &flow() const { return m_flow; }
    QString metaText() const { return m_meta; }
    QSize sizeHint() const override { return {600, 112}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    SavedFlow m_flow;
    QString m_meta;
    bool m_hovered = false;
    motion::HoverProgress *m_lift = nullptr;
};

} // namespace qs
