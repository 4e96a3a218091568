#pragma once

#include "formats/CustomFlowTemplate.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace qs::dashboard {

// A template offered for a new flow.
struct Template {
    QString id;
    QString name;
    QString subtitle;
    QString abbreviation;
    QColor tint;
    QColor tintSoft;
    bool isBeta = false;
    std::optional<QString> icon;
};

// Blank, Policy, LD and Public Forum; the blank one takes the accent read
// when the list is first built.
const QList<Template> &mockTemplates();
QString customTemplateMonogram(const QString &name);
// The built-in templates followed by the account's custom ones.
QList<Template> dashboardTemplates(const QList<CustomFlowTemplate> &custom);

} // namespace qs::dashboard
