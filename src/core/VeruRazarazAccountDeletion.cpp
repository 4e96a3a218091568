#include "core/VeruRazaraz.h"

#include "core/SyncManager.h"
#include "platform/UrlRequest.h"
#include "platform/UrlSession.h"

#include <QLoggingCategory>
#include <QPointer>

namespace qs {

void VeruRazaraz::requestAccountDeletion(AccountDeletionCompletion completion)
{
    if (isOfflineMode() || !SyncManager::shared().isOnline()) {
        completion(AccountDeletionRequestOutcome::rejected(
            QStringLiteral("You need an internet connection to delete your account.")));
        return;
    }
    qInfo().noquote() << "🗑️ Requesting account deletion";
    Result<UrlRequest> request = makeRequest(QStringLiteral("/delete_account"), QByteArrayLiteral("POST"));
    if (!request) {
        completion(AccountDeletionRequestOutcome::rejected(request.error().description));
        return;
    }
    const quint64 epoch = currentAuthSessionEpoch();
    const UrlRequest sent = request.value();
    auto task = startBoundedRawRequest(
        sent, std::nullopt, true,
        [self = QPointer<VeruRazaraz>(this), sent, epoch, completion](std::optional<QByteArray>, std::optional<UrlResponse> response,
                                        std::optional<Error> error) {
            if (!response) {
                if (error) {
                    qWarning().noquote() << "❌ Account deletion error:" << error->description;
                    completion(AccountDeletionRequestOutcome::uncertain(error->description));
                } else {
                    completion(AccountDeletionRequestOutcome::uncertain(
                        QStringLiteral("No response from the server. The deletion status is unknown.")));
                }
                return;
            }
            const int status = response->statusCode;
            if (status < 200 || status > 299) {
                qWarning().noquote() << QStringLiteral("❌ Account deletion failed (%1)").arg(status);
                completion(AccountDeletionRequestOutcome::rejected(
                    QStringLiteral("The server could not delete your account (%1). Please try again.").arg(status)));
                return;
            }
            qInfo().noquote() << "✅ Account deleted on server";
            const bool current = self && self->requestSessionIsCurrent(sent, epoch);
            completion({current ? AccountDeletionRequestOutcome::Kind::Deleted
                                                             : AccountDeletionRequestOutcome::Kind::DeletedAfterSessionChanged,
                        {}});
        });
    if (task)
        task->resume();
}

} // namespace qs
