// AuthManager's own order of an account change, seen through stand-in
// hooks: which steps run, in which order, and where a refusal or a newer
// transition stops the rest. The application's real stores are covered by
// tst_accountactivation and tst_accountdeletion.

#include "AccountLifecycleFixture.h"

#include "core/AccountDataHooks.h"
#include "core/VeruRazaraz.h"

#include <QTest>

#include <qcoro/qcorotask.h>

using namespace qs;
using namespace qs::test;

namespace {

class RecordingHooks final : public AccountDataHooks {
public:
    QStringList steps;
    bool libraryActivates = true;
    bool libraryWipes = true;
    bool disconnected = true;
    bool newTransitionDuringMirror = false;

    void flushPendingEdits() override { steps << "flush"; }
    std::optional<SavedFlow> openFlow() override
    {
        steps << "openFlow";
        return std::nullopt;
    }
    std::optional<SoloFlow> soloFlow() override
    {
        steps << "soloFlow";
        return std::nullopt;
    }
    QCoro::Task<void> resetWorkspaceForAccountChange() override
    {
        steps << "resetWorkspace";
        co_return;
    }
    void resetSharedStateForAccountSwitch(bool preserving) override
    {
        steps << (preserving ? "resetShared(keep biometric)" : "resetShared");
    }
    QCoro::Task<Status> activateMirror(QString uid) override
    {
        steps << "mirror:" + uid;
        if (newTransitionDuringMirror)
            AuthManager::beginAccountTransition();
        co_return Status();
    }
    void activateStores(const QString &uid, const std::optional<QString> &previous) override
    {
        steps << "stores:" + uid + "<-" + previous.value_or("none");
    }
    QCoro::Task<bool> activateLibrary(QString uid, std::optional<QString>) override
    {
        steps << "library:" + uid;
        co_return libraryActivates;
    }
    void activateLibraryDependents(const QString &uid, const std::optional<QString> &) override
    {
        steps << "dependents:" + uid;
    }
    QCoro::Task<bool> wipeAssistantData(QString uid) override
    {
        steps << "wipeAssistant:" + uid;
        co_return true;
    }
    QCoro::Task<bool> wipeStoreData(QString uid) override
    {
        steps << "wipeStores:" + uid;
        co_return true;
    }
    QCoro::Task<bool> wipeLibrary(QString uid) override
    {
        steps << "wipeLibrary:" + uid;
        co_return libraryWipes;
    }
    void disconnectServices(const QString &uid) override { steps << "disconnect:" + uid; }
    QCoro::Task<bool> wipeRealtimeJournals(QString uid) override
    {
        steps << "wipeJournals:" + uid;
        co_return true;
    }
    bool servicesDisconnected() override
    {
        steps << "verify";
        return disconnected;
    }
};

} // namespace

class TestAccountHooks : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        useFreshDefaults();
        useBackend(refusedOrigin());
        m_hooks = std::make_shared<RecordingHooks>();
        setAccountDataHooks(m_hooks);
    }

    void cleanup()
    {
        setAccountDataHooks(nullptr);
        m_hooks.reset();
        m_home.reset();
    }

    void activation_data()
    {
        QTest::addColumn<QString>("previous"); // empty: no earlier account
        QTest::addColumn<bool>("libraryActivates");
        QTest::addColumn<bool>("newTransitionDuringMirror");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QStringList>("steps");
        const QStringList capture{"flush", "openFlow", "soloFlow", "resetWorkspace"};
        QTest::newRow("switch: open work first, then every store, then shared state")
            << "bob" << true << false << int(AccountActivationOutcome::Activated)
            << capture + QStringList{"mirror:alice", "stores:alice<-bob", "library:alice", "dependents:alice",
                                     "resetShared"};
        QTest::newRow("same account: nothing captured, nothing shared cleared")
            << "alice" << true << false << int(AccountActivationOutcome::Activated)
            << QStringList{"mirror:alice", "stores:alice<-alice", "library:alice", "dependents:alice"};
        QTest::newRow("a refused library gates the stores after it")
            << "bob" << false << false << int(AccountActivationOutcome::Failed)
            << capture + QStringList{"mirror:alice", "stores:alice<-bob", "library:alice"};
        QTest::newRow("a newer transition during an await stops the rest")
            << "bob" << true << true << int(AccountActivationOutcome::Superseded)
            << capture + QStringList{"mirror:alice"};
    }

    void activation()
    {
        QFETCH(QString, previous);
        QFETCH(bool, libraryActivates);
        QFETCH(bool, newTransitionDuringMirror);
        QFETCH(int, outcome);
        QFETCH(QStringList, steps);
        if (!previous.isEmpty())
            UserDefaults::standard().set(AuthManager::kLastActiveUIDKey, previous);
        m_hooks->libraryActivates = libraryActivates;
        m_hooks->newTransitionDuringMirror = newTransitionDuringMirror;
        signInAs(QStringLiteral("alice"));

        const AccountActivationOutcome result =
            QCoro::waitFor(AuthManager::activateAccountForSession(QStringLiteral("alice")));

        QCOMPARE(int(result), outcome);
        QCOMPARE(m_hooks->steps, steps);
    }

    void deletionWipe_data()
    {
        QTest::addColumn<bool>("libraryWipes");
        QTest::addColumn<bool>("disconnected");
        QTest::addColumn<bool>("wiped");
        QTest::addColumn<QStringList>("steps");
        const QStringList stores{"resetWorkspace", "wipeAssistant:carol", "wipeStores:carol", "wipeLibrary:carol"};
        const QStringList rest{"disconnect:carol", "wipeJournals:carol", "verify"};
        QTest::newRow("every store wiped and verified, then shared state")
            << true << true << true << stores + rest + QStringList{"resetShared"};
        QTest::newRow("a failed library wipe stops at once") << false << true << false << stores;
        QTest::newRow("a service still connected fails the verification") << true << false << false << stores + rest;
    }

    void deletionWipe()
    {
        QFETCH(bool, libraryWipes);
        QFETCH(bool, disconnected);
        QFETCH(bool, wiped);
        QFETCH(QStringList, steps);
        m_hooks->libraryWipes = libraryWipes;
        m_hooks->disconnected = disconnected;

        const quint64 generation = AuthManager::beginAccountTransition();
        const bool result = QCoro::waitFor(AuthManager::wipeLocalUserDataForAccountDeletion(
            QStringLiteral("carol"), generation, VeruRazaraz::shared().currentSessionToken(), false));

        QCOMPARE(result, wiped);
        QCOMPARE(m_hooks->steps, steps);
    }

private:
    std::unique_ptr<TestHome> m_home;
    std::shared_ptr<RecordingHooks> m_hooks;
};

QTEST_GUILESS_MAIN(TestAccountHooks)
#include "tst_accounthooks.moc"
