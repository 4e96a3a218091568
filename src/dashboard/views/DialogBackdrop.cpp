#include "DialogBackdrop.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace qs {

DialogBackdrop::DialogBackdrop(QWidget *card, QWidget *host)
    : QWidget(host)
    , m_card(card)
{
    setObjectName(QStringLiteral("dashboard.dialogBackdrop"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(card, 0, Qt::AlignCenter);
    setGeometry(host->rect());
    host->installEventFilter(this);
}

bool DialogBackdrop::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return false;
}

void DialogBackdrop::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, qRound(0.24 * 255)));
}

void DialogBackdrop::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

} // namespace qs
