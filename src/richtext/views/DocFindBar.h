#pragma once

#include "richtext/views/FormatBarWidgets.h"

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;

namespace qs {

// The floating find bar of paged documents: a search field, the match count,
// previous, next and close. It shows state and reports actions; the screen
// that owns it searches (SpeechDocFind) and keeps the index.
class DocFindBar : public QWidget {
    Q_OBJECT
public:
    explicit DocFindBar(const QString &placeholder = QStringLiteral("Find in document"), QWidget *parent = nullptr);

    QString query() const;
    void setQuery(const QString &query);
    void setMatches(int matchCount, int currentIndex);
    // Every call puts the keyboard focus into the search field.
    void requestFocus();
    QString countText() const;

    std::function<void()> onPrevious;
    std::function<void()> onNext;
    std::function<void()> onClose;

signals:
    void queryChanged(const QString &query);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void sync();

    QLineEdit *m_field = nullptr;
    QLabel *m_count = nullptr;
    FormatBarChip *m_previous = nullptr;
    FormatBarChip *m_next = nullptr;
    FormatBarChip *m_close = nullptr;
    int m_matchCount = 0;
    int m_currentIndex = 0;
};

} // namespace qs
