#include "app/core/api.h"
#include "app/core/assets.h"
#include "app/core/controller.h"
#include "app/kit/dialogs.h"
#include "app/core/detached.h"
#include "app/duel/battle_screen.h"
#include "app/kit/dialogs.h"
#include "app/kit/display.h"
#include "app/screens/decision.h"
#include "app/screens/lessons.h"
#include "app/screens/nickname.h"
#include "app/screens/reader.h"
#include "app/screens/result.h"
#include "app/screens/story.h"
#include "app/screens/story_art.h"
#include "app/shell/app.h"
#include "app/shell/links.h"
#include "app/shell/root.h"
#include "platform/memory_preferences.h"
#include "platform/memory_secure_store.h"
#include "service-client/client.h"
#include "service-client/transport.h"
#include "tests/app/read_only_preferences.h"
#include "tests/shell/fake_hubs.h"
#include "tests/support/coro_test.h"
#include "tests/support/eventually.h"
#include "tests/support/keld_control.h"
#include "tests/support/keld_service_process.h"
#include "tests/support/required.h"
#include "tests/support/service_controller.h"

#include <QAccessible>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace std::chrono_literals;
using Json = keld_client::Json;

// The campaign against keld-service. A new guest in the whole game window: the first chapter
// begun once however often its button is pressed, the rules, the prologue read line by line with
// its voice, the duel won against the bot, the story result with its narration played once (the
// settings file read-only from the prologue on), the service's nickname refusals shown in the form,
// and the second chapter open; a refused start leaves the story screen as it was. Then a chapter
// held by its open decision, the choice made once through the story screen (its outcome scene
// plays, the other option goes, the next chapter opens), and a different second choice refused by
// the service with the profile unchanged.
class TestE2eStory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void newGuestWinsTheFirstChapter();
    void decisionSavedOnceAndSecondChoiceRefused()
    {
        VORN_REQUIRE(!vorn_test::KeldServiceProcess::binary().isEmpty(),
                     "keld-service is not built ($KELD_SERVICE names no program)");
        CO_RUN(doDecision(), 90s);
    }

private:
    QCoro::Task<> doDecision();
    // The reader on top of the window's dialogs, null when another dialog or none is on top.
    screens::SceneReader *topReader() const;
    // Reads the scene on top to its end with its continue button; the number of lines read.
    int readThrough(const QString &sceneId);
    // Plays the duel on screen to its result page, each round with the stronger card in hand.
    void playOut();
    duel::BattleScreen *battle() const;
    void control(const QString &route, const Json &body);

    std::unique_ptr<vorn_test::KeldServiceProcess> m_service;
    std::shared_ptr<vorn_test::Calls> m_calls = std::make_shared<vorn_test::Calls>();
    std::shared_ptr<ReadOnlyPreferences> m_preferences;
    std::shared_ptr<GameController> m_controller;
    std::unique_ptr<links::AppLinks> m_links;
    std::unique_ptr<shell::VornOstle> m_root;
};

void TestE2eStory::cleanup()
{
    const std::weak_ptr<GameController> controller = m_controller;
    m_root.reset();
    m_controller.reset();
    QVERIFY(QTest::qWaitFor([&] { return controller.expired(); }, 10000));
    m_links.reset();
    m_service.reset();
    ui::displaySettings().setTextScaleOverride(std::nullopt);
}

screens::SceneReader *TestE2eStory::topReader() const
{
    ui::DialogLayer *layer = ui::DialogHost::of(m_root.get()).top();
    return layer ? qobject_cast<screens::SceneReader *>(layer->content()) : nullptr;
}

int TestE2eStory::readThrough(const QString &sceneId)
{
    screens::SceneReader *reader = nullptr;
    if (!QTest::qWaitFor(
            [&] {
                reader = topReader();
                return reader && reader->sceneId() == sceneId;
            },
            10000))
        return 0;
    const QPointer<ui::DialogLayer> layer = ui::DialogHost::of(m_root.get()).top();
    int lines = 0;
    while (layer && !layer->isClosed() && lines < 100) {
        ++lines;
        QTest::mouseClick(reader->continueButton(), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    if (!QTest::qWaitFor([&] { return topReader() != reader; }, 5000))
        return -1;
    return lines;
}

duel::BattleScreen *TestE2eStory::battle() const
{
    return m_root ? qobject_cast<duel::BattleScreen *>(m_root->screenView()) : nullptr;
}

void TestE2eStory::playOut()
{
    QVERIFY(QTest::qWaitFor([&] { return battle() && battle()->canPlay(); }, 20000));
    const auto over = [this] {
        return m_controller->finished() && !m_controller->presentation().lastRound;
    };
    for (int rounds = 0; !over(); ++rounds) {
        QVERIFY2(rounds < 30, "the match did not end within its rounds");
        QVERIFY(QTest::qWaitFor([&] { return battle()->canPlay() || over(); }, 30000));
        if (over())
            break;
        const Json hand = m_controller->hand();
        int strongest = 0;
        for (int i = 0; i < int(hand.size()); ++i)
            if (hand[i].value("power", 0) > hand[strongest].value("power", 0))
                strongest = i;
        const Json round = m_controller->presentation().snapshot->value("round", Json());
        m_controller->select(strongest);
        detached::start(m_controller->choose(), "choice");
        QVERIFY(QTest::qWaitFor([&] { return vorn_test::choiceAnswered(*m_controller, round); },
                                10000));
        QVERIFY2(!m_controller->error(), qPrintable(m_controller->error().value_or(QString())));
    }
    QVERIFY(QTest::qWaitFor(
        [&] { return battle() && battle()->page() == duel::BattleScreen::Page::Result; }, 10000));
}

void TestE2eStory::control(const QString &route, const Json &body)
{
    QCoro::waitFor(vorn_test::control(std::make_shared<keld_client::KeldHttpTransport>(
                                          std::make_unique<keld_client::NetworkHttpClient>()),
                                      m_service->controlUrl(route), body));
}

void TestE2eStory::newGuestWinsTheFirstChapter()
{
    VORN_REQUIRE(!vorn_test::KeldServiceProcess::binary().isEmpty(),
                 "keld-service is not built ($KELD_SERVICE names no program)");
    m_service = std::make_unique<vorn_test::KeldServiceProcess>();
    // A fixed seed: the same deals and bot every run.
    QVERIFY2(m_service->start({QStringLiteral("--seed"), QStringLiteral("5")}),
             m_service->standardError().constData());
    m_preferences = std::make_shared<ReadOnlyPreferences>();
    m_controller = vorn_test::serviceController(*m_service, m_preferences);
    m_links = std::make_unique<links::AppLinks>();
    shell::RootOptions options;
    const auto calls = m_calls;
    options.controls = [calls](const std::shared_ptr<GameController> &) {
        return std::make_unique<vorn_test::FakeControls>(calls);
    };
    options.audio = [calls](const std::shared_ptr<GameController> &) {
        return std::make_unique<vorn_test::FakeAudio>(calls);
    };
    ui::displaySettings().setTextScaleOverride(1.0);
    app::registerScreens();
    m_root = std::make_unique<shell::VornOstle>(m_controller, m_links.get(), options);
    m_root->resize(1280, 720);
    m_root->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_root.get()));
    QTRY_VERIFY_WITH_TIMEOUT(m_controller->ready() && !m_controller->busy(), 20000);
    ui::DialogHost &host = ui::DialogHost::of(m_root.get());

    m_controller->go(QStringLiteral("story"));
    screens::StoryScreen *story = nullptr;
    QTRY_VERIFY(story = qobject_cast<screens::StoryScreen *>(m_root->screenView()));
    QCOMPARE(story->selectedChapter(), 1);
    QCOMPARE(story->tile(1)->state(), screens::ChapterState::Available);
    QCOMPARE(story->tile(2)->state(), screens::ChapterState::Locked);

    // Two quick presses begin one sequence: the rules open once.
    QTest::mouseClick(story->primaryButton(), Qt::LeftButton);
    QTest::mouseClick(story->primaryButton(), Qt::LeftButton);
    QVERIFY(story->beginning());
    QTRY_COMPARE(host.depth(), 1);
    auto *lessons = qobject_cast<screens::LessonDialog *>(host.top()->content());
    QVERIFY(lessons);
    // The first line's voice is asked for as the reader opens, when the rules close.
    m_calls->list.clear();
    for (int page = 0; page < 10 && host.top() && host.top()->content() == lessons; ++page) {
        QTest::mouseClick(lessons->nextButton(), Qt::LeftButton);
        QCoreApplication::processEvents();
    }

    // The prologue, line by line: each line's voice asked for once, in order.
    const QStringList prologue = story_art::sceneLines(*m_controller, QStringLiteral("prologue"));
    QVERIFY(prologue.size() > 1);
    QCOMPARE(readThrough(QStringLiteral("prologue")), int(prologue.size()));
    QStringList voiced;
    for (const QString &call : std::as_const(m_calls->list))
        if (call.startsWith(QStringLiteral("audio.line vo.prologue.")))
            voiced.append(call.mid(11));
    QCOMPARE(voiced, prologue);
    QVERIFY(m_calls->list.contains(QStringLiteral("audio.stopLine")));
    QCOMPARE(m_preferences->boolean(QStringLiteral("story_seen")), std::optional<bool>(true));
    QCOMPARE(host.depth(), 1);
    // From here the settings file cannot be written: every flag holds for this run only, and
    // the story goes on (the result's narration included).
    m_preferences->readOnly = true;

    // The chapter's intro, skipped; then the duel, replayed from the result until it is won.
    screens::SceneReader *intro = nullptr;
    QTRY_VERIFY((intro = topReader()) && intro->sceneId() == QStringLiteral("witness-1.intro"));
    QTest::mouseClick(intro->skipButton(), Qt::LeftButton);
    screens::ResultScreen *result = nullptr;
    for (int attempt = 0;; ++attempt) {
        QVERIFY2(attempt < 6, "no win against the bot in six matches");
        playOut();
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY(result = m_root->findChild<screens::ResultScreen *>());
        QTRY_VERIFY(screens::resultFacts(*m_controller).saved);
        const screens::ResultFacts facts = screens::resultFacts(*m_controller);
        QCOMPARE(facts.chapter, std::optional<int>(1));
        if (facts.outcome == screens::Outcome::Win)
            break;
        // A lost chapter narrates its defeat; then the replay.
        readThrough(QStringLiteral("witness-1.defeat"));
        QVERIFY(result->button(QStringLiteral("result-replay")));
        QTest::mouseClick(result->button(QStringLiteral("result-replay")), Qt::LeftButton);
    }

    // The victory is narrated once for the match, however often the screen is rebuilt.
    const QString matchId = screens::resultFacts(*m_controller).matchId;
    const int refused = m_preferences->refused;
    QVERIFY(readThrough(QStringLiteral("witness-1.victory")) > 0);
    QCOMPARE(m_preferences->string(QStringLiteral("last_story_result")), matchId);
    QVERIFY(m_preferences->refused > refused);
    QCOMPARE(m_calls->list.count(QStringLiteral("audio.line vo.witness-1.victory.01")), 1);
    QVERIFY(result->narration() && result->narration()->shown());
    m_root->resize(1920, 1080);
    m_controller->changed();
    QTest::qWait(200);
    m_root->resize(1280, 720);
    m_controller->changed();
    QTest::qWait(300);
    QCOMPARE(host.depth(), 0);
    {
        // Nor by a new view of the same match (the game started again).
        screens::ResultScreen again(m_controller);
        again.resize(1280, 720);
        QCoreApplication::processEvents();
        QVERIFY(again.narration());
        QVERIFY(!again.narration()->shown());
    }
    QCOMPARE(m_calls->list.count(QStringLiteral("audio.line vo.witness-1.victory.01")), 1);
    QVERIFY(m_controller->completed() == Json::array({1}));

    // The first win offers a nickname; the service's refusals show in the form with their texts.
    screens::NicknamePanel *nickname = result->nicknamePanel();
    QVERIFY(nickname && nickname->formShown());
    QTest::keyClicks(nickname->field(), QStringLiteral("   "));
    QTest::mouseClick(nickname->saveButton(), Qt::LeftButton);
    QTRY_COMPARE(nickname->errorLabel()->text(),
                 m_controller->t(QStringLiteral("error.invalid_nickname")));
    QVERIFY(nickname->errorLabel()->isVisible());
    control(QStringLiteral("faults"),
            vorn_test::obj("method", "POST", "path", "actions", "kind", "fail", "status", 409,
                           "code", "nickname_taken"));
    QTRY_VERIFY(!m_controller->busy());
    nickname->field()->clear();
    QTest::keyClicks(nickname->field(), QStringLiteral("Tollan"));
    QTest::mouseClick(nickname->saveButton(), Qt::LeftButton);
    QTRY_COMPARE(nickname->errorLabel()->text(),
                 m_controller->t(QStringLiteral("error.nickname_taken")));
    QCOMPARE(nickname->field()->text(), QStringLiteral("Tollan"));
    QVERIFY(!m_controller->nickname());
    QTRY_VERIFY(!m_controller->busy());
    QTest::mouseClick(nickname->saveButton(), Qt::LeftButton);
    QTRY_COMPARE(m_controller->nickname(), std::optional<QString>(QStringLiteral("Tollan")));
    QTRY_VERIFY(!result->nicknamePanel());

    // The next chapter: the story screen with chapter 2 open and selected.
    QTRY_VERIFY(!m_controller->busy());
    QVERIFY(result->button(QStringLiteral("result-next-chapter")));
    QTest::mouseClick(result->button(QStringLiteral("result-next-chapter")), Qt::LeftButton);
    QTRY_VERIFY(story = qobject_cast<screens::StoryScreen *>(m_root->screenView()));
    QCOMPARE(story->tile(1)->state(), screens::ChapterState::Completed);
    QCOMPARE(story->tile(2)->state(), screens::ChapterState::Available);
    QCOMPARE(story->selectedChapter(), 2);
    QCOMPARE(story->tile(3)->state(), screens::ChapterState::Locked);

    // A start the service refuses: the intro plays, the error shows, the screen stays ready.
    control(QStringLiteral("faults"),
            vorn_test::obj("method", "POST", "path", "sessions", "kind", "fail", "status", 409,
                           "code", "chapter_locked"));
    QTest::mouseClick(story->primaryButton(), Qt::LeftButton);
    QTRY_VERIFY((intro = topReader()) && intro->sceneId() == QStringLiteral("witness-2.intro"));
    QTest::mouseClick(intro->skipButton(), Qt::LeftButton);
    QTRY_VERIFY(!story->beginning());
    QCOMPARE(m_controller->error(), std::optional<QString>(QStringLiteral("chapter_locked")));
    QCOMPARE(host.depth(), 0);
    QCOMPARE(m_root->routedScreen(), QStringLiteral("story"));
    QCOMPARE(story->primaryButton()->isEnabled(), true);
}

QCoro::Task<> TestE2eStory::doDecision()
{
    vorn_test::KeldServiceProcess service;
    CO_VERIFY2(service.start(), service.standardError().constData());
    auto preferences = std::make_shared<platform::MemoryPreferences>();
    auto controller = vorn_test::serviceController(service, preferences);
    const auto facade = controller->apiPointer();
    co_await controller->initialize();
    co_await facade->connect(true);
    co_await controller->reconnect();
    CO_EVENTUALLY(controller->ready() && controller->profile().contains("account_id"));
    const QString account =
        QString::fromStdString(controller->profile().at("account_id").get<std::string>());

    // Chapters 1 to 6 won, the decision of chapter 6 open.
    Json progress = Json::object();
    progress["completed_chapters"] = Json::array({1, 2, 3, 4, 5, 6});
    co_await vorn_test::control(
        std::make_shared<keld_client::KeldHttpTransport>(
            std::make_unique<keld_client::NetworkHttpClient>()),
        service.controlUrl(QStringLiteral("progress")),
        vorn_test::obj("account_id", account.toStdString(), "progress", progress));
    co_await controller->reconnect();
    CO_EVENTUALLY(controller->ready() && controller->completed().size() == 6);

    ui::displaySettings().setTextScaleOverride(1.0);
    auto window = std::make_unique<QWidget>();
    window->resize(1280, 720);
    auto *screen = new screens::StoryScreen(controller, window.get());
    screen->resize(window->size());
    window->show();
    CO_VERIFY(QTest::qWaitForWindowExposed(window.get()));
    CO_COMPARE(screens::nextChapter(*controller), 6);
    CO_COMPARE(screen->selectedChapter(), 6);
    CO_COMPARE(screen->tile(6)->state(), screens::ChapterState::Completed);
    CO_COMPARE(screen->tile(7)->state(), screens::ChapterState::Locked);
    // The chosen chapter is selected for assistive technology and described in the player's
    // language.
    controller->locale(QStringLiteral("ru"));
    QAccessibleInterface *chosen = QAccessible::queryAccessibleInterface(screen->tile(6));
    CO_VERIFY(chosen->state().selected);
    CO_COMPARE(chosen->text(QAccessible::Description), controller->t(QStringLiteral("selected")));
    CO_VERIFY(chosen->text(QAccessible::Description) != QLatin1String("selected"));
    CO_VERIFY(!QAccessible::queryAccessibleInterface(screen->tile(7))->state().selected);
    CO_VERIFY(QAccessible::queryAccessibleInterface(screen->tile(7))
                  ->text(QAccessible::Description)
                  .isEmpty());
    controller->locale(QStringLiteral("en"));

    // A locked chapter held by the open decision offers that decision.
    screen->tile(7)->click();
    ui::DialogHost &host = ui::DialogHost::of(window.get());
    CO_COMPARE(host.depth(), 1);
    host.back();
    CO_EVENTUALLY(host.depth() == 0);

    auto *panel = screen->detail()->findChild<screens::DecisionPanel *>();
    CO_VERIFY(panel);
    ui::OstleButton *spillway = panel->optionButton(QStringLiteral("spillway"));
    CO_VERIFY(spillway);
    CO_VERIFY(panel->optionButton(QStringLiteral("evacuated_release")));
    const Json decision = panel->decision();
    const QPointer<screens::DecisionPanel> shown = panel;
    QTest::mouseClick(spillway, Qt::LeftButton);
    // Saved, and the outcome scene opens over the screen.
    CO_EVENTUALLY(screens::chosenOption(controller->profile(), decision)
                  == QStringLiteral("spillway"));
    CO_EVENTUALLY(host.top() && qobject_cast<screens::SceneReader *>(host.top()->content())
                  && static_cast<screens::SceneReader *>(host.top()->content())->sceneId()
                         == QStringLiteral("decision.flow-plan.spillway"));
    CO_VERIFY(controller->profile().at("flags").at("flow_plan") == Json("spillway"));
    host.back();
    CO_EVENTUALLY(host.depth() == 0);
    // The detail was set in place: the same panel shows the choice.
    panel = screen->detail()->findChild<screens::DecisionPanel *>();
    CO_VERIFY(panel && panel == shown);
    CO_VERIFY(!panel->optionButton(QStringLiteral("evacuated_release")));
    CO_COMPARE(screens::nextChapter(*controller), 7);
    CO_EVENTUALLY(screen->tile(7)->state() == screens::ChapterState::Available);

    if (const QByteArray shots = qgetenv("VORN_STORY_SHOTS"); !shots.isEmpty())
        window->grab().save(
            QDir(QString::fromLocal8Bit(shots)).filePath(QStringLiteral("story.png")));

    // A different second choice is refused by the service; the profile keeps the first.
    co_await controller->saveCampaignDecision(6, QStringLiteral("flow-plan"),
                                              QStringLiteral("evacuated_release"));
    CO_COMPARE(controller->error().value_or(QString()), QStringLiteral("choice_already_made"));
    CO_VERIFY(controller->profile().at("campaign_choices").at("flow-plan") == Json("spillway"));

    window.reset();
    ui::displaySettings().setTextScaleOverride(std::nullopt);
    controller->dispose();
}

QTEST_MAIN(TestE2eStory)
#include "tst_e2e_story.moc"
