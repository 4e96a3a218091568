#pragma once

#include "platform/Dispatch.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>

namespace qs {

// The library's block search index. Its state lives on its own serial queue;
// the account generation lets a refresh started for one account notice that
// the index was discarded under it.
class PrepIndex {
public:
    static PrepIndex &shared();

    // A running refresh: cancel() asks it to stop at its next check.
    struct RefreshTask {
        std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
        void cancel() const { cancelled->store(true); }
        bool isCancelled() const { return cancelled->load(); }
    };

    SerialQueue &executor() { return m_executor; }

    // Executor only.
    std::optional<RefreshTask> refreshTask;
    quint64 accountGeneration = 0;
    QStringList blocks;

    // Executor only: drops everything indexed for the previous account.
    void discardIndexState();

private:
    PrepIndex();
    SerialQueue m_executor;
};

} // namespace qs
