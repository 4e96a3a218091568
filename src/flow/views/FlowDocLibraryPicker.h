#pragma once

#include "flow/FlowDocPaneModel.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class QLabel;

namespace qs {

// One library document in the picker: provider mark, title, kind, pin and
// an arrow that shows while hovered. A click picks it.
class FlowDocPickerRow : public QWidget {
    Q_OBJECT
public:
    FlowDocPickerRow(FlowDocLinkedDocument document, QWidget *parent = nullptr);
    const FlowDocLinkedDocument &document() const { return m_document; }

signals:
    void picked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    FlowDocLinkedDocument m_document;
    qreal m_hover = 0;
    QObject *m_hoverTween = nullptr;
};

// The content of the document pane's library popover: a search field, kind
// chips and the matching documents (FlowDocPickerRules::results). The host
// gives the documents of the library index, in the index's order; each
// opening of the popover builds a fresh picker, so it starts unfiltered.
class FlowDocLibraryPicker : public QWidget {
    Q_OBJECT
public:
    FlowDocLibraryPicker(QList<FlowDocLinkedDocument> documents,
                         std::function<void(const FlowDocLinkedDocument &)> onPick, QWidget *parent = nullptr);

    void setDocuments(QList<FlowDocLinkedDocument> documents);
    void setSearchText(const QString &text);
    void setKindFilter(std::optional<CaseDocKind> kind);
    std::optional<CaseDocKind> kindFilter() const { return m_kindFilter; }
    QList<FlowDocPickerRow *> rows() const;

private:
    void rebuild();

    QList<FlowDocLinkedDocument> m_documents;
    std::function<void(const FlowDocLinkedDocument &)> m_onPick;
    QString m_searchText;
    std::optional<CaseDocKind> m_kindFilter;

    QVBoxLayout *m_column = nullptr;
    QWidget *m_body = nullptr;
    QLineEdit *m_search = nullptr;
    QList<QWidget *> m_chips;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_list = nullptr;
    QLabel *m_emptyLibrary = nullptr;
    QLabel *m_noMatches = nullptr;
};

} // namespace qs
