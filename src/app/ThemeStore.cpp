#include "app/ThemeStore.h"

#include "core/VeruRazaraz.h"
#include "platform/AccentPalette.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <memory>

namespace qs {
namespace {

const QString kDefaultAccentID = QStringLiteral("indigo");
const QString kDefaultStartupTab = QStringLiteral("Home");

std::unique_ptr<ThemeStore> &sharedSlot()
{
    static std::unique_ptr<ThemeStore> instance;
    return instance;
}

QString userPrefix(const QString &uid)
{
    return QStringLiteral("quillstone.user.") + uid + QStringLiteral(".appearance.");
}

} // namespace

ThemeStore::ThemeStore()
{
    // Before any account is active, older versions' application-wide values
    // are what the user last chose.
    const auto &defaults = UserDefaults::standard();
    m_accentID = defaults.string(legacyAccentKey()).value_or(kDefaultAccentID);
    m_startupTab = defaults.string(legacyStartupTabKey()).value_or(kDefaultStartupTab);
}

ThemeStore &ThemeStore::shared()
{
    auto &slot = sharedSlot();
    if (!slot)
        slot.reset(new ThemeStore);
    return *slot;
}

void ThemeStore::resetSharedForTesting()
{
    sharedSlot().reset(new ThemeStore);
}

const QList<ThemeStore::AccentOption> &ThemeStore::options()
{
    static const QList<AccentOption> list = [] {
        // The shared palette, with the colour helpers this store adds.
        QList<AccentOption> result;
        for (const PaletteAccent &swatch : accentPalette())
            result.append({swatch.id, swatch.name, swatch.accentHex, swatch.softHex});
        return result;
    }();
    return list;
}

const QSet<QString> &ThemeStore::validStartupTabs()
{
    static const QSet<QString> tabs = {QStringLiteral("Home"), QStringLiteral("YourFlows"),
                                       QStringLiteral("Calendar")};
    return tabs;
}

bool ThemeStore::isValidAccentID(const QString &id)
{
    const auto &all = options();
    return std::any_of(all.begin(), all.end(), [&](const AccentOption &option) { return option.id == id; });
}

QColor ThemeStore::colorFromHex(quint32 hex)
{
    return QColor::fromRgb(int((hex >> 16) & 0xFF), int((hex >> 8) & 0xFF), int(hex & 0xFF));
}

ThemeStore::HSB ThemeStore::hsb(quint32 hex)
{
    const double r = double((hex >> 16) & 0xFF) / 255.0;
    const double g = double((hex >> 8) & 0xFF) / 255.0;
    const double b = double(hex & 0xFF) / 255.0;
    const double maxValue = std::max({r, g, b});
    const double minValue = std::min({r, g, b});
    const double delta = maxValue - minValue;

    HSB result;
    result.brightness = maxValue;
    result.saturation = maxValue == 0 ? 0 : delta / maxValue;
    if (delta == 0)
        return result;
    double sector = 0;
    if (maxValue == r)
        sector = std::fmod((g - b) / delta, 6.0);
    else if (maxValue == g)
        sector = (b - r) / delta + 2;
    else
        sector = (r - g) / delta + 4;
    double degrees = sector * 60;
    if (degrees < 0)
        degrees += 360;
    result.hue = degrees / 360;
    return result;
}

QString ThemeStore::accentKey(const QString &uid)
{
    return userPrefix(uid) + QStringLiteral("accentID");
}

QString ThemeStore::startupTabKey(const QString &uid)
{
    return userPrefix(uid) + QStringLiteral("startupTab");
}

QString ThemeStore::pendingSyncKey(const QString &uid)
{
    return userPrefix(uid) + QStringLiteral("pendingSync");
}

ThemeStore::AccentOption ThemeStore::current() const
{
    const auto &all = options();
    const auto it = std::find_if(all.begin(), all.end(),
                                 [&](const AccentOption &option) { return option.id == m_accentID; });
    return it != all.end() ? *it : all.first();
}

ThemeStore::Gradient ThemeStore::gradient() const
{
    const HSB base = hsb(current().accentHex);
    const auto make = [&](double s, double b) {
        return QColor::fromHsvF(float(base.hue), float(std::clamp(s, 0.0, 1.0)), float(std::clamp(b, 0.0, 1.0)),
                                1.0f);
    };
    return Gradient{
        make(std::min(base.saturation * 1.05, 1.0), base.brightness * 0.42),
        make(base.saturation, std::min(base.brightness * 0.82, 1.0)),
        make(std::max(base.saturation * 0.92, 0.0), std::min(base.brightness * 1.12, 1.0)),
    };
}

void ThemeStore::setAccentID(const QString &accentID)
{
    if (accentID == m_accentID)
        return;
    m_accentID = accentID;
    emit accentIDChanged();
    persistAndSync();
}

void ThemeStore::setStartupTab(const QString &startupTab)
{
    if (startupTab == m_startupTab)
        return;
    m_startupTab = startupTab;
    emit startupTabChanged();
    persistAndSync();
}

bool ThemeStore::hasPendingSync(const QString &uid) const
{
    return UserDefaults::standard().boolValue(pendingSyncKey(uid));
}

void ThemeStore::setPendingSync(const QString &uid)
{
    UserDefaults::standard().set(pendingSyncKey(uid), true);
}

void ThemeStore::persistLocalValues(const QString &uid)
{
    auto &defaults = UserDefaults::standard();
    defaults.set(accentKey(uid), m_accentID);
    defaults.set(startupTabKey(uid), m_startupTab);
}

void ThemeStore::persistAndSync()
{
    if (m_suppressPersistence || !m_activeUserID)
        return;
    const QString uid = *m_activeUserID;
    persistLocalValues(uid);
    setPendingSync(uid);
    synchronizeAccountPreferences(uid);
}

void ThemeStore::raiseRevisionUnless(bool alreadyReconciled)
{
    if (alreadyReconciled)
        return;
    ++m_accountPreferencesRevision;
    emit accountPreferencesRevisionChanged();
}

void ThemeStore::activateUser(const QString &uid, const std::optional<QString> &legacyOwnerUID)
{
    auto &defaults = UserDefaults::standard();
    const QString owner = legacyOwnerUID.value_or(uid);

    // Older versions kept one accent and start tab for the whole app; they
    // belong to whoever used the app before, once, and must reach the server.
    bool moved = false;
    for (const QString &key : {legacyAccentKey(), unscopedAccentKey()}) {
        if (const auto legacyAccent = defaults.string(key)) {
            if (!defaults.contains(accentKey(owner)) && isValidAccentID(*legacyAccent)) {
                defaults.set(accentKey(owner), *legacyAccent);
                moved = true;
            }
            defaults.remove(key);
        }
    }
    for (const QString &key : {legacyStartupTabKey(), unscopedStartupTabKey()}) {
        if (const auto legacyTab = defaults.string(key)) {
            if (!defaults.contains(startupTabKey(owner)) && validStartupTabs().contains(*legacyTab)) {
                defaults.set(startupTabKey(owner), *legacyTab);
                moved = true;
            }
            defaults.remove(key);
        }
    }
    // An unconfirmed change of the unscoped values stays unconfirmed for
    // their owner.
    if (defaults.contains(unscopedPendingSyncKey())) {
        if (defaults.boolValue(unscopedPendingSyncKey()))
            moved = true;
        defaults.remove(unscopedPendingSyncKey());
    }
    if (moved)
        setPendingSync(owner);

    m_activeUserID = uid;
    m_hasReconciledActiveUser = false;

    m_suppressPersistence = true;
    const auto storedAccent = defaults.string(accentKey(uid));
    setAccentID(storedAccent && isValidAccentID(*storedAccent) ? *storedAccent : kDefaultAccentID);
    const auto storedTab = defaults.string(startupTabKey(uid));
    setStartupTab(storedTab && validStartupTabs().contains(*storedTab) ? *storedTab : kDefaultStartupTab);
    m_suppressPersistence = false;

    persistLocalValues(uid);
    emit appearanceChanged();
}

void ThemeStore::applyAccountPreferences(const std::optional<QString> &accentID,
                                         const std::optional<QString> &startupTab)
{
    if (!m_activeUserID)
        return;
    const QString uid = *m_activeUserID;
    const bool alreadyReconciled = m_hasReconciledActiveUser;
    m_hasReconciledActiveUser = true;

    if (hasPendingSync(uid)) {
        // An unconfirmed local change wins over what the server still has.
        synchronizeAccountPreferences(uid);
        raiseRevisionUnless(alreadyReconciled);
        return;
    }

    const std::optional<QString> accent = accentID && isValidAccentID(*accentID) ? accentID : std::nullopt;
    const std::optional<QString> tab
        = startupTab && validStartupTabs().contains(*startupTab) ? startupTab : std::nullopt;

    m_suppressPersistence = true;
    if (accent)
        setAccentID(*accent);
    if (tab)
        setStartupTab(*tab);
    m_suppressPersistence = false;
    persistLocalValues(uid);

    raiseRevisionUnless(alreadyReconciled);

    if (accent && tab)
        return;
    // The profile lacks a usable value: give the server ours.
    setPendingSync(uid);
    synchronizeAccountPreferences(uid);
}

void ThemeStore::synchronizeAccountPreferences(const QString &uid)
{
    if (m_activeUserID != uid)
        return;
    if (m_preferenceSyncInFlight) {
        // One request at a time; the latest values go out after it.
        m_preferenceSyncPending = true;
        return;
    }
    m_preferenceSyncInFlight = true;
    const QString sentAccentID = m_accentID;
    const QString sentStartupTab = m_startupTab;
    QPointer<ThemeStore> self(this);
    VeruRazaraz::shared().updateAppearancePreferences(
        sentAccentID, sentStartupTab, [self, uid, sentAccentID, sentStartupTab](bool succeeded) {
            // Bound to the store: a result that outlives it is dropped.
            dispatch::toMain(self.data(), [self, uid, sentAccentID, sentStartupTab, succeeded] {
                if (self)
                    self->finishSynchronization(uid, sentAccentID, sentStartupTab, succeeded);
            });
        });
}

void ThemeStore::finishSynchronization(const QString &uid, const QString &sentAccentID,
                                       const QString &sentStartupTab, bool succeeded)
{
    m_preferenceSyncInFlight = false;
    const auto &defaults = UserDefaults::standard();
    const bool unchanged = defaults.string(accentKey(uid)) == std::optional<QString>(sentAccentID)
                           && defaults.string(startupTabKey(uid)) == std::optional<QString>(sentStartupTab);
    if (succeeded && unchanged)
        UserDefaults::standard().remove(pendingSyncKey(uid));

    if (m_preferenceSyncPending) {
        m_preferenceSyncPending = false;
        if (m_activeUserID)
            synchronizeAccountPreferences(*m_activeUserID);
    } else if (!unchanged) {
        if (hasPendingSync(uid) && m_activeUserID == uid)
            synchronizeAccountPreferences(uid);
    }
    // After a failure with unchanged values the flag stays set, so the next
    // reconciliation or change sends them again.
}

void ThemeStore::wipeLocalData(const QString &uid)
{
    auto &defaults = UserDefaults::standard();
    defaults.remove(accentKey(uid));
    defaults.remove(startupTabKey(uid));
    defaults.remove(pendingSyncKey(uid));
    if (m_activeUserID != uid)
        return;
    m_activeUserID.reset();
    m_hasReconciledActiveUser = false;
    m_suppressPersistence = true;
    setAccentID(kDefaultAccentID);
    setStartupTab(kDefaultStartupTab);
    m_suppressPersistence = false;
}

} // namespace qs
