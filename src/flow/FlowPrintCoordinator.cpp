#include "flow/FlowPrintCoordinator.h"

#include "flow/FlowNoteStyle.h"
#include "flow/RtfPlainText.h"
#include "platform/Fonts.h"

#include <QLocale>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace qs::FlowPrintCoordinator {

namespace {

struct Piece {
    qreal size;
    QFont::Weight weight;
    QColor colour;
    qreal spacingAfter;
};

const Piece kTitle{22, QFont::Bold, FlowNoteStyle::textPrimary(), 2};
const Piece kSubtitle{10.5, QFont::Normal, FlowNoteStyle::textSecondary(), 10};
const Piece kRowHeading{11, QFont::Bold, FlowNoteStyle::textSecondary(), 5};
const Piece kColumnHeading{11.5, QFont::DemiBold, FlowNoteStyle::textPrimary(), 1};
const Piece kCellText{10.5, QFont::Normal, FlowNoteStyle::textPrimary(), 7};
const Piece kSpacer{4, QFont::Normal, FlowNoteStyle::textPrimary(), 8};

void append(QTextCursor &cursor, bool &first, const QString &text, const Piece &piece)
{
    QTextBlockFormat block;
    block.setBottomMargin(piece.spacingAfter);
    block.setLineHeight(2, QTextBlockFormat::LineDistanceHeight);
    QTextCharFormat chars;
    chars.setFont(Fonts::system(piece.size, piece.weight));
    chars.setForeground(piece.colour);
    if (first) {
        cursor.setBlockFormat(block);
        cursor.setBlockCharFormat(chars);
        first = false;
    } else {
        cursor.insertBlock(block, chars);
    }
    cursor.insertText(text, chars);
}

QString subtitle(const SavedFlow &flow)
{
    const QLocale locale;
    const QDateTime local = flow.lastModified.toLocalTime();
    const QString date = locale.toString(local.date(), QStringLiteral("MMM d, yyyy")) + QLatin1Char(' ')
        + locale.toString(local.time(), QLocale::ShortFormat);
    return QString(flow.format) + QStringLiteral("  ·  ") + date;
}

} // namespace

std::unique_ptr<QTextDocument> buildDocument(const SavedFlow &flow, const QStringList &segments)
{
    auto document = std::make_unique<QTextDocument>();
    document->setDocumentMargin(kTextInset);
    document->setTextWidth(kTextWidth);
    QTextCursor cursor(document.get());
    bool first = true;
    append(cursor, first, flow.name, kTitle);
    append(cursor, first, subtitle(flow), kSubtitle);
    for (int r = 0; r < flow.flowData.size(); ++r) {
        append(cursor, first, QStringLiteral("ROW %1").arg(r + 1), kRowHeading);
        const QStringList &row = flow.flowData[r];
        for (int c = 0; c < row.size(); ++c) {
            const QString text = rtfToPlainText(row[c]).trimmed();
            if (text.isEmpty())
                continue;
            const QString heading = c < segments.size() ? segments[c] : QStringLiteral("Column %1").arg(c + 1);
            append(cursor, first, heading, kColumnHeading);
            append(cursor, first, text, kCellText);
        }
        append(cursor, first, QString(), kSpacer);
    }
    return document;
}

} // namespace qs::FlowPrintCoordinator
