#include "app/core/api.h"
#include "app/core/assets.h"
#include "app/core/controller.h"
#include "app/kit/dialogs.h"
#include "app/kit/display.h"
#include "app/screens/decision.h"
#include "app/screens/reader.h"
#include "app/screens/story.h"
#include "platform/memory_preferences.h"
#include "platform/memory_secure_store.h"
#include "service-client/client.h"
#include "service-client/transport.h"
#include "tests/support/coro_test.h"
#include "tests/support/eventually.h"
#include "tests/support/keld_control.h"
#include "tests/support/keld_service_process.h"
#include "tests/support/required.h"

#include <QDir>
#include <QTest>

using namespace std::chrono_literals;
using Json = keld_client::Json;

// The campaign against keld-service: a chapter held by its open decision, the choice made once
// through the story screen (its outcome scene plays, the other option goes, the next chapter
// opens), and a different second choice refused by the service with the profile unchanged.
class TestE2eStory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decisionSavedOnceAndSecondChoiceRefused()
    {
        VORN_REQUIRE(!vorn_test::KeldServiceProcess::binary().isEmpty(),
                     "keld-service is not built ($KELD_SERVICE names no program)");
        CO_RUN(doDecision(), 90s);
    }

private:
    QCoro::Task<> doDecision();
};

QCoro::Task<> TestE2eStory::doDecision()
{
    vorn_test::KeldServiceProcess service;
    CO_VERIFY2(service.start(), service.standardError().constData());
    QUrl origin = service.apiBase();
    origin.setPath(QStringLiteral("/"));
    keld_client::KeldTiming timing;
    timing.backoffBase = 20ms;
    auto facade = api::VornApi::create(
        origin, api::transport::makeClient(), QStringLiteral("linux"),
        std::make_shared<api::SecureCredentials>(std::make_shared<platform::MemorySecureStore>()),
        timing);
    ControllerTiming controllerTiming;
    controllerTiming.tick = 100ms;
    auto preferences = std::make_shared<platform::MemoryPreferences>();
    auto controller = GameController::create(
        facade, preferences, i18n::Strings::load(QStringLiteral("en"), assets::root()),
        assets::root(), controllerTiming);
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
    panel = screen->detail()->findChild<screens::DecisionPanel *>();
    CO_VERIFY(panel);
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
