#pragma once

#include "account/RegLayout.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <functional>

class QScrollArea;
class QVBoxLayout;

namespace qs {

// The decorative right-hand pane of the signed-out screens: a warm field
// with eight faint tilted tool marks around a central emblem (the logo, or a
// padlock for the appeal page). No text, no input, no motion.
class LoginPreviewPane : public QWidget {
    Q_OBJECT
public:
    explicit LoginPreviewPane(bool lock = false, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_lock;
};

// Two panes: a scrolling form column on the left and, when RegLayout says
// so, the preview pane on the right. `apply` is called with the layout
// whenever the page's size changes.
class AuthPageFrame : public QWidget {
    Q_OBJECT
public:
    AuthPageFrame(QWidget *form, bool liftAboveCenter, bool lockPane, QWidget *parent = nullptr);

    std::function<void(const RegLayout &)> apply;
    QWidget *previewPane() const { return m_pane; }
    QWidget *formColumn() const { return m_column; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_column;
    QScrollArea *m_scroll;
    QWidget *m_inner;
    QVBoxLayout *m_innerLayout;
    QLabel *m_version;
    LoginPreviewPane *m_pane;
    bool m_lift;
};

namespace authkit {

// Serif headline face, the system's serif when "UntitledSerif-Regular" is
// not installed.
QFont serifFont(double pointSize);
QLabel *headline(const QString &text, QWidget *parent);
QLabel *subtitle(const QString &text, QWidget *parent);
// A bordered single-line input; secure ones echo as dots and are marked
// sensitive so input methods neither learn nor predict them.
QLineEdit *field(const QString &placeholder, bool secure, QWidget *parent, bool monospaced = false);
void sizeField(QLineEdit *field, const RegLayout &layout);
QPushButton *primaryButton(const QString &title, QWidget *parent);
void setPrimaryBusy(QPushButton *button, bool busy, const QString &idle, const QString &busyText, bool enabled);
QPushButton *outlineButton(const QString &title, QWidget *parent);
QPushButton *linkButton(const QString &title, QWidget *parent, bool underline = true);
QPushButton *backLink(QWidget *parent);
// The white rounded card around a form's fields and buttons.
QFrame *card(QWidget *parent);
// The error or status row: plain text, wrapped.
QLabel *statusRow(QWidget *parent);
// How a status row comes and goes: at once; an error row that slides open
// from its top edge while fading in (the kit's normal ease) and vanishes at
// once; a line that fades in and out (the kit's fast ease).
enum class StatusTransition { None, Reveal, Fade };
void showStatus(QLabel *row, const std::optional<QString> &message, bool isError = true,
                StatusTransition transition = StatusTransition::None);

// The "Prepare your / next round" headline of the sign-in and sign-up forms,
// its tagline and the space below them, added to `layout`.
struct FormHero {
    FormHero() = default;
    FormHero(QWidget *form, QVBoxLayout *layout);
    // Fonts, the tagline's visibility and the space as layout `l` has them.
    void applyLayout(const RegLayout &l) const;

    QLabel *headline1 = nullptr;
    QLabel *headline2 = nullptr;
    QLabel *tagline = nullptr;
    QWidget *space = nullptr;
};

} // namespace authkit
} // namespace qs
