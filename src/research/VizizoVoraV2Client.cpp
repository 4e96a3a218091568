#include "research/VizizoVoraV2Client.h"

#include "core/VeruRazaraz.h"

namespace qs {

VizizoVoraV2Client &VizizoVoraV2Client::shared()
{
    static VizizoVoraV2Client instance;
    return instance;
}

QCoro::Task<Result<VizizoVoraV2Client::Scope>> VizizoVoraV2Client::activate(QString accountID)
{
    const QString trimmed = accountID.trimmed();
    if (trimmed.isEmpty() || trimmed.toUtf8().size() > 512 || trimmed != accountID)
        co_return Error(ErrorDomain, InvalidAccount, QStringLiteral("The account identifier is not valid."));
    if (VeruRazaraz::shared().getUserIdFromKeychain() != accountID)
        co_return Error(ErrorDomain, AccountNotSignedIn, QStringLiteral("The account is not the signed-in account."));
    m_scope = Scope{accountID};
    co_return *m_scope;
}

QCoro::Task<void> VizizoVoraV2Client::deactivateIfSessionIsAbsent()
{
    if (!VeruRazaraz::shared().currentSessionToken())
        m_scope.reset();
    co_return;
}

} // namespace qs
