#pragma once

#include <QTimer>
#include <QWidget>

#include <functional>

class QLabel;

namespace qs {

class ZazeVurora;

// The screen shown while the stored session is checked or a flow is fetched.
// After 10 s on screen it admits the wait is long and offers what its owner
// allows: retry, and continue offline.
class LoadingView : public QWidget {
    Q_OBJECT
public:
    static constexpr int recoveryDelayMs = 10000;

    LoadingView(bool canContinueOffline, std::function<void()> onRetry, std::function<void()> onContinueOffline,
                QWidget *parent = nullptr);

    bool showsRecoveryActions() const { return m_showRecoveryActions; }
    ZazeVurora *retryButton() const { return m_retry; }
    ZazeVurora *continueOfflineButton() const { return m_continueOffline; }
    // What the timer does when it fires; tests call it instead of waiting.
    void revealRecoveryActions();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer m_recoveryTimer;
    bool m_showRecoveryActions = false;
    QLabel *m_slowLine = nullptr;
    QWidget *m_actions = nullptr;
    ZazeVurora *m_retry = nullptr;
    ZazeVurora *m_continueOffline = nullptr;
};

} // namespace qs
