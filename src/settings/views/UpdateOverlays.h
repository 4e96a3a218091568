#pragma once

#include "settings/VersionGate.h"

#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;
class QHBoxLayout;

namespace qs {

namespace motion {
class Tween;
}

// Covers the whole window while this build is no longer supported: a dimmed
// backdrop and a centred card with the way to update. It cannot be closed;
// it goes when the release gate stops blocking.
class ForcedUpdateView : public QWidget {
    Q_OBJECT
public:
    explicit ForcedUpdateView(const ReleaseGateInfo &info, QWidget *parent = nullptr);

    const ReleaseGateInfo &info() const { return m_info; }
    // Present only while the updater can check now.
    bool showsUpdateNow() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void rebuildActions();

    ReleaseGateInfo m_info;
    QWidget *m_card = nullptr;
    QVBoxLayout *m_actions = nullptr;
    QWidget *m_updateNow = nullptr;
};

// The small card in the window's top trailing corner announcing a newer
// build. Its host places it with place() and removes it after onDismiss.
class UpdateAvailableBanner : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 340;
    static constexpr int kInset = 18;

    UpdateAvailableBanner(const ReleaseGateInfo &info, std::function<void()> onDismiss, QWidget *parent);

    const ReleaseGateInfo &info() const { return m_info; }
    bool showsInstallNow() const;
    // Top trailing corner of the parent, shifted by the entrance.
    void place();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuildActions();

    ReleaseGateInfo m_info;
    std::function<void()> m_onDismiss;
    QHBoxLayout *m_actions = nullptr;
    QWidget *m_installNow = nullptr;
    motion::Tween *m_entrance = nullptr;
    qreal m_entranceProgress = 0;
    bool m_appeared = false;
};

} // namespace qs
