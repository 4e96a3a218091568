#pragma once

#include <QWidget>

namespace qs {

// Covers its host with a black backdrop at 24 % that absorbs clicks without
// acting on them, with the dialog card centred on it; follows the host's size.
class DialogBackdrop : public QWidget {
public:
    DialogBackdrop(QWidget *card, QWidget *host);
    QWidget *card() const { return m_card; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QWidget *m_card;
};

} // namespace qs
