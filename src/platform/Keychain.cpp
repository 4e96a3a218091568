#include "Keychain.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <qt6keychain/keychain.h>

#include <future>
#include <memory>

namespace qs {

namespace {

enum class Op { Read, Write, Delete };

struct JobOutcome {
    QKeychain::Error error = QKeychain::OtherError;
    QString errorString;
    QByteArray data;
};

// Owns the thread that runs qtkeychain's jobs. qtkeychain queues jobs on an
// object bound to the thread that first starts one and finishes them through
// D-Bus replies, so all jobs run on this one thread with its own event loop.
class SecretServiceThread {
public:
    SecretServiceThread()
    {
        m_thread.setObjectName(QStringLiteral("qs-keychain"));
        m_context = new QObject;
        m_context->moveToThread(&m_thread);
        m_thread.start();
    }
    ~SecretServiceThread()
    {
        QMetaObject::invokeMethod(m_context, [ctx = m_context] { delete ctx; }, Qt::QueuedConnection);
        m_thread.quit();
        m_thread.wait(2000);
    }

    JobOutcome run(Op op, const QString &service, const QString &account, const QByteArray &bytes)
    {
        auto promise = std::make_shared<std::promise<JobOutcome>>();
        std::future<JobOutcome> future = promise->get_future();
        QMetaObject::invokeMethod(
            m_context,
            [op, service, account, bytes, promise] {
                QKeychain::Job *job = nullptr;
                switch (op) {
                case Op::Read: job = new QKeychain::ReadPasswordJob(service); break;
                case Op::Write: {
                    auto *w = new QKeychain::WritePasswordJob(service);
                    w->setBinaryData(bytes);
                    job = w;
                    break;
                }
                case Op::Delete: job = new QKeychain::DeletePasswordJob(service); break;
                }
                // Never the plain-text settings file qtkeychain can fall back to.
                job->setInsecureFallback(false);
                job->setAutoDelete(true);
                job->setKey(account);
                QObject::connect(job, &QKeychain::Job::finished, job, [promise](QKeychain::Job *done) {
                    JobOutcome outcome;
                    outcome.error = done->error();
                    outcome.errorString = done->errorString();
                    if (auto *reader = qobject_cast<QKeychain::ReadPasswordJob *>(done);
                        reader && outcome.error == QKeychain::NoError)
                        outcome.data = reader->binaryData();
                    promise->set_value(std::move(outcome));
                });
                job->start();
            },
            Qt::QueuedConnection);
        return future.get();
    }

private:
    QThread m_thread;
    QObject *m_context = nullptr;
};

struct State {
    QMutex mutex;
    // The Secret Service unless a test chose the in-memory store.
    Keychain::Backend backend = Keychain::Backend::SecretService;
    // Whether a keyring service is on the session bus; checked once.
    bool serviceChecked = false;
    // The Secret Service is missing: keep this run's items in memory.
    bool serviceMissing = false;
    bool memoryUnavailable = false;
    QHash<QString, QHash<QString, QByteArray>> memory;
    std::unique_ptr<SecretServiceThread> thread;
};

State &state()
{
    static State s;
    return s;
}

Error unavailable(const QString &detail)
{
    return Error(KeychainError::Domain, KeychainError::Unavailable,
                 QStringLiteral("The keyring is unavailable.") + (detail.isEmpty() ? QString() : u' ' + detail));
}

// qtkeychain reports a missing bus or daemon as a generic failure, so look
// for a keyring on the session bus ourselves: the Secret Service, or KWallet
// which qtkeychain also speaks to.
bool keyringServicePresent(QString &why)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        why = QStringLiteral("no D-Bus session bus");
        return false;
    }
    QDBusConnectionInterface *iface = bus.interface();
    if (!iface) {
        why = QStringLiteral("no D-Bus bus interface");
        return false;
    }
    const QStringList names{QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd5"),
                            QStringLiteral("org.kde.kwalletd")};
    const QStringList activatable = iface->activatableServiceNames().value();
    for (const QString &name : names) {
        if (iface->isServiceRegistered(name).value() || activatable.contains(name))
            return true;
    }
    why = QStringLiteral("no keyring service on the session bus");
    return false;
}

void markServiceMissing(State &s, const QString &why)
{
    QMutexLocker lock(&s.mutex);
    s.serviceChecked = true;
    if (!s.serviceMissing) {
        s.serviceMissing = true;
        qWarning("⚠️ Keychain: no Secret Service (%s); secrets are kept in memory for this run only",
                 qPrintable(why));
    }
}

bool isServiceMissing(QKeychain::Error error)
{
    return error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented;
}

Error errorFor(const JobOutcome &outcome)
{
    switch (outcome.error) {
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return unavailable(outcome.errorString);
    default:
        return Error(KeychainError::Domain, KeychainError::Failed,
                     QStringLiteral("The keyring failed: %1").arg(outcome.errorString));
    }
}

// Runs one Secret Service job, or says that the service is missing. Jobs run
// one at a time; the state lock is not held meanwhile, so a slow unlock
// prompt does not hold up the in-memory paths.
std::optional<JobOutcome> runSecretService(Op op, const QString &service, const QString &account,
                                           const QByteArray &bytes)
{
    State &s = state();
    SecretServiceThread *thread = nullptr;
    bool checked = false;
    {
        QMutexLocker lock(&s.mutex);
        if (s.serviceMissing)
            return std::nullopt;
        checked = s.serviceChecked;
        if (!s.thread)
            s.thread = std::make_unique<SecretServiceThread>();
        thread = s.thread.get();
    }
    if (!checked) {
        QString why;
        if (!keyringServicePresent(why)) {
            markServiceMissing(s, why);
            return std::nullopt;
        }
        QMutexLocker lock(&s.mutex);
        s.serviceChecked = true;
    }
    JobOutcome outcome = thread->run(op, service, account, bytes);
    if (isServiceMissing(outcome.error)) {
        markServiceMissing(s, outcome.errorString);
        return std::nullopt;
    }
    return outcome;
}

} // namespace

Result<std::optional<QByteArray>> Keychain::read(const QString &service, const QString &account)
{
    State &s = state();
    {
        QMutexLocker lock(&s.mutex);
        if (s.backend == Backend::Memory) {
            if (s.memoryUnavailable)
                return unavailable({});
            const auto items = s.memory.value(service);
            const auto it = items.constFind(account);
            return it == items.constEnd() ? std::optional<QByteArray>() : std::optional<QByteArray>(*it);
        }
    }
    if (auto outcome = runSecretService(Op::Read, service, account, {})) {
        if (outcome->error == QKeychain::NoError)
            return std::optional<QByteArray>(outcome->data);
        if (outcome->error == QKeychain::EntryNotFound)
            return std::optional<QByteArray>();
        return errorFor(*outcome);
    }
    // Without the service only what this run wrote is known; anything else
    // may exist in a keyring we cannot reach.
    QMutexLocker lock(&s.mutex);
    const auto items = s.memory.value(service);
    const auto it = items.constFind(account);
    if (it != items.constEnd())
        return std::optional<QByteArray>(*it);
    return unavailable(QStringLiteral("No Secret Service is running."));
}

Status Keychain::write(const QString &service, const QString &account, const QByteArray &bytes)
{
    State &s = state();
    {
        QMutexLocker lock(&s.mutex);
        if (s.backend == Backend::Memory) {
            if (s.memoryUnavailable)
                return unavailable({});
            s.memory[service].insert(account, bytes);
            return {};
        }
    }
    if (auto outcome = runSecretService(Op::Write, service, account, bytes)) {
        if (outcome->error == QKeychain::NoError)
            return {};
        return errorFor(*outcome);
    }
    QMutexLocker lock(&s.mutex);
    s.memory[service].insert(account, bytes);
    return {};
}

Status Keychain::remove(const QString &service, const QString &account)
{
    State &s = state();
    {
        QMutexLocker lock(&s.mutex);
        if (s.backend == Backend::Memory) {
            if (s.memoryUnavailable)
                return unavailable({});
            s.memory[service].remove(account);
            return {};
        }
    }
    if (auto outcome = runSecretService(Op::Delete, service, account, {})) {
        if (outcome->error == QKeychain::NoError || outcome->error == QKeychain::EntryNotFound)
            return {};
        return errorFor(*outcome);
    }
    QMutexLocker lock(&s.mutex);
    s.memory[service].remove(account);
    return {};
}

Keychain::Backend Keychain::backend()
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    return s.backend;
}

void Keychain::useMemoryBackendForTesting()
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    s.backend = Backend::Memory;
    s.memoryUnavailable = false;
    s.memory.clear();
}

void Keychain::setMemoryBackendUnavailableForTesting(bool unavailable)
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    s.memoryUnavailable = unavailable;
}

void Keychain::useSecretServiceForTesting()
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    s.backend = Backend::SecretService;
    s.serviceChecked = false;
    s.serviceMissing = false;
    s.memory.clear();
}

} // namespace qs
