#pragma once

#include "platform/AttributedString.h"
#include "richtext/ListRules.h"

#include <QColor>
#include <QObject>
#include <QString>

#include <optional>

namespace qs {

// What the format bar samples of its text view at one moment: the attributes
// at the start of the selection (the typing format with a caret), the list
// kind of the caret's paragraph and the undo state. No view: detached.
struct FormatSample {
    Attributes attributes;
    FlowListKind listKind = FlowListKind::None;
    bool canUndo = false;
    bool canRedo = false;
};

// The formatting state one editor's format bar shows. Only refresh() writes
// it; the view-side binder samples the attached text view on every
// selection and text change and after every operation the bar applies.
class FormatBarState : public QObject {
    Q_OBJECT
public:
    explicit FormatBarState(QObject *parent = nullptr) : QObject(parent) {}

    bool isBold = false;
    bool isItalic = false;
    bool isUnderline = false;
    bool isStrikethrough = false;
    std::optional<QColor> highlightColor;
    std::optional<QColor> textColor;
    TextAlignment alignment = TextAlignment::Natural;
    FlowListKind listKind = FlowListKind::None;
    std::optional<double> fontSize;      // clamped to 8...72
    std::optional<QString> verbatimStyleName;
    bool canUndo = false;
    bool canRedo = false;

    // Assigns every field from the sample; none resets them all.
    void refresh(const std::optional<FormatSample> &sample);

signals:
    void changed();
};

} // namespace qs
