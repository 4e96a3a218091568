#pragma once

#include "account/RegLayout.h"

#include <QString>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace qs {

class EmailCodeState;

// The card of a screen that asks for an e-mailed code: the code field, the
// status line, the verify button and "Send a new code", wired to an
// EmailCodeState and drawn from it.
struct EmailCodeCard {
    EmailCodeCard() = default;
    // Builds the card under `parent`; the verify button reads `verifyTitle`
    // when idle and `busyTitle` while the code is checked.
    EmailCodeCard(QWidget *parent, const QString &verifyTitle, const QString &busyTitle);

    // Typing, Return and the two buttons drive `state`.
    void connectTo(EmailCodeState *state) const;
    // The field, status line and buttons as `state` has them.
    void render(const EmailCodeState &state) const;
    // The field and button sizes of layout `l`.
    void applyLayout(const RegLayout &l) const;

    QString verifyTitle;
    QString busyTitle;
    QFrame *card = nullptr;
    QLineEdit *code = nullptr;
    QLabel *status = nullptr;
    QPushButton *verify = nullptr;
    QPushButton *resend = nullptr;
};

} // namespace qs
