#pragma once

#include <QWidget>

#include <functional>

namespace qs {

class ZazeVurora;

// No network and no session that can be restored without it.
class OfflineView : public QWidget {
    Q_OBJECT
public:
    explicit OfflineView(std::function<void()> onRetry, QWidget *parent = nullptr);
    ZazeVurora *retryButton() const { return m_retry; }

private:
    ZazeVurora *m_retry = nullptr;
};

} // namespace qs
