#pragma once

#include "core/SavedFlow.h"
#include "dashboard/JoinDialogModel.h"

#include <QObject>

#include <functional>
#include <optional>

namespace qs {

// The share dialog's state: which pane shows, the mode picker, and the
// copied flash of the code. The code and the busy flag belong to the
// presenter and are read through `Source` on every look.
class ShareDialogModel : public QObject {
    Q_OBJECT
public:
    using Scheduler = JoinDialogModel::Scheduler;

    struct Source {
        std::optional<SavedFlow> flow;
        std::function<QString()> shareCode;
        std::function<bool()> isGenerating;
        // The code of an offline session hosted on this machine, if any.
        std::function<std::optional<QString>()> offlineShareCode;
        // True while this dialog's own offline session has a role; the
        // dashboard's dialog owns none.
        std::function<bool()> offlineSessionIsWorking;
        std::function<void()> onGenerate;
        std::function<void()> onOpenFlowForOffline;
        std::function<void(const QString &)> copyToClipboard;
    };

    enum class Content { error, generate, codeReady, offline };

    ShareDialogModel(Source source, FlowShareConnectionMode initialMode, Scheduler scheduler = {},
                     QObject *parent = nullptr);

    const std::optional<SavedFlow> &flow() const { return m_source.flow; }
    FlowShareConnectionMode mode() const { return m_mode; }
    QString shareCode() const { return m_source.shareCode ? m_source.shareCode() : QString(); }
    bool isGenerating() const { return m_source.isGenerating && m_source.isGenerating(); }
    bool hasCode() const;
    bool copied() const { return m_copied; }
    bool showsPicker() const { return m_source.flow.has_value(); }
    bool pickerEnabled() const;
    Content content() const;
    QString title() const;
    QString subtitle() const;

    void selectMode(FlowShareConnectionMode mode);
    void generate();
    void copyCode();
    void openFlowForOffline();
    // The presenter's code or busy flag changed.
    void sourceChanged() { emit changed(); }

    static constexpr int kCopiedResetMs = 1800;

signals:
    void changed();

private:
    Source m_source;
    FlowShareConnectionMode m_mode;
    Scheduler m_scheduler;
    bool m_copied = false;
};

// The share hub's two pages and the flow picker's badge.
class ShareHubModel : public QObject {
    Q_OBJECT
public:
    enum class Page { choices, chooseFlow };

    ShareHubModel(QList<SavedFlow> flows, bool isOffline, std::function<void(const SavedFlow &)> onShare,
                  std::function<void()> onJoin, QObject *parent = nullptr);

    Page page() const { return m_page; }
    const QList<SavedFlow> &flows() const { return m_flows; }
    bool isOffline() const { return m_isOffline; }
    QString title() const;
    QString subtitle() const;

    void showPicker();
    void back();
    void share(const SavedFlow &flow);
    void join();

    static QString flowMonogram(const SavedFlow &flow);
    static QString displayName(const SavedFlow &flow);

signals:
    void changed();

private:
    QList<SavedFlow> m_flows;
    bool m_isOffline = false;
    std::function<void(const SavedFlow &)> m_onShare;
    std::function<void()> m_onJoin;
    Page m_page = Page::choices;
};

} // namespace qs
