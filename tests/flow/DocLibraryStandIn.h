#pragma once

// A library of documents for the document pane's tests: sessions that
// answer a flush at once or, when the test asks, only when it says so.

#include "flow/FlowDocPaneModel.h"

#include <QHash>
#include <QSet>

#include <functional>
#include <memory>

namespace qs::test {

class StandInDocSession : public FlowDocSession {
public:
    explicit StandInDocSession(FlowDocLinkedDocument doc, bool holdsFlushes)
        : m_doc(std::move(doc)), m_holdsFlushes(holdsFlushes)
    {
    }
    QUuid id() const override { return m_doc.id; }
    CaseDocProvider provider() const override { return m_doc.provider; }
    FlowDocLinkedDocument document() const override { return m_doc; }
    bool hasUnsavedWork() const override { return unsaved; }
    bool hasDirtyTabs() const override { return unsaved; }
    void flushAndWait(std::function<void(bool)> done) override
    {
        if (m_holdsFlushes)
            pendingFlush = std::move(done);
        else
            done(true);
    }
    void flushNow() override { ++flushes; }

    bool unsaved = false;
    int flushes = 0;
    std::function<void(bool)> pendingFlush;

private:
    FlowDocLinkedDocument m_doc;
    bool m_holdsFlushes;
};

class StandInDocLibrary : public FlowDocLibraryAccess {
public:
    // `holdsFlushes`: sessions keep each flush's completion in pendingFlush.
    explicit StandInDocLibrary(bool holdsFlushes = false) : m_holdsFlushes(holdsFlushes) {}
    // A held completion may own what holds its session: let go of both.
    ~StandInDocLibrary() override
    {
        for (const auto &session : std::as_const(sessions))
            session->pendingFlush = nullptr;
    }

    FlowDocLinkedDocument add(const QString &title, CaseDocProvider provider = CaseDocProvider::LocalFile)
    {
        FlowDocLinkedDocument doc;
        doc.id = QUuid::createUuid();
        doc.title = title;
        doc.provider = provider;
        docs.insert(doc.id, doc);
        return doc;
    }
    std::optional<FlowDocLinkedDocument> document(const QUuid &id) const override
    {
        return docs.contains(id) ? std::optional(docs.value(id)) : std::nullopt;
    }
    std::shared_ptr<FlowDocSession> acquireSession(const FlowDocLinkedDocument &doc) override
    {
        auto session = std::make_shared<StandInDocSession>(doc, m_holdsFlushes);
        sessions.insert(doc.id, session);
        return session;
    }
    void releasePaneSession(const QUuid &) override {}
    QSet<QUuid> frontPaneSessionIDs() const override { return front; }
    void setFrontPaneSessionIDs(const QSet<QUuid> &ids) override { front = ids; }

    QHash<QUuid, FlowDocLinkedDocument> docs;
    QHash<QUuid, std::shared_ptr<StandInDocSession>> sessions;
    QSet<QUuid> front;

private:
    bool m_holdsFlushes;
};

} // namespace qs::test
