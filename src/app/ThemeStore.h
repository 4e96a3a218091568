#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

namespace qs {

// The signed-in account's accent colour and startup tab, kept in the
// settings under "quillstone.user.<uid>.appearance.*" and copied to the
// account's backend profile. Main thread only.
class ThemeStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString accentID READ accentID WRITE setAccentID NOTIFY accentIDChanged)
    Q_PROPERTY(QString startupTab READ startupTab WRITE setStartupTab NOTIFY startupTabChanged)
    Q_PROPERTY(int accountPreferencesRevision READ accountPreferencesRevision NOTIFY
                   accountPreferencesRevisionChanged)
    Q_PROPERTY(QColor accent READ accent NOTIFY accentIDChanged)
    Q_PROPERTY(QColor accentSoft READ accentSoft NOTIFY accentIDChanged)

public:
    struct AccentOption {
        QString id;
        QString name;
        quint32 accentHex = 0;
        quint32 softHex = 0;

        QColor color() const { return colorFromHex(accentHex); }
        QColor soft() const { return colorFromHex(softHex); }
        bool operator==(const AccentOption &) const = default;
    };

    struct Gradient {
        QColor start;
        QColor mid;
        QColor end;
    };

    // Hue, saturation and brightness, each in 0...1.
    struct HSB {
        double hue = 0;
        double saturation = 0;
        double brightness = 0;
    };

    static ThemeStore &shared();
    // Replaces the shared instance with one created afresh (reading the
    // application-wide keys of older versions again); results of requests
    // started by the old instance are dropped.
    static void resetSharedForTesting();

    // The fixed choices; the first is the fallback for unknown ids.
    static const QList<AccentOption> &options();
    static const QSet<QString> &validStartupTabs();
    static bool isValidAccentID(const QString &id);
    static QColor colorFromHex(quint32 hex);
    static HSB hsb(quint32 hex);

    static QString accentKey(const QString &uid);
    static QString startupTabKey(const QString &uid);
    static QString pendingSyncKey(const QString &uid);
    static QString legacyAccentKey() { return QStringLiteral("app.accent.id"); }
    static QString legacyStartupTabKey() { return QStringLiteral("app.startupTab"); }
    // The unscoped appearance keys of versions between those and the
    // per-account ones; adopted by the legacy owner like the two above.
    static QString unscopedAccentKey() { return QStringLiteral("appearance.accentID"); }
    static QString unscopedStartupTabKey() { return QStringLiteral("appearance.startupTab"); }
    static QString unscopedPendingSyncKey() { return QStringLiteral("appearance.pendingSync"); }

    // Loads and publishes `uid`'s appearance values; first moves the
    // application-wide values of older versions to `legacyOwnerUID` (or
    // `uid` when absent).
    void activateUser(const QString &uid, const std::optional<QString> &legacyOwnerUID);
    // Reconciles the loaded profile's values with the local ones: local
    // values win while a change of them is unconfirmed.
    void applyAccountPreferences(const std::optional<QString> &accentID,
                                 const std::optional<QString> &startupTab);
    // Removes `uid`'s three appearance keys; for the active account, also
    // returns the store to the no-account state without writing anything.
    void wipeLocalData(const QString &uid);

    std::optional<QString> activeUserID() const { return m_activeUserID; }
    QString accentID() const { return m_accentID; }
    QString startupTab() const { return m_startupTab; }
    void setAccentID(const QString &accentID);
    void setStartupTab(const QString &startupTab);
    int accountPreferencesRevision() const { return m_accountPreferencesRevision; }

    AccentOption current() const;
    QColor accent() const { return current().color(); }
    QColor accentSoft() const { return current().soft(); }
    Gradient gradient() const;

    bool isPreferenceSyncInFlight() const { return m_preferenceSyncInFlight; }

signals:
    // Once per activateUser(), after the account's values are loaded.
    void appearanceChanged();
    void accentIDChanged();
    void startupTabChanged();
    void accountPreferencesRevisionChanged();

private:
    ThemeStore();

    void persistAndSync();
    void persistLocalValues(const QString &uid);
    bool hasPendingSync(const QString &uid) const;
    void setPendingSync(const QString &uid);
    void raiseRevisionUnless(bool alreadyReconciled);
    void synchronizeAccountPreferences(const QString &uid);
    void finishSynchronization(const QString &uid, const QString &sentAccentID,
                               const QString &sentStartupTab, bool succeeded);

    std::optional<QString> m_activeUserID;
    bool m_suppressPersistence = false;
    bool m_hasReconciledActiveUser = false;
    bool m_preferenceSyncInFlight = false;
    bool m_preferenceSyncPending = false;
    int m_accountPreferencesRevision = 0;
    QString m_accentID;
    QString m_startupTab;
};

} // namespace qs
