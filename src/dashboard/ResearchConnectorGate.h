#pragma once

#include "core/UserProfile.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace qs {

enum class ConnectorBrand { tabroom, opencaselist, vizizovora };

// One line of a connector page's feature list; its identity is its text.
struct ConnectorFeature {
    QString icon;
    QString text;
    QColor tint;
    QColor tintSoft;
};

// What a connector-unavailable page shows. With a brand the medallion shows
// that brand's badge and `icon` is not drawn.
struct ConnectorPageContent {
    QString icon;
    std::optional<ConnectorBrand> brand;
    QString title;
    QString blurb;
    QList<ConnectorFeature> features;
};

namespace dashboard {

// A coach can switch connected research off for a team member. No profile,
// or a switch the profile leaves out, counts as on.
bool isTabroomRestricted(const std::optional<UserProfile> &profile);
bool isOpenCaselistRestricted(const std::optional<UserProfile> &profile);

// The connector page shown in place of `page` when its connector is
// switched off; nothing for pages that are not restricted. The accent
// colours are read now, so a changed accent shows at the next build.
std::optional<ConnectorPageContent> connectorPageFor(const QString &page, const std::optional<UserProfile> &profile);

} // namespace dashboard

} // namespace qs
