#pragma once

#include "core/AuthState.h"
#include "core/ProfilePhotoUpdate.h"
#include "core/UserProfile.h"
#include "platform/NotificationCenter.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace qs {

// Result of binding the per-account stores to a session's user id, and of
// the start-up replay of unfinished account deletions.
enum class AccountActivationOutcome {
    // Every store was switched and the user id recorded.
    Activated,
    // Another transition started, or the session no longer belongs to the
    // user id; the caller stops quietly.
    Superseded,
    // The local stores could not be switched.
    Failed,
};

// The application's one authentication object, living on the main thread.
// It publishes whether a user is signed in (authState), the signed-in user's
// profile and the "signed out by another device" notice; views observe the
// change signals. All operations run on the main thread.
//
// Asynchronous account work is fenced by a process-wide transition
// generation: every sign-in, sign-out, session end, activation and deletion
// takes a new one, and work started under an older one gives up after its
// next await instead of being cancelled.
class AuthManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(qs::AuthState authState READ authState NOTIFY authStateChanged)
    Q_PROPERTY(bool wasSignedOutByAnotherDevice READ wasSignedOutByAnotherDevice WRITE
                   setWasSignedOutByAnotherDevice NOTIFY wasSignedOutByAnotherDeviceChanged)

public:
    using ProfileUpdateCompletion = std::function<void(bool success, std::optional<QString> errorMessage)>;

    // Starts in `checking` and observes the two session-end notifications.
    explicit AuthManager(QObject *parent = nullptr);
    ~AuthManager() override;

    AuthState authState() const { return m_authState; }
    const std::optional<UserProfile> &userProfile() const { return m_userProfile; }
    bool wasSignedOutByAnotherDevice() const { return m_wasSignedOutByAnotherDevice; }
    // The root view clears the flag when the user dismisses its notice.
    void setWasSignedOutByAnotherDevice(bool value);
    // The notice the root view shows while the flag is set.
    static inline const QString kSignedOutByAnotherDeviceTitle = QStringLiteral("Signed Out");
    static inline const QString kSignedOutByAnotherDeviceMessage = QStringLiteral(
        "Your account was just signed in on another device. Quillstone allows one active device per account, so "
        "this one has been signed out. Sign in again to keep working here.");

    // The id of the authenticated state, else the stored session's user id.
    std::optional<QString> userId() const;

    // Start-up validation and sign-in entry (AuthManagerStartup.cpp).
    // Full start-up validation. Restores a stored session offline at once and
    // confirms it with the backend in a background task it does not await.
    QCoro::Task<void> validateTokenOnStartup();
    QCoro::Task<void> retryAuthentication();
    // The application holds start-up's network work (the backend
    // confirmation of a restored session, or the probe that tells signed out
    // from offline) back until its window has painted; the offline restore is
    // not held. Releasing starts the latest held work, if any.
    void holdStartupConfirmation();
    void releaseStartupConfirmation();
    // The loading screen's "continue offline": the stored session offline,
    // else `offline`.
    QCoro::Task<void> continueOfflineFromChecking();
    // Enters the session just stored by a sign-in, once the backend confirms
    // the token. Does nothing unless `token` is the stored session token.
    QCoro::Task<void> establishSessionFromLogin(QString token);

    static quint64 accountTransitionGeneration();
    static quint64 beginAccountTransition();
    static bool accountTransitionIsCurrent(quint64 generation);
    // The stored session's user id is present and equals `uid`.
    static bool activeSessionBelongs(const QString &uid);
    // True when activating `uid` ended Activated.
    static QCoro::Task<bool> handleActiveUserChange(QString uid);

    // Sign-out (AuthManagerSignOut.cpp).
    // Returns at once; the open flow is made durable, then the session ends
    // locally. Never waits for the backend.
    void signOut();

    // Profile (AuthManagerProfile.cpp).
    void loadUserProfile();
    // The completion runs on the main thread, before the reload it starts.
    void updateUserProfile(std::optional<QString> displayName, ProfilePhotoUpdate photoUpdate,
                           ProfileUpdateCompletion completion);

    // ---- account activation (AuthManagerActivation.cpp) ----
    // Binds every per-account store to `uid`, the Keychain session's user id.
    // When the account differs from the last one, the outgoing account's open
    // flow is made durable first; a failed local save stops the switch.
    static QCoro::Task<AccountActivationOutcome> activateAccountForSession(QString uid);
    // Clears what belongs to no single store (page models, caches, recordings)
    // after the account changed. Main thread.
    static void clearSharedLocalStateForAccountSwitch(bool preservingBiometricCredential);
    // The application's own folder of audio recordings ("recording_*.m4a"),
    // <support root>/Recordings. An account switch empties it; files the
    // user keeps elsewhere (Documents included) are never touched.
    static QString recordingsDirectory();
    // Removes "recording_*.m4a" regular files at the top level of `folder`,
    // examining at most 10000 entries; links and subfolders are left alone.
    // Returns how many were removed. Runs on the calling thread.
    static int removeTopLevelRecordings(const QString &folder);
    // Last account an activation ended Activated for.
    static inline const QString kLastActiveUIDKey = QStringLiteral("quillstone.lastActiveUID");

private:
    static QCoro::Task<bool> activateLocalUserData(QString uid, std::optional<QString> previousUID,
                                                   quint64 transitionGeneration);
    static bool transitionCheck(quint64 generation, const QString &uid);

public:
    // ---- end ----

    // ---- account deletion (AuthManagerDeletion.cpp) ----
    using DeletionCompletion = std::function<void(bool success, std::optional<QString> message)>;

    // The durable record that an account's local data still has to be wiped.
    struct DeletedAccountCleanupMarker {
        qint64 version = 1;
        QString uid;           // trimmed, 1..512 UTF-8 bytes
        double recordedAt = 0; // seconds since 2001-01-01T00:00:00Z, as stored
        // Every listed marker file that names this id, whatever its file
        // name; clearing removes exactly these (and the id's own file).
        QStringList files;
        bool operator==(const DeletedAccountCleanupMarker &) const = default;
    };
    // Deletes the account on the backend, then every local trace of it. A
    // durable marker is written before the backend is asked and cleared only
    // after a verified wipe, so an interrupted wipe finishes at next launch.
    // The completion runs once, on the main thread.
    void deleteAccount(DeletionCompletion completion);

    // Start-up: wipes the data of every account with a pending marker before
    // any account is activated.
    static QCoro::Task<AccountActivationOutcome> replayPendingDeletedAccountCleanups();

    // Markers: <support root>/pending_account_deletion_cleanup/<sha256(uid)>.json.
    static Result<QString> deletedAccountMarkerDirectory();
    static Result<QString> deletedAccountMarkerURL(const QString &uid);
    // True only when the marker of the trimmed id is on stable storage.
    static bool recordDeletedAccountCleanup(const QString &uid);
    // Valid markers, one per user id, oldest first. Unreadable files are
    // logged and left in place.
    static QList<DeletedAccountCleanupMarker> pendingDeletedAccountCleanupMarkers();
    // True when no marker file of `uid` (as given) remains.
    static bool clearDeletedAccountCleanupMarker(const QString &uid);
    // Clears a listed marker: the id's own file and every file it was read
    // from, so a marker under another name is not replayed forever.
    static bool clearDeletedAccountCleanupMarker(const DeletedAccountCleanupMarker &marker);
    // A deletion the backend refused (or that was never sent) whose marker
    // could not be removed: the marker, and any older one of `uid`, is not
    // replayed as a deletion; the replay only removes it.
    static void noteRefusedAccountDeletion(const QString &uid);
    static inline const QString kRefusedDeletionKeyPrefix = QStringLiteral("quillstone.refusedAccountDeletion.");

    // True only when every store wiped `uid` and the result was verified.
    static QCoro::Task<bool> wipeLocalUserDataForAccountDeletion(QString uid, quint64 transitionGeneration,
                                                                 std::optional<QString> expectedSessionToken,
                                                                 bool preservingBiometricCredential);
    // Removes `uid`'s per-account files and folders; true only when none of
    // them exists afterwards.
    static QCoro::Task<bool> removeDeletedAccountFileArtifacts(QString uid);

private:
    static QCoro::Task<void> runDeletionWipe(QPointer<AuthManager> self, DeletedAccountCleanupMarker marker,
                                             quint64 generation, DeletionCompletion completion);

public:
    // ---- end ----

signals:
    void authStateChanged(const qs::AuthState &state);
    void userProfileChanged();
    void wasSignedOutByAnotherDeviceChanged(bool value);

private:
    // Emits only on an actual change.
    void setAuthState(AuthState state);
    void setUserProfile(std::optional<UserProfile> profile);

    // Start-up state machine.
    QCoro::Task<bool> isNetworkAvailable();
    QCoro::Task<std::pair<bool, std::optional<QString>>> validateSessionToken(QString token);
    QCoro::Task<void> failClosedFromChecking(QString reason, bool allowOfflineFallback);
    QCoro::Task<void> reconcileStartupSessionWithBackend(QString token);
    QCoro::Task<void> expiredTokenFollowUp(QString token);
    // `offlineProfile` is the locally cached profile (name, photo, e-mail
    // only), none when nothing is cached.
    QCoro::Task<void> applyOfflineAuthenticatedState(std::optional<QString> token,
                                                     std::optional<UserProfile> offlineProfile);
    static std::optional<UserProfile> readCachedProfile();
    // Signed out or offline, by one network verdict.
    QCoro::Task<AuthState> signedOutOrOffline();
    // Sets signed out or offline for transition `generation` by one network
    // verdict; settleWithoutSession waits for the application's release of
    // start-up's network work. With `onlyWithoutToken` a token stored
    // meanwhile (a sign-in that took over) wins.
    void settleWithoutSession(quint64 generation, bool onlyWithoutToken);
    QCoro::Task<void> settleWithoutSessionNow(quint64 generation, bool onlyWithoutToken);
    // Runs `work` now, or when the application releases start-up's network
    // work (the latest held one replaces an earlier one).
    void runWhenStartupReleased(std::function<void()> work);

    // Session end.
    void onSessionRevoked();
    void onSessionInvalidated();

    // Sign-out.
    QCoro::Task<void> signOutBody();
    void finishSignOut();

    AuthState m_authState;
    std::optional<UserProfile> m_userProfile;
    bool m_startupConfirmationHeld = false;
    std::function<void()> m_heldStartupConfirmation;
    bool m_wasSignedOutByAnotherDevice = false;
    std::optional<NotificationCenter::ObserverId> m_sessionRevokedObserver;
    std::optional<NotificationCenter::ObserverId> m_sessionInvalidatedObserver;

    static quint64 s_accountTransitionGeneration;
};

} // namespace qs
