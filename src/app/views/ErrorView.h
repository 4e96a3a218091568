#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace qs {

class ZazeVurora;

// Authentication ended in an error; `message` is shown as it is.
class ErrorView : public QWidget {
    Q_OBJECT
public:
    ErrorView(const QString &message, std::function<void()> onRetry, QWidget *parent = nullptr);
    ZazeVurora *retryButton() const { return m_retry; }

private:
    ZazeVurora *m_retry = nullptr;
};

} // namespace qs
