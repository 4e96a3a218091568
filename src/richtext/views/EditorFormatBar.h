#pragma once

#include "richtext/FormatBarModel.h"
#include "richtext/FormatBarState.h"
#include "richtext/views/FormatBarWidgets.h"

#include <QPointer>
#include <QTextEdit>
#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

namespace qs::motion {
class Tween;
}

namespace qs {

// Binds a FormatBarState to one text view at a time: every selection and
// text change of that view refreshes the state; attaching none resets it.
class FormatBarStateBinder : public QObject {
    Q_OBJECT
public:
    explicit FormatBarStateBinder(FormatBarState *state, QObject *parent = nullptr);
    void attach(QTextEdit *view);
    QTextEdit *textView() const { return m_view; }
    FormatBarState *state() const { return m_state; }
    void refresh();

private:
    FormatBarState *m_state;
    QPointer<QTextEdit> m_view;
    QList<QMetaObject::Connection> m_connections;
};

// The one format bar of every rich-text editor. It shows the state and
// applies the formatting operations to the attached text view; it stores
// nothing of its own beyond its two popovers.
class EditorFormatBar : public QWidget {
    Q_OBJECT
public:
    EditorFormatBar(FormatBarStateBinder *binder, const EditorFormatBarConfig &config,
                    const FormatBarTheme &theme = FormatBarTheme::standard(), QWidget *parent = nullptr);

    // The embedder's family and size (shown by the family menu, and as the
    // size when the state has none) and its callbacks.
    void setCurrentFont(const QString &family, double size);
    std::function<void(const QString &)> onFontFamily;
    std::function<void(double)> onFontSize;

    // Redraws from the state.
    void sync();

    // For tests: the chips by help text, the labels.
    FormatBarChip *chip(const QString &help) const;
    QString sizeLabelText() const;
    QString familyLabelText() const;
    QString styleButtonText() const;
    QString indicatorText() const;

private:
    motion::Tween *m_dim = nullptr;
    enum class Ending { Restore, Collapse, Plain };
    void apply(Ending ending, const std::function<void(QTextEdit *)> &operation);
    void commitFontSize(double size);
    FormatBarChip *addChip(QLayout *row, const QString &symbol, double size, const QString &help,
                           const std::function<void()> &action);
    QWidget *divider();

    FormatBarStateBinder *m_binder;
    EditorFormatBarConfig m_config;
    FormatBarTheme m_theme;
    QString m_currentFamily = QStringLiteral("Carlito");
    double m_currentSize = 14;
    QList<FormatBarChip *> m_chips;
    QToolButton *m_family = nullptr;
    QToolButton *m_size = nullptr;
    QToolButton *m_styles = nullptr;
    QLabel *m_indicator = nullptr;
    QString m_indicatorName;
    QString m_styleName;
};

} // namespace qs
