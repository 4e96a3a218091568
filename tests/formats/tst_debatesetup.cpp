#include "core/VeruRazaraz.h"
#include "formats/CustomTemplateStore.h"
#include "formats/DebateSetupState.h"
#include "formats/SpeechTimeSettings.h"
#include "support/TestHome.h"
#include "team/TeamFormatStore.h"

#include <QtTest>

#include <memory>

using namespace qs;
using Kind = DebateSetupState::MenuItem::Kind;

namespace {

CustomFlowTemplate makeTemplate(const QString &name, int columns)
{
    CustomFlowTemplate t;
    t.name = name;
    for (int i = 0; i < columns; ++i)
        t.columns << QStringLiteral("S%1").arg(i + 1);
    return t;
}

TeamFlowFormat teamFormat(const QString &id, QStringList columns)
{
    return TeamFlowFormat{id, QStringLiteral("Squad"), columns, QList<qint64>(columns.size(), 300), 80, 4000};
}

QList<Kind> kinds(const QList<DebateSetupState::MenuItem> &items)
{
    QList<Kind> out;
    for (const auto &item : items)
        out << item.kind;
    return out;
}

} // namespace

class DebateSetupTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TestHome> m_home;
    int m_starts = 0;
    int m_cancels = 0;

    std::unique_ptr<DebateSetupState> makeState(DebateConfiguration config = {})
    {
        return std::make_unique<DebateSetupState>(config, [this] { ++m_cancels; }, [this] { ++m_starts; });
    }

private slots:
    void init()
    {
        m_home = std::make_unique<test::TestHome>();
        VeruRazaraz::resetSharedForTesting(); // no session: team formats stay empty
        SpeechTimeSettings::resetSharedForTesting();
        CustomTemplateStore::shared().activateUser(QStringLiteral("user-a"), std::nullopt);
        TeamFormatStore::shared().clear();
        m_starts = m_cancels = 0;
    }
    void cleanup()
    {
        TeamFormatStore::shared().clear();
        SpeechTimeSettings::resetSharedForTesting();
        m_home.reset();
    }

    void startAndCancelHandBackWithoutChecks()
    {
        auto s = makeState();
        QVERIFY(!s->appeared());
        s->appear();
        QVERIFY(s->appeared());
        s->start();
        QCOMPARE(m_starts, 1);
        QCOMPARE(m_cancels, 0);
        s->cancel();
        QCOMPARE(m_cancels, 1);
        QCOMPARE(s->config(), DebateConfiguration{});
    }

    void sideAndOrderFollowTheFormat()
    {
        auto s = makeState();
        s->setTopic(QStringLiteral("  Resolved: "));
        QCOMPARE(s->config().topic, QStringLiteral("  Resolved: "));
        QCOMPARE(s->sideOptions(), (QStringList{"Pro", "Con"}));
        s->selectSide(1);
        s->selectSpeaker(1);
        QCOMPARE(s->config().side, DebateSide::neg);
        QCOMPARE(s->previewTitle(), QStringLiteral("Public Forum · Con · 2nd Speaker"));
        s->chooseFormat(BaseDebateFormat::lincolnDouglas);
        QCOMPARE(s->sideOptions(), (QStringList{"Aff", "Neg"}));
        QCOMPARE(s->sideSelection(), 1);
        QCOMPARE(s->previewTitle(), QStringLiteral("Lincoln-Douglas · Neg · 2nd Speaker"));
        QCOMPARE(s->previewSubtitle(), QStringLiteral("4 speeches · shared timer ready"));
        s->selectSide(0);
        QCOMPARE(s->previewSubtitle(), QStringLiteral("5 speeches · shared timer ready"));
        s->chooseFormat(BaseDebateFormat::policy);
        QCOMPARE(s->previewSubtitle(), QStringLiteral("7 speeches · shared timer ready"));
        QCOMPARE(s->previewRows().at(1), QStringLiteral("Cross-X"));
        QVERIFY(s->isFormatSelected(BaseDebateFormat::policy));
        QVERIFY(!s->isFormatSelected(BaseDebateFormat::publicForum));
    }

    void templateChoiceHidesSidesAndCardsUntilABuiltInIsChosen()
    {
        auto s = makeState();
        s->selectSide(1);
        s->selectTeamFormat(teamFormat(QStringLiteral("t1"), {"A", "B", "C", "D", "E", "F", "G"}));
        QVERIFY(s->isTemplateChosen());
        QVERIFY(!s->showsSideAndOrder());
        QVERIFY(!s->isFormatSelected(BaseDebateFormat::publicForum));
        QCOMPARE(s->config().customRows, std::optional<qint64>(50));
        QCOMPARE(s->config().customPrepSeconds, std::optional<qint64>(1800));
        QCOMPARE(s->templateRowTitle(), QStringLiteral("Squad · 7 columns"));
        QCOMPARE(s->templateButtonLabel(), QStringLiteral("Edit template"));
        QCOMPARE(s->previewTitle(), QStringLiteral("Squad · Custom"));
        QCOMPARE(s->previewSubtitle(), QStringLiteral("7 columns · custom template"));
        QCOMPARE(s->previewColumns().size(), 6);
        QCOMPARE(s->previewMoreLine(), std::optional<QString>(QStringLiteral("+1 more column")));

        s->chooseFormat(BaseDebateFormat::lincolnDouglas);
        QVERIFY(!s->isTemplateChosen());
        QVERIFY(!s->config().teamFormatId.has_value());
        QCOMPARE(s->config().side, DebateSide::neg);
        QVERIFY(s->isFormatSelected(BaseDebateFormat::lincolnDouglas));
        QCOMPARE(s->templateButtonLabel(), QStringLiteral("Save as template"));
        QCOMPARE(s->templateButtonHelp(), QStringLiteral("Copy this format's columns into a reusable custom template"));

        // A team format without columns records its id but does not count as chosen.
        s->selectTeamFormat(teamFormat(QStringLiteral("empty"), {}));
        QCOMPARE(s->config().teamFormatId, std::optional<QString>(QStringLiteral("empty")));
        QVERIFY(!s->isTemplateChosen());
        QCOMPARE(s->templateRowTitle(), QStringLiteral("Custom template"));
        QVERIFY(s->isFormatSelected(BaseDebateFormat::lincolnDouglas));
    }

    void menuListsTeamFormatsTemplatesAndActions()
    {
        auto s = makeState();
        QCOMPARE(kinds(s->menuItems()), (QList<Kind>{Kind::newTemplate}));
        QCOMPARE(s->menuItems().at(0).title, QStringLiteral("New Custom Template…"));

        TeamFormatStore::shared().upsertLocally(teamFormat(QStringLiteral("t1"), {"A", "B"}));
        QCOMPARE(kinds(s->menuItems()), (QList<Kind>{Kind::teamHeading, Kind::teamFormat, Kind::newTemplate}));
        QCOMPARE(s->menuItems().at(1).title, QStringLiteral("Squad · 2 speeches"));

        CustomFlowTemplate practice = makeTemplate(QStringLiteral("Practice"), 6);
        CustomTemplateStore::shared().upsert(practice);
        QCOMPARE(kinds(s->menuItems()), (QList<Kind>{Kind::teamHeading, Kind::teamFormat, Kind::customTemplate,
                                                      Kind::divider, Kind::newTemplate}));

        s->activate(s->menuItems().at(2));
        QCOMPARE(s->config().customTemplateId, std::optional<QUuid>(practice.id));
        auto items = s->menuItems();
        QVERIFY(items.at(2).checked);
        QVERIFY(!items.at(1).checked);
        QCOMPARE(items.last().kind, Kind::useBuiltIn);
        QCOMPARE(s->templateRowTitle(), QStringLiteral("Practice · 6 columns"));

        s->activate(items.at(1)); // the team format
        items = s->menuItems();
        QVERIFY(items.at(1).checked);
        QVERIFY(!items.at(2).checked);

        s->activate(items.last()); // "Use a Built-in Format"
        QVERIFY(!s->isTemplateChosen());
        QCOMPARE(kinds(s->menuItems()).last(), Kind::newTemplate);

        s->activate(s->menuItems().last());
        QVERIFY(s->showTemplateEditor());
        QVERIFY(!s->editingTemplate().has_value());
        QVERIFY(s->editorSuggestedColumns().isEmpty());
    }

    void menuWithTemplatesOnlyAndAColumnlessTeamFormat()
    {
        auto s = makeState();
        s->setTopic(QStringLiteral(" kept "));
        s->selectSide(1);
        s->selectSpeaker(1);
        CustomTemplateStore::shared().upsert(makeTemplate(QStringLiteral("Practice"), 3));
        QCOMPARE(kinds(s->menuItems()), (QList<Kind>{Kind::customTemplate, Kind::divider, Kind::newTemplate}));

        // A team format without columns is recorded and marked, yet the round stays built-in.
        TeamFormatStore::shared().upsertLocally(teamFormat(QStringLiteral("bare"), {}));
        s->activate(s->menuItems().at(1));
        QCOMPARE(s->config().teamFormatId, std::optional<QString>(QStringLiteral("bare")));
        QCOMPARE(s->config().customTemplateName, QStringLiteral("Squad"));
        auto items = s->menuItems();
        QCOMPARE(kinds(items), (QList<Kind>{Kind::teamHeading, Kind::teamFormat, Kind::customTemplate, Kind::divider,
                                            Kind::newTemplate}));
        QVERIFY(items.at(1).checked);
        QCOMPARE(s->templateRowTitle(), QStringLiteral("Custom template"));
        QCOMPARE(s->templateButtonLabel(), QStringLiteral("Save as template"));
        QVERIFY(s->showsSideAndOrder());
        QVERIFY(s->isFormatSelected(BaseDebateFormat::publicForum));

        // Clicking the card already selected still drops every template field, and only those.
        s->chooseFormat(BaseDebateFormat::publicForum);
        const DebateConfiguration &c = s->config();
        QVERIFY(!c.teamFormatId && !c.customTemplateId && !c.customColumns && !c.customDurations && !c.customRows
                && !c.customPrepSeconds);
        QVERIFY(c.customTemplateName.isEmpty());
        QCOMPARE(c.side, DebateSide::neg);
        QCOMPARE(c.speaker, SpeakerOrder::second);
        QCOMPARE(c.topic, QStringLiteral(" kept "));
        QVERIFY(!s->menuItems().at(1).checked);
    }

    // The team list is fetched when the dialog appears, so it may be
    // replaced while the menu is open: a click applies the entry it showed.
    void menuItemAppliesWhatItShowedAfterTheListsChange()
    {
        auto s = makeState();
        TeamFormatStore::shared().upsertLocally(teamFormat(QStringLiteral("shown"), {"A", "B"}));
        CustomFlowTemplate practice = makeTemplate(QStringLiteral("Practice"), 3);
        CustomTemplateStore::shared().upsert(practice);
        const auto items = s->menuItems();
        QCOMPARE(kinds(items), (QList<Kind>{Kind::teamHeading, Kind::teamFormat, Kind::customTemplate,
                                             Kind::divider, Kind::newTemplate}));

        TeamFlowFormat arrived = teamFormat(QStringLiteral("arrived"), {"X"});
        arrived.name = QStringLiteral("Arrived");
        TeamFormatStore::shared().upsertLocally(arrived); // goes first
        s->activate(items.at(1));
        QCOMPARE(s->config().teamFormatId, std::optional<QString>(QStringLiteral("shown")));
        QCOMPARE(s->config().customColumns, std::optional<QStringList>(QStringList{"A", "B"}));

        QTest::qWait(5); // a later modification time, so the new template lists first
        CustomTemplateStore::shared().upsert(makeTemplate(QStringLiteral("Newer"), 1));
        QCOMPARE(CustomTemplateStore::shared().customTemplates().first().name, QStringLiteral("Newer"));
        s->activate(items.at(2));
        QCOMPARE(s->config().customTemplateId, std::optional<QUuid>(practice.id));
        QCOMPARE(s->templateRowTitle(), QStringLiteral("Practice · 3 columns"));
    }

    void emptyCustomColumnListIsABuiltInRound()
    {
        DebateConfiguration config;
        config.baseFormat = BaseDebateFormat::lincolnDouglas;
        config.side = DebateSide::neg;
        config.customColumns = QStringList{};
        config.customTemplateName = QStringLiteral("Ghost");
        auto s = makeState(config);
        QVERIFY(s->isFormatSelected(BaseDebateFormat::lincolnDouglas));
        QVERIFY(s->showsSideAndOrder());
        QCOMPARE(s->templateButtonLabel(), QStringLiteral("Save as template"));
        QCOMPARE(s->templateButtonHelp(), QStringLiteral("Copy this format's columns into a reusable custom template"));
        QCOMPARE(s->templateRowTitle(), QStringLiteral("Custom template"));
        QVERIFY(!s->previewsCustom());
        QCOMPARE(s->previewTitle(), QStringLiteral("Lincoln-Douglas · Neg · 1st Speaker"));
        QCOMPARE(s->previewSubtitle(), QStringLiteral("4 speeches · shared timer ready"));
        QCOMPARE(kinds(s->menuItems()), (QList<Kind>{Kind::newTemplate}));
        s->openEditorFromCurrentSelection();
        QVERIFY(!s->editingTemplate().has_value());
        QCOMPARE(s->editorSuggestedColumns().size(), 4);
    }

    void editorSeedsFromBuiltInFormatWithUserTimes()
    {
        SpeechTimeSettings::shared().set(&SpeechTimeSettings::pfSummary, 200);
        auto s = makeState();
        s->selectSide(1);
        s->selectSpeaker(1); // neg speaking second: "Public Forum - PF"
        s->openEditorFromCurrentSelection();
        QVERIFY(s->showTemplateEditor());
        QVERIFY(!s->editingTemplate().has_value());
        const QStringList columns = s->editorSuggestedColumns();
        QCOMPARE(columns.size(), 8);
        for (const QString &c : columns)
            QCOMPARE(c, c.trimmed());
        QCOMPARE(s->editorSuggestedDurations().size(), 8);
        qsizetype summary = -1;
        for (qsizetype i = 0; i < columns.size() && summary < 0; ++i) {
            if (columns.at(i).contains(QLatin1String("Summary")))
                summary = i;
        }
        QVERIFY(summary >= 0);
        QCOMPARE(s->editorSuggestedDurations().at(summary), 200);
        QVERIFY(s->editorSuggestedName().isEmpty());

        // A team format has no template: seeding still follows the built-in format.
        s->editorCancelled();
        s->selectTeamFormat(teamFormat(QStringLiteral("t1"), {"X"}));
        s->openEditorFromCurrentSelection();
        QVERIFY(!s->editingTemplate().has_value());
        QCOMPARE(s->editorSuggestedColumns(), columns);
    }

    void editorResultsUpdateStoreAndRound()
    {
        auto s = makeState();
        CustomFlowTemplate kept = makeTemplate(QStringLiteral("Kept"), 2);
        CustomTemplateStore::shared().upsert(kept);

        s->openEditorForNewTemplate();
        CustomFlowTemplate saved = makeTemplate(QStringLiteral("Saved"), 3);
        s->editorSaved(saved);
        QVERIFY(!s->showTemplateEditor());
        QCOMPARE(s->config().customTemplateId, std::optional<QUuid>(saved.id));
        QVERIFY(CustomTemplateStore::shared().templateWithId(saved.id).has_value());
        QCOMPARE(CustomTemplateStore::shared().customTemplates().first().id, saved.id);

        s->openEditorFromCurrentSelection();
        QCOMPARE(s->editingTemplate()->id, saved.id);

        // Deleting another template leaves the choice alone.
        s->editorDeleted(kept.id);
        QCOMPARE(s->config().customTemplateId, std::optional<QUuid>(saved.id));
        QVERIFY(!CustomTemplateStore::shared().templateWithId(kept.id).has_value());

        s->openEditorFromCurrentSelection();
        s->editorDeleted(saved.id);
        QVERIFY(!s->isTemplateChosen());
        QVERIFY(!s->showTemplateEditor());
        QCOMPARE(s->config().baseFormat, BaseDebateFormat::publicForum);

        // A chosen id the store no longer holds seeds a new template instead.
        s->selectCustomTemplate(saved);
        s->openEditorFromCurrentSelection();
        QVERIFY(!s->editingTemplate().has_value());
        QCOMPARE(s->editorSuggestedColumns().size(), 8);
    }

    void previewOfCustomColumns_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("more");
        QTest::newRow("one") << 1 << "1 column · custom template" << 1 << "";
        QTest::newRow("six") << 6 << "6 columns · custom template" << 6 << "";
        QTest::newRow("ten") << 10 << "10 columns · custom template" << 6 << "+4 more columns";
    }
    void previewOfCustomColumns()
    {
        QFETCH(int, count);
        QFETCH(QString, subtitle);
        QFETCH(int, rows);
        QFETCH(QString, more);
        auto s = makeState();
        s->selectCustomTemplate(makeTemplate(QStringLiteral("T"), count));
        QCOMPARE(s->previewSubtitle(), subtitle);
        QCOMPARE(s->previewColumns().size(), rows);
        QCOMPARE(s->previewMoreLine().value_or(QString()), more);
    }
};

QTEST_GUILESS_MAIN(DebateSetupTest)
#include "tst_debatesetup.moc"
