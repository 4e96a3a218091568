#pragma once

#include <QString>
#include <QStringList>

namespace qs {

// A stable identifier of this machine: the systemd machine id
// (/etc/machine-id, else /var/lib/dbus/machine-id). Where neither holds one,
// a random UUID kept in the support folder stands in for it, so the value
// stays the same across launches. It identifies the machine to the local
// system; send only a digest of it, never the value itself.
QString deviceIdentifier();

namespace testing {
// Reads the machine id from these files instead of the system's.
void setMachineIdPathsForTesting(const QStringList &paths);
} // namespace testing

} // namespace qs
