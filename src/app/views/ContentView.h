#pragma once

#include "app/views/RootPromptSheet.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QStackedLayout;

class QLabel;

namespace qs {

namespace motion {
class Tween;
}

class AuthManager;
class ContentViewState;

// The root view: shows the screen the state routes to and, above it, the
// one prompt or alert that is due. It forwards the session's state and the
// offline flag into ContentViewState and starts the retry and offline
// actions; all decisions live in the state.
class ContentView : public QWidget {
    Q_OBJECT
public:
    ContentView(AuthManager &authManager, ContentViewState &state, QWidget *parent = nullptr);

    QWidget *currentScreen() const { return m_screen; }
    // Runs while the flow screen slides in or out.
    motion::Tween *screenSlide() const { return m_slide; }
    RootPromptSheet *currentPrompt() const { return m_prompt; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void showScreen();
    void showDuePrompt();
    QWidget *buildScreen();

    AuthManager &m_auth;
    ContentViewState &m_state;
    QStackedLayout *m_stack = nullptr;
    QPointer<QWidget> m_screen;
    QString m_screenKey;
    QPointer<RootPromptSheet> m_prompt;
    QString m_promptTitle;
    bool m_appeared = false;
    bool m_screenIsFlow = false;
    bool m_slideRunning = false;
    motion::Tween *m_slide = nullptr;
    QPointer<QWidget> m_sliding;
    QPointer<QLabel> m_slideSnapshot;
};

} // namespace qs
