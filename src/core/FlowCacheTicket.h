#pragma once

#include <QString>
#include <QUuid>

namespace qs {

// What a durable local save hands back: the account and flow it was written
// for and the per-flow generation of that write, so later work can tell
// whether its save is still the newest one.
struct FlowCacheTicket {
    QString accountID;
    QUuid flowID;
    quint64 generation = 0;

    bool operator==(const FlowCacheTicket &) const = default;
};

} // namespace qs
