#pragma once

#include "core/AuthAPIResponse.h"
#include "core/BoundedHTTPTransport.h"
#include "core/ProfilePhotoUpdate.h"
#include "core/UserProfile.h"
// flow service
#include "core/FlowCacheTicket.h"
#include "core/SavedFlow.h"
#include "platform/Error.h"
#include "platform/Result.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>

#include <boost/json.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace qs {

// ---- flow service types (VeruRazarazFlows*.cpp) ----
struct FlowListTraversalResult;
class FlowListPaginationAccumulator;
class FlowListCompletionGate;
struct FlowJoinReceipt;
struct PendingFlowDeletion;
class Timer;
// ---- end ----

// ---- team format types (VeruRazarazTeamFormats.cpp) ----
struct CustomFlowTemplate;
struct TeamFlowFormat;
// ---- end ----

// The one client of the maker's backend. The flow service, the sign-in calls,
// the profile and the team features build and send their requests here; other
// backend clients only borrow currentSessionToken() and currentDeviceSession().
//
// Callable from any thread. Completions of sent requests run on the
// transport's thread, never on the caller's; callers move results to the main
// thread themselves. Five mutexes guard the state, each for its own fields,
// and no operation holds two at once.
//
// Every authenticated request is fenced by `authSessionEpoch`: a reply that
// arrives after a sign-out or another sign-in is refused with -999.
class VeruRazaraz : public QObject {
    Q_OBJECT

public:
    // Success of the pipeline: the whole body and the HTTP reply.
    using RequestCompletion = std::function<void(Result<BoundedHTTPResult>)>;
    // Team GETs only carry the body.
    using DataCompletion = std::function<void(Result<QByteArray>)>;
    // Raw transfers: body and reply on success, else the error.
    using RawCompletion = std::function<void(std::optional<QByteArray> data,
                                             std::optional<UrlResponse> response,
                                             std::optional<Error> error)>;
    using BoolMessageCompletion = std::function<void(bool success, std::optional<QString> message)>;

    // A sign-in attempt remembers the epoch it started under; installing its
    // session fails when another session change finished first.
    struct AuthTransitionTicket {
        quint64 epoch = 0;
    };

    static VeruRazaraz &shared();
    // Drops the shared client (in-flight replies then fail with -999) so the
    // next shared() starts from a fresh state and a fresh base URL.
    static void resetSharedForTesting();

    ~VeruRazaraz() override;

    // ---- configuration ----
    // APIConfig::baseURL() when the client was created.
    QString baseURL() const;
    void setBaseURLForTesting(const QString &baseURL);
    // Delay before an automatic retry (1.0 s in the application).
    int retryDelayMs() const { return m_retryDelayMs.load(); }
    void setRetryDelayForTesting(int milliseconds);

    static constexpr double requestTimeout = 30.0;
    static constexpr double aiRequestTimeout = 90.0;
    static constexpr int maxRetries = 3;
    static constexpr bool enableRequestCaching = false;
    static constexpr bool enableCompression = true;
    static constexpr double cacheExpirationTime = 300.0;
    static constexpr qint64 errorReplyByteLimit = 1048576;
    static inline const QString forceReauthDefaultsKey = QStringLiteral("quillstone.forceReauth");
    static const QStringList &aiPathPrefixes();

    // ---- request pipeline (VeruRazarazRequests.cpp, VeruRazarazTransport.cpp) ----
    // The builder of almost every backend call: base URL + path, time-out by
    // path, JSON headers, bearer token and device session when present.
    Result<UrlRequest> createURLRequest(const QString &path, const QByteArray &method,
                                        const std::optional<boost::json::object> &body = std::nullopt) const;
    // The builder of the flow fetch and the account deletion: 60 s, no
    // "Accept-Encoding". Fails like createURLRequest rather than sending an
    // inert or body-less request.
    Result<UrlRequest> makeRequest(const QString &path, const QByteArray &method,
                                   const std::optional<boost::json::object> &body = std::nullopt) const;

    // Evicts the request's response-cache entry, empties the team cache after
    // a team write, then sends with retries.
    void performRequest(const UrlRequest &request, RequestCompletion completion);
    // Sends once bound to `boundSessionEpoch` (the current epoch when none);
    // idempotent methods are retried on 5xx, time-out and lost connections.
    void performRequestWithRetry(const UrlRequest &request, int attempt,
                                 std::optional<quint64> boundSessionEpoch, RequestCompletion completion);
    // A byte-capped transfer with no fence, retry or status mapping; returned
    // unstarted. Tracked transfers are cancelled by cancelAllRequests().
    std::shared_ptr<BoundedHTTPTask> startBoundedRawRequest(const UrlRequest &request,
                                                            std::optional<qint64> successByteLimit,
                                                            bool trackForCancellation, RawCompletion completion);

    // Success byte limit by path (error replies are always capped at 1 MiB).
    static qint64 responseByteLimit(const UrlRequest &request);
    static qint64 responseByteLimit(const QString &path);
    bool requestSessionIsCurrent(const UrlRequest &request, quint64 epoch) const;
    static Error staleSessionRequestError();
    static Error staleAuthTransitionError();

    bool isOfflineMode() const { return m_isOfflineMode.load(); }
    // Called by the reachability service; mirrors the flag into OfflineState
    // on the main thread.
    void setOfflineMode(bool offline);
    void cancelAllRequests();
    int activeRequestCount() const;

    // ---- session store and token claims (VeruRazarazSessionStore.cpp) ----
    std::optional<QString> currentSessionToken() const;
    std::optional<QString> getAuthTokenFromKeychain() const;
    std::optional<QString> currentDeviceSession() const;
    std::optional<QString> getUserIdFromKeychain() const;
    std::optional<QString> currentUserEmail() const;
    QString currentUserDisplayName() const;
    bool isTokenExpired(const QString &token, double leeway) const;
    quint64 currentAuthSessionEpoch() const;
    static QCoro::Task<std::optional<QString>> getFreshAuthToken();
    static std::optional<QString> getDeviceSession();

    // ---- authentication calls (VeruRazarazAuthCalls.cpp) ----
    // The three calls that end in a session return its token, or fail with an
    // error of "LoginError", "RegisterError" or "SecurityVerifyError" that
    // carries "qs_error_slug" and "qs_appeal_token" for the screens.
    QCoro::Task<Result<QString>> login(QString email, QString password, bool persistSession);
    QCoro::Task<std::pair<std::optional<RegistrationChallenge>, std::optional<QString>>>
    requestRegistration(QString email);
    QCoro::Task<Result<QString>> verifyRegistration(QString email, QString password,
                                                    RegistrationChallenge challenge, QString code,
                                                    bool persistSession);
    QCoro::Task<std::pair<bool, std::optional<QString>>> resendRegistration(RegistrationChallenge challenge);
    QCoro::Task<std::pair<bool, std::optional<QString>>> submitAppeal(QString token, QString message);
    QCoro::Task<std::pair<bool, std::optional<QString>>> requestSecurityVerification(QString email,
                                                                                    QString password);
    QCoro::Task<Result<QString>> completeSecurityVerification(QString email, QString password,
                                                              QString code, bool persistSession);
    // (valid, user id); a failed request or undecodable reply gives (false, none).
    QCoro::Task<std::pair<bool, std::optional<QString>>> validateSessionToken(QString token);
    QCoro::Task<std::pair<bool, std::optional<QString>>> verifyEmailCode(QString code);
    QCoro::Task<std::pair<bool, std::optional<QString>>> resendVerificationCode();

    // Message for a registration error slug; unknown slugs come back as sent.
    static QString userFacingAuthError(const QString &slug);

    // ---- GET response cache and team coalescing (VeruRazarazCache.cpp) ----
    // Team lists: served from the per-user cache while younger than maxAge
    // seconds, else one request shared by every caller asking meanwhile.
    void coalescedTeamGET(const QString &path, double maxAge, DataCompletion completion);
    void performUncoalescedGET(const QString &path, DataCompletion completion);
    void invalidateTeamGETCache();
    static bool invalidatesTeamCache(const UrlRequest &request);
    static std::optional<QString> getCacheKey(const UrlRequest &request);
    void clearCache(const QString &path);
    void clearAllCache();
    int teamGETCacheCount() const;
    // Tests fix the team cache's clock to store entries at one instant.
    void setTeamCacheClockForTesting(std::function<QDateTime()> now);

    // Paged flow-list downloads take a generation; sign-out retires them all.
    quint64 beginFlowListTraversal();
    bool installFlowListTask(std::shared_ptr<BoundedHTTPTask> task, quint64 generation);
    void removeFlowListTask(quint64 generation);
    void retireFlowListTraversals();
    bool flowListTraversalIsRetired(quint64 generation) const;

    // ---- session end and sign-out (VeruRazarazSession.cpp) ----
    // Ends the session on this machine: tells the backend without waiting,
    // deletes the token and device session, moves the epoch on (so every
    // reply of the ended session is refused), empties the user-id memo and
    // the team cache, cancels tracked transfers. Safe without a session.
    void logout();
    // For clients with their own transport: the body of a 401 reply and the
    // bearer token that request carried. Posts the session-end notification
    // on the main thread while that token is still the current one.
    void handleAuthoritativeUnauthorized(const QByteArray &responseData, const QString &rejectedToken);

private:
    // The pipeline and the flow fetch call these on a 401 to a request sent
    // under `epoch`; they post on the main thread only while it is current.
    void handleSessionRevoked(const UrlRequest &request, quint64 epoch);
    void handleSessionInvalidated(const UrlRequest &request, quint64 epoch);
    void postSessionEndIfCurrent(const QString &notification, const UrlRequest &request, quint64 epoch);
    // Fire-and-forget POST "/logout" with the session being ended.
    void serverLogout();
    // Account-scoped resets that run a little after logout(), unless a new
    // session has started meanwhile.
    QCoro::Task<void> resetAccountScopedStateAfterLogout(quint64 epoch);

public:
    // ---- end ----

    // ---- profile (VeruRazarazProfile.cpp) ----
    using UserProfile = qs::UserProfile;
    using ProfilePhotoUpdate = qs::ProfilePhotoUpdate;
    using ProfileCompletion =
        std::function<void(std::optional<UserProfile> profile, std::optional<QString> errorMessage)>;

    // GET "/get_profile". The completion runs once, on the transport's thread
    // (on the calling thread when the request cannot be built).
    void getUserProfile(ProfileCompletion completion);
    // POST "/update_profile" with the fields that change. Nothing to change
    // completes (true, none) at once on the calling thread and sends nothing;
    // a success empties the GET response cache first.
    void updateUserProfile(std::optional<QString> displayName, ProfilePhotoUpdate photoUpdate,
                           BoolMessageCompletion completion);
    // ---- end ----

    // ---- account deletion (VeruRazarazAccountDeletion.cpp) ----
    // What came of asking the backend to delete the signed-in account.
    struct AccountDeletionRequestOutcome {
        enum class Kind {
            // Refused, or not sent (offline); the account still exists.
            Rejected,
            // No HTTP reply: the account may or may not be gone.
            Uncertain,
            // 2xx, and the session that asked is still current.
            Deleted,
            // 2xx, but the session changed while the request was in flight.
            DeletedAfterSessionChanged,
        };
        Kind kind = Kind::Rejected;
        QString message; // user-facing, Rejected and Uncertain only

        static AccountDeletionRequestOutcome rejected(QString m) { return {Kind::Rejected, std::move(m)}; }
        static AccountDeletionRequestOutcome uncertain(QString m) { return {Kind::Uncertain, std::move(m)}; }
        bool operator==(const AccountDeletionRequestOutcome &) const = default;
    };
    using AccountDeletionCompletion = std::function<void(AccountDeletionRequestOutcome)>;

    // POST "/delete_account", fenced by the session epoch. Offline, it
    // completes at once without sending. The completion runs once, off the
    // main thread except in the offline case (calling thread).
    void requestAccountDeletion(AccountDeletionCompletion completion);
    // ---- end ----

private:
    explicit VeruRazaraz(QObject *parent = nullptr);

    // pipeline
    static bool isAutomaticallyRetryable(const UrlRequest &request);
    static bool shouldRetry(const Error &error);
    static std::optional<QString> serverErrorMessage(const QByteArray &data);
    static std::optional<QString> serverHumanMessage(const QByteArray &data);
    void scheduleRetry(const UrlRequest &request, int attempt, quint64 epoch, RequestCompletion completion);
    void finishReply(const UrlRequest &request, quint64 epoch, int attempt, bool retryable,
                     Result<BoundedHTTPResult> result, const RequestCompletion &completion);
    std::optional<QString> authTokenProvider() const;
    // performRequest for coroutines; resumes on the awaiting thread.
    QCoro::Task<Result<BoundedHTTPResult>> performRequestAwaitable(UrlRequest request);

    // session store
    // One secret store on this platform (the Secret Service); a failed read
    // counts as no value, a failed write or delete as false.
    static std::optional<QByteArray> keychainRead(const QString &account);
    static bool keychainUpsert(const QString &account, const QByteArray &data);
    static bool keychainDelete(const QString &account);
    bool saveAuthTokenToKeychain(const QString &token);
    bool deleteAuthTokenFromKeychain();
    // Caller holds volatileAuthTokenLock.
    void beginVolatileSessionLocked(const QString &token);
    std::optional<QString> currentSessionTokenLocked() const;
    std::optional<QString> currentDeviceSessionLocked() const;
    AuthTransitionTicket beginAuthTransition() const;
    Status installAuthenticatedSession(const QString &token, const std::optional<QString> &deviceSession,
                                       bool persistSession, AuthTransitionTicket ticket);
    void storeDeviceSession(const std::optional<QString> &deviceSession);
    void deleteDeviceSession();
    static std::optional<boost::json::object> decodedJWTPayload(const QString &token);
    void clearUIDMemo();

    // authentication calls
    struct ParsedAuthResponse {
        bool success = false;
        std::optional<QString> idToken;
        std::optional<QString> deviceSession;
    };
    boost::json::object deviceAuthFields() const;
    static std::optional<QString> deviceFingerprint();
    static Result<ParsedAuthResponse> parseAuthAPIResponse(const QByteArray &data, int httpStatus,
                                                           const QString &errorDomain);
    QCoro::Task<Result<QString>> performSessionCall(QString path, boost::json::object body,
                                                    bool persistSession, QString errorDomain);
    // Sends once through the bounded transport; status handling is the caller's.
    QCoro::Task<Result<BoundedHTTPResult>> sendAuthRequest(QString path,
                                                           std::optional<boost::json::object> body);
    QCoro::Task<std::pair<bool, std::optional<QString>>> performMessageCall(QString path,
                                                                           std::optional<boost::json::object> body,
                                                                           int rule, QString fallback);

    // cache
    struct CoalescedTeamRead;
    std::optional<QByteArray> cachedTeamGET(const QString &key, double maxAge) const;
    void storeTeamGET(const QString &key, const QByteArray &data, quint64 cacheGeneration);
    void finishCoalescedRead(const QString &key, const std::shared_ptr<CoalescedTeamRead> &read,
                             const Result<QByteArray> &result);
    QDateTime teamCacheNow() const;

    QString m_baseURL;
    std::atomic<int> m_retryDelayMs{1000};
    std::atomic<bool> m_isOfflineMode{false};

    mutable std::mutex volatileAuthTokenLock;
    std::optional<QString> volatileAuthToken;
    quint64 authSessionEpoch = 0;

    mutable std::mutex uidMemoLock;
    mutable std::optional<QString> uidMemoToken;
    mutable std::optional<QString> uidMemoUID;

    struct CachedReply {
        QByteArray data;
        QDateTime timestamp;
    };
    mutable std::mutex requestsLock;
    QHash<QString, std::shared_ptr<BoundedHTTPTask>> activeRequests;
    QHash<QString, CachedReply> requestCache;

    struct TeamCacheEntry {
        QByteArray data;
        QDateTime at;
        // Order of storing: of two entries stored at the same instant the
        // earlier one is evicted first.
        quint64 sequence = 0;
    };
    // One team GET in flight and the callers sharing it. A caller joins only
    // a read sent under the current cache generation, so nobody who asks
    // after a team write completed is answered by a read sent before it.
    struct CoalescedTeamRead {
        quint64 cacheGeneration = 0;
        std::vector<DataCompletion> waiters;
    };
    mutable std::mutex coalescedGETLock;
    // Every read in flight per key, oldest first; only the last may be joined.
    QHash<QString, std::vector<std::shared_ptr<CoalescedTeamRead>>> coalescedGETWaiters;
    QHash<QString, TeamCacheEntry> teamGETCache;
    quint64 teamGETCacheSequence = 0;
    std::function<QDateTime()> teamCacheClock;
    // Moves on every team-cache invalidation, so a reply fetched before a
    // team write is never stored after it.
    quint64 teamGETCacheGeneration = 0;

    mutable std::mutex flowListLock;
    quint64 flowListGeneration = 0;
    quint64 retiredFlowListGeneration = 0;
    QHash<quint64, std::shared_ptr<BoundedHTTPTask>> activeFlowListTasks;

    // ---- flow service (VeruRazarazFlows*.cpp) ----
public:
    using FlowListCompletion =
        std::function<void(std::optional<QList<SavedFlow>> flows, std::optional<QString> message)>;
    using FlowCompletion = std::function<void(std::optional<SavedFlow> flow, std::optional<QString> message)>;
    using FlowResultCompletion = std::function<void(Result<SavedFlow>)>;
    using FlowTraversalCompletion = std::function<void(Result<FlowListTraversalResult>)>;
    using ShareCodeCompletion = std::function<void(std::optional<QString> shareCode, std::optional<QString> message)>;
    using JoinReceiptCompletion = std::function<void(Result<FlowJoinReceipt>)>;

    // Paged GET "/flows" merged with the cache's rows and pending deletions;
    // the cached list stands in offline or when the walk fails. Main thread.
    void fetchAllFlows(bool forceRefresh, FlowListCompletion completion);
    // The same walk filtered by one format; no merge, no fallback. Main thread.
    void fetchFlows(const QString &format, FlowListCompletion completion);

    // POST "/fetch_flow". A non-empty owner id is sent and checked against
    // the reply; offline or on a transport error the cached copy may answer.
    void fetchFlow(const QUuid &flowId, const std::optional<QString> &ownerId, bool allowCacheFallback,
                   FlowCompletion completion);
    // Prefers the cached copy of a private flow that still waits for upload.
    void fetchFlow(const SavedFlow &flow, bool allowCacheFallback, FlowCompletion completion);
    // A list summary becomes the full flow before an action needs its grid.
    void hydrateFlowForContentAction(const SavedFlow &flow, const QString &expectedAccountID,
                                     FlowResultCompletion completion);
    // The server's side of an offline merge; a reply for another flow or
    // owner is a failure, so it can never be merged into this one.
    void fetchFlowForSync(const QUuid &flowId, const std::optional<QString> &ownerId,
                          FlowResultCompletion completion);

    // Local first: true once the cache holds the snapshot (or the live
    // session's journal holds it); the upload's outcome shows in the cache's
    // sync state and in "flowsDidChange" / "flowSaveRejectedAsStale".
    void saveFlow(const SavedFlow &flow, const std::optional<QString> &expectedLocalAccountID, bool structuralEdit,
                  BoolMessageCompletion completion);
    // POST "/save_flow" with "base_rev" and "client_id"; records the receipt
    // against `cacheTicket` when given.
    void syncFlowToBackend(const SavedFlow &flow, const std::optional<FlowCacheTicket> &cacheTicket,
                           BoolMessageCompletion completion);

    // Journals the deletion, purges parked files, then asks the backend.
    void deleteFlow(const SavedFlow &flow, BoolMessageCompletion completion);
    void deleteFlow(const QUuid &id, const std::optional<QString> &ownerId,
                    const std::optional<QString> &serverGenerationID, BoolMessageCompletion completion);
    // POST "/delete_flow" for a journaled deletion; 2xx or 404 clears it.
    void syncPendingFlowDeletion(const PendingFlowDeletion &deletion, BoolMessageCompletion completion);

    // Reply of POST "/share_flow"; only "share_code" is required.
    struct RovozEradResponse {
        QString share_code;
        std::optional<QString> flow_id;
        std::optional<QString> owner_id;
        std::optional<QString> flow_path;

        static Result<RovozEradResponse> decode(QByteArrayView data);
        boost::json::object encode() const;
        bool operator==(const RovozEradResponse &) const = default;
    };

    void generateShareCode(const QString &flowId, ShareCodeCompletion completion);
    // A FLOW identifier code must come back as the same owner and flow.
    void joinFlowWithCodeDetailed(const QString &shareCode, JoinReceiptCompletion completion);
    void joinFlowWithCode(const QString &shareCode, BoolMessageCompletion completion);

    // Reads a .flow file under its limits; errors are FlowDocumentError
    // cases (domain "FlowDocumentError").
    Result<SavedFlow> importFlow(const QString &filePath);
    // Whether the flow list (or its cached fallback) holds the id. Main thread.
    void flowExists(const QUuid &id, std::function<void(bool)> completion);

    // Fetches the flow at once and on each tick, at most 60 ticks; the next
    // tick ends the poll with a timeout message. Main thread.
    void listenToFlowPoll(const QUuid &flowId, double intervalSeconds, FlowCompletion onChange);
    void stopListening(const QUuid &flowId);
    static constexpr int maxPollAttempts = 60;
    // One cell edit of a live shared flow, handed to the collaboration session.
    void sendRealtimeDelta(const SavedFlow &flow, int row, int col, const QString &text);

    // POST "/update_profile" with the appearance keys; a bare success flag.
    void updateAppearancePreferences(const QString &accentID, const QString &startupTab,
                                     std::function<void(bool)> completion);

    static constexpr qint64 flowListPageByteLimit = 4194304;
    static constexpr int flowListPageSize = 100;
    static constexpr qint64 flowImportByteLimit = 10485760;

private:
    // What both builders share: the backend URL, a body with a JSON form, the
    // bearer token and device session when present.
    Result<UrlRequest> signedRequest(const QString &path, const QByteArray &method,
                                     const std::optional<boost::json::object> &body) const;
    void fetchFlowListPages(std::optional<QString> format, std::optional<QString> cursor,
                            std::shared_ptr<FlowListPaginationAccumulator> accumulator,
                            std::optional<QString> cacheAccountAtStart, quint64 requestEpoch, quint64 listGeneration,
                            std::shared_ptr<FlowListCompletionGate> completionGate,
                            FlowTraversalCompletion completion);
    void handleFlowListPageReply(const UrlRequest &request, std::optional<QByteArray> data,
                                 std::optional<UrlResponse> response, std::optional<Error> error,
                                 std::optional<QString> format,
                                 std::shared_ptr<FlowListPaginationAccumulator> accumulator,
                                 std::optional<QString> cacheAccountAtStart, quint64 requestEpoch,
                                 quint64 listGeneration, std::shared_ptr<FlowListCompletionGate> completionGate,
                                 FlowTraversalCompletion completion);
    bool flowListScopeIsCurrent(quint64 listGeneration, const std::optional<QString> &account) const;
    void fetchFlowFromCache(const QUuid &flowId, const std::optional<QString> &ownerId, FlowCompletion completion);
    void handleFetchFlowReply(const UrlRequest &request, quint64 epoch, const QUuid &flowId,
                              const std::optional<QString> &ownerId, bool allowCacheFallback,
                              std::optional<QByteArray> data, std::optional<UrlResponse> response,
                              std::optional<Error> error, FlowCompletion completion);
    void saveFlowToLiveSession(const SavedFlow &flow, BoolMessageCompletion completion);
    void pollTick(const QString &key, const QUuid &flowId, FlowCompletion onChange);

    QHash<QString, std::shared_ptr<Timer>> pollTimers;  // main thread only
    QHash<QString, int> pollAttempts;                   // main thread only
public:
    // ---- end ----

    // ---- team formats (src/team/VeruRazarazTeamFormats.cpp, beside the team types) ----
    // Both complete once, off the main thread, with a value or a message.
    using TeamFormatCompletion =
        std::function<void(std::optional<TeamFlowFormat> format, std::optional<QString> message)>;
    using TeamFormatListCompletion =
        std::function<void(std::optional<QList<TeamFlowFormat>> formats, std::optional<QString> message)>;
    // POSTs a custom template to the team's formats at `path` ("/team/formats").
    void writeTeamFormat(const QString &path, const CustomFlowTemplate &templ, TeamFormatCompletion completion);
    // GETs "/team/formats"; one undecodable record fails the whole reply.
    void listTeamFormats(TeamFormatListCompletion completion);
    // The body writeTeamFormat sends: defaults and clamps applied, no id or dates.
    static boost::json::object teamFormatBody(const CustomFlowTemplate &templ);
    // ---- end ----

};

} // namespace qs
