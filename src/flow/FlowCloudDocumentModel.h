#pragma once

#include "core/SavedFlow.h"
#include "flow/FlowCloudServices.h"

#include <QObject>

#include <functional>
#include <optional>

namespace qs {

// The cloud-document sheet's state and the creation of a Google Doc or a
// Word file on OneDrive from the flow's speech document. The provider and
// folder start from what was remembered; a success hands the binding to
// `onCreated` (also when the sheet has closed meanwhile). Main thread.
class FlowCloudDocumentModel : public QObject {
    Q_OBJECT
public:
    using OnCreated = std::function<void(const FlowCloudBinding &)>;

    FlowCloudDocumentModel(FlowCloudServices &services, SavedFlow flow, OnCreated onCreated,
                           QObject *parent = nullptr);

    FlowCloudProvider provider() const { return m_provider; }
    const std::optional<FlowCloudLocation> &location() const { return m_location; }
    bool isCreating() const { return m_isCreating; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }

    // The provider cards shown: the connected accounts, Google first.
    QList<FlowCloudProvider> providerCards() const;
    std::optional<QString> email(FlowCloudProvider provider) const;
    // The folder row's name: the location's, or the root the creation uses.
    QString folderName() const;

    // A card was chosen: the folder becomes the one remembered for it.
    void setProvider(FlowCloudProvider provider);
    // A picker chose a folder.
    void pickLocation(const FlowCloudLocation &location);
    void setFlow(const SavedFlow &flow) { m_flow = flow; }

    QCoro::Task<void> createDocument();

    // The provider the sheet opens with, from the remembered raw value.
    static FlowCloudProvider startingProvider(const std::optional<QString> &remembered, bool googleConnected,
                                              bool microsoftConnected);
    // The flow name, or "Untitled Ziri" when nothing but white space is left.
    static QString documentTitle(const QString &flowName);
    static QString oneDriveFileName(const QString &title);
    // The speech document as one text. Absent or empty: an empty text.
    // Too large, unreadable or beyond the character limit: an error, so that
    // no empty cloud document stands in for a document that exists.
    static QCoro::Task<Result<AttributedString>> speechDocument(std::optional<QString> stored);
    static Result<AttributedString> decodeSpeechDocument(const std::optional<QString> &stored);
    static Error speechDocumentTooLarge();
    static Error speechDocumentUnreadable();
    // The drive and folder of a chosen OneDrive folder, or the root of the
    // user's default drive.
    static QCoro::Task<Result<std::pair<QString, QString>>> resolveOneDrive(FlowCloudServices &services,
                                                                          std::optional<FlowCloudLocation> location);

signals:
    void changed();
    void dismissRequested();

private:
    void finishWithError(const Error &error);

    FlowCloudServices &m_services;
    SavedFlow m_flow;
    OnCreated m_onCreated;
    FlowCloudProvider m_provider = FlowCloudProvider::GoogleDocs;
    std::optional<FlowCloudLocation> m_location;
    bool m_isCreating = false;
    std::optional<QString> m_errorMessage;
};

} // namespace qs
