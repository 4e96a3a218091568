#pragma once

#include <QObject>

class QSocketNotifier;

namespace qs {

// SIGTERM, SIGINT and SIGHUP become one quit request on the main thread:
// the handler only writes a byte to a pipe, whose reading end the event
// loop watches.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

signals:
    void quitRequested();

private:
    void drain();
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace qs
