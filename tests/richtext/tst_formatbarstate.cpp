#include "richtext/FormatBarState.h"
#include "richtext/VerbatimStyle.h"

#include <QSignalSpy>
#include <QTest>

using namespace qs;

// The format bar shows what refresh() samples; a wrong neutral value would
// show formatting the text does not have.
class FormatBarStateTest : public QObject {
    Q_OBJECT

private slots:
    void sampleToFields()
    {
        FormatBarState state;
        QSignalSpy spy(&state, &FormatBarState::changed);
        ParagraphStyle centred;
        centred.alignment = TextAlignment::Center;
        FormatSample sample{{{attr::FontSize, 6.0},
                             {attr::Bold, true},
                             {attr::Underline, int(UnderlineStyle::Double)},
                             {attr::BackgroundColor, QColor(Qt::yellow)},
                             {attr::ParagraphStyle, QVariant::fromValue(centred)}},
                            FlowListKind::Numbered,
                            true,
                            false};
        state.refresh(sample);
        QVERIFY(state.isBold && !state.isItalic && state.isUnderline);
        QCOMPARE(state.fontSize, std::optional(8.0));
        QCOMPARE(state.highlightColor, std::optional(QColor(Qt::yellow)));
        QVERIFY(!state.textColor);
        QCOMPARE(state.alignment, TextAlignment::Center);
        QCOMPARE(state.listKind, FlowListKind::Numbered);
        QCOMPARE(state.verbatimStyleName, std::optional(QStringLiteral("Hat")));
        QVERIFY(state.canUndo && !state.canRedo);
        QCOMPARE(spy.count(), 1);

        sample.attributes.insert(attr::FontSize, 96.0);
        state.refresh(sample);
        QCOMPARE(state.fontSize, std::optional(72.0));
        sample.attributes.insert(attr::FontSize, 10.5);
        state.refresh(sample);
        QCOMPARE(state.fontSize, std::optional(10.5));
    }

    void sampleWithoutFont()
    {
        FormatBarState state;
        state.refresh(FormatSample{{{attr::Bold, true}, {verbatim::StyleAttribute, QStringLiteral("tag")}}});
        QVERIFY(!state.isBold);
        QVERIFY(!state.fontSize);
        QVERIFY(!state.verbatimStyleName);
        QCOMPARE(state.alignment, TextAlignment::Natural);
        QVERIFY(!state.isUnderline);
    }

    void detachedResetsEverything()
    {
        FormatBarState state;
        state.refresh(FormatSample{{{attr::FontSize, 14.0}, {attr::Bold, true}}, FlowListKind::Bullet, true, true});
        QCOMPARE(state.verbatimStyleName, std::optional(QStringLiteral("Tag")));
        state.refresh(std::nullopt);
        QVERIFY(!state.isBold && !state.canUndo && !state.canRedo && !state.fontSize && !state.verbatimStyleName);
        QCOMPARE(state.listKind, FlowListKind::None);
    }
};

QTEST_GUILESS_MAIN(FormatBarStateTest)
#include "tst_formatbarstate.moc"
