#pragma once

#include "app/views/RootPromptSheet.h"
#include "settings/views/UpdateOverlays.h"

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
class VersionGateModel;

// The root view: shows the screen the state routes to and, above it, the
// one prompt or alert that is due. It forwards the session's state and the
// offline flag into ContentViewState and starts the retry and offline
// actions; all decisions live in the state.
class ContentView : public QWidget {
    Q_OBJECT
public:
    ContentView(AuthManager &authManager, ContentViewState &state, QWidget *parent = nullptr);
    // Tests hand in their own release gate.
    ContentView(AuthManager &authManager, ContentViewState &state, VersionGateModel &versionGate,
                QWidget *parent = nullptr);

    QWidget *currentScreen() const { return m_screen; }
    // Runs while the flow screen slides in or out.
    motion::Tween *screenSlide() const { return m_slide; }
    RootPromptSheet *currentPrompt() const { return m_prompt; }
    ForcedUpdateView *forcedUpdateView() const { return m_forcedUpdate; }
    UpdateAvailableBanner *updateBanner() const { return m_updateBanner; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void showScreen();
    void showDuePrompt();
    QWidget *buildScreen();
    // The release gate's blocking notice and update banner, over the screen.
    void showUpdateOverlays();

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
    VersionGateModel &m_versionGate;
    QPointer<ForcedUpdateView> m_forcedUpdate;
    QPointer<UpdateAvailableBanner> m_updateBanner;
    QPointer<QWidget> m_watchedWindow;
};

} // namespace qs
