// The gallery's pages of the story: the campaign screen, the scene reader, the ending and the
// result screen, over a game controller signed in to a keld-service of the gallery's own, whose
// test-control routes set the campaign's progress for each page.
#include "tools/gallery/story_gallery.h"

#include "app/core/api.h"
#include "app/core/assets.h"
#include "app/core/controller.h"
#include "app/kit/dialogs.h"
#include "app/kit/display.h"
#include "app/screens/reader.h"
#include "app/screens/result.h"
#include "app/screens/story.h"
#include "platform/memory_preferences.h"
#include "platform/memory_secure_store.h"
#include "service-client/transport.h"
#include "tests/support/keld_control.h"
#include "tests/support/keld_service_process.h"
#include "tools/gallery/connected_game.h"
#include "tools/gallery/pages.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

namespace gallery {

namespace {

using Json = keld_client::Json;

// Lets plain code wait for a coroutine: waitFor keeps checking isReady until the task has ended or
// the limit runs out. The result is never read here, so true says that the task ended and nothing
// about how. The task is borrowed by reference and must stay with the caller.
template<typename T>
bool finish(QCoro::Task<T> &task, int limit = 20000)
{
    return waitFor([&task] { return task.isReady(); }, limit);
}

// State shared by the page makers. renderStory fills account once the controller has connected;
// progress() and finishedMatch() put it in their JSON, so neither may run earlier. The drawing
// methods show whatever the controller holds at that moment, which makes the order of calls in
// renderStory part of each picture's content.
struct Pages
{
    QString dir;
    // Borrowed: points to a local of renderStory that is declared before the Pages object and so
    // outlives it.
    vorn_test::KeldServiceProcess *service = nullptr;
    // A second owner beside renderStory's own pointer; both have to be reset before the controller
    // can go.
    std::shared_ptr<GameController> controller;
    QString account;
    // Numbers the made-up matches, so that each finishedMatch() call gets an id of its own.
    int matches = 0;
    // Once false it stays false. A failed page does not stop the run; the pages after it are still
    // drawn, and renderStory returns this at the end.
    bool ok = true;

    void fail(const char *what)
    {
        std::fprintf(stderr, "vornostle-gallery: story: %s\n", what);
        ok = false;
    }

    void save(QWidget &window, const QString &name)
    {
        // The second pass handles events that the first one posted, such as a layout or paint
        // request, before the picture is taken.
        QApplication::processEvents();
        QApplication::processEvents();
        // writePicture stands left of the && so that it runs even when ok is already false.
        ok = writePicture(window, QDir(dir).filePath(name + QStringLiteral(".png"))) && ok;
    }

    // Replaces members of the account's progress on the service, then reads the profile again.
    void progress(Json changes)
    {
        // The captures live in the closure and not in the coroutine's frame. The lambda therefore
        // needs a name that outlasts the task; calling a temporary would leave the coroutine with
        // dangling captures.
        auto set = [this, changes]() -> QCoro::Task<> {
            co_await vorn_test::control(
                std::make_shared<keld_client::KeldHttpTransport>(
                    std::make_unique<keld_client::NetworkHttpClient>()),
                service->controlUrl(QStringLiteral("progress")),
                vorn_test::obj("account_id", account.toStdString(), "progress", changes));
            // Comes after the control request has been answered, so that the controller reads the
            // changed progress and not the old one.
            co_await controller->reconnect();
        };
        auto task = set();
        if (!finish(task) || !controller->ready())
            fail("the progress was not set");
    }

    // A finished match of this account held as the one on screen; its narration counts as played.
    void finishedMatch(const char *outcome, std::optional<int> chapter, const char *selfDeck,
                       const char *opponentDeck)
    {
        // Counts up before use: the first match is "gallery-1", the second "gallery-2".
        const QString matchId = QStringLiteral("gallery-%1").arg(++matches);
        Json result = Json::object();
        result["outcome"] = outcome;
        result["reason"] = "death";
        // A bot match has no "chapter" member at all, and the same test picks "campaign" or "bot"
        // as the mode below.
        if (chapter)
            result["chapter"] = *chapter;
        // string_view compares the text; == on the two char pointers would compare addresses. Any
        // outcome but "win" gets the losing numbers: 0 health against 4, where a win has 7 against
        // 0.
        const bool won = std::string_view(outcome) == "win";
        Json self = Json::object();
        self["account_id"] = account.toStdString();
        self["deck_id"] = selfDeck;
        self["hp"] = won ? 7 : 0;
        self["hand"] = Json::array();
        Json opponent = Json::object();
        opponent["deck_id"] = opponentDeck;
        opponent["hp"] = won ? 0 : 4;
        Json state = Json::object();
        state["match_id"] = matchId.toStdString();
        state["epoch"] = 1;
        state["round"] = 9;
        state["status"] = "finished";
        state["mode"] = chapter ? "campaign" : "bot";
        state["saved"] = true;
        state["result"] = result;
        state["self"] = self;
        state["opponent"] = opponent;
        // Set before accept(), so that this id is already in place when the finished state
        // arrives.
        controller->setLastStoryResult(matchId);
        controller->accept(state);
        if (!controller->finished())
            fail("the finished match was not taken");
        // The result report reads the profile again; the page waits for it.
        waitFor([this, &matchId] { return controller->viewedResult() == matchId; }, 5000);
        // A second wait, because the viewed result can be set while the controller still has work
        // under way.
        waitFor([this] { return !controller->busy(); }, 5000);
    }

    // Draws the campaign screen and, when lockedTile is given, clicks that tile first so that the
    // picture includes what the click opens. A missing tile marks the run as failed, but the
    // picture is still written.
    void storyScreen(const QString &name, QSize size, const QString &language,
                     std::optional<int> lockedTile = {})
    {
        auto *screen = new screens::StoryScreen(controller);
        auto page = pageWindow(QStringLiteral("story"), screen, size);
        QApplication::processEvents();
        // Tests whether an index was given and not its value, so tile 0 would count as well.
        if (lockedTile) {
            if (screens::ChapterTile *tile = screen->tile(*lockedTile))
                tile->click();
            else
                fail("no locked tile");
        }
        // Gives for example "story-new-1920x1080-en"; save() adds ".png".
        save(*page, name + QLatin1Char('-') + sizeName(size) + QLatin1Char('-') + language);
        // Dialogs are closed and their events handled while the screen still exists, before page
        // goes out of scope.
        ui::DialogHost::of(screen).closeAll();
        QApplication::processEvents();
    }

    // The scene's reader over the story screen, moved on to the line at index.
    void reader(const QString &name, const QString &scene, int index, QSize size,
                const QString &language)
    {
        auto *host = new QWidget;
        auto page = pageWindow(QStringLiteral("story"), host, size);
        // The task is kept and not awaited here, since it is expected to end only once the reader
        // closes. The call has already run far enough to open the layer, which is looked up on the
        // next line.
        auto shown = screens::showScene(host, controller, scene);
        ui::DialogLayer *layer = ui::DialogHost::of(host).top();
        // Null both when no layer is open and when the top layer holds some other widget.
        auto *reader = layer ? qobject_cast<screens::SceneReader *>(layer->content()) : nullptr;
        if (!reader) {
            fail("the scene reader did not open");
            return;
        }
        // Index 0 stays on the opening line; index 4 moves on four times.
        for (int i = 0; i < index; ++i)
            reader->continueReading();
        save(*page, name + QLatin1Char('-') + sizeName(size) + QLatin1Char('-') + language);
        // Closing the layer lets the task from showScene end. It is waited for here, while page
        // and host still exist.
        ui::DialogHost::of(host).closeAll();
        finish(shown, 5000);
    }

    // Takes no match as an argument: it shows the one last given to the controller, so
    // finishedMatch() has to come first.
    void result(const QString &name, QSize size, const QString &language)
    {
        auto *screen = new screens::ResultScreen(controller);
        auto page = pageWindow(QStringLiteral("battle"), screen, size);
        save(*page, name + QLatin1Char('-') + sizeName(size) + QLatin1Char('-') + language);
    }
};

} // namespace

// Runs the pages as one story on one account. The new player's pages come first, because the later
// steps change the progress on the service and nothing sets it back.
bool renderStory(const QString &dir)
{
    // The service with its test-control routes, found where the other pages find it.
    if (const QString binary = ConnectedGame::serviceBinary();
        vorn_test::KeldServiceProcess::binary().isEmpty() && !binary.isEmpty())
        qputenv("KELD_SERVICE", binary.toLocal8Bit());
    // KELD_SERVICE is filled in above only when the process helper finds no binary by itself, and
    // before the helper is asked again below.
    vorn_test::KeldServiceProcess service;
    if (vorn_test::KeldServiceProcess::binary().isEmpty() || !service.start()) {
        std::fprintf(stderr, "vornostle-gallery: keld-service did not start; no story pages\n");
        // A run in CI must show the story: without the service it fails.
        return !vorn_test::runningInCi();
    }
    QUrl origin = service.apiBase();
    // Keeps the scheme, host and port of the API address and drops its path.
    origin.setPath(QStringLiteral("/"));
    auto facade = api::VornApi::create(
        origin, api::transport::makeClient(), QStringLiteral("linux"),
        std::make_shared<api::SecureCredentials>(std::make_shared<platform::MemorySecureStore>()));
    const QString root = assets::root();
    auto controller =
        GameController::create(facade, std::make_shared<platform::MemoryPreferences>(),
                               i18n::Strings::load(QStringLiteral("en"), root), root);
    // Sets the first three members in order; account stays empty until the block below has signed
    // in.
    Pages pages{dir, &service, controller};
    {
        auto connect = [controller, facade]() -> QCoro::Task<> {
            co_await controller->initialize();
            co_await facade->connect(true);
            co_await controller->reconnect();
        };
        auto connected = connect();
        // account_id is checked here because at() below throws when the member is missing.
        if (!finish(connected) || !controller->ready()
            || !controller->profile().contains("account_id")) {
            std::fprintf(stderr, "vornostle-gallery: story: the controller did not connect\n");
            return false;
        }
        pages.account =
            QString::fromStdString(controller->profile().at("account_id").get<std::string>());
    }

    const QList<QSize> sizes{{1920, 1080}, {1280, 720}, {600, 900}};
    const QStringList languages{QStringLiteral("en"), QStringLiteral("ru")};
    // A setting shared by all pages, fixed here so that the pictures do not depend on the scale in
    // force before.
    ui::displaySettings().setTextScaleOverride(1.0);
    // Calls page once for each language and size, 2 x 3 = 6 times, and changes the locale only
    // once per language.
    const auto everywhere = [&](const std::function<void(QSize, const QString &)> &page) {
        for (const QString &language : languages) {
            controller->locale(language);
            for (const QSize size : sizes)
                page(size, language);
        }
    };

    // A new player: the first chapter open, the others locked, and a locked chapter's dialog.
    everywhere([&](QSize size, const QString &language) {
        pages.storyScreen(QStringLiteral("story-new"), size, language);
        pages.storyScreen(QStringLiteral("story-locked"), size, language, 3);
    });
    everywhere([&](QSize size, const QString &language) {
        pages.reader(QStringLiteral("reader-narration"), QStringLiteral("prologue"), 0, size,
                     language);
        pages.reader(QStringLiteral("reader-speaker"), QStringLiteral("witness-1.intro"), 0, size,
                     language);
        pages.reader(QStringLiteral("reader-picture"), QStringLiteral("witness-1.intro"), 4, size,
                     language);
        pages.reader(QStringLiteral("ending"), QStringLiteral("ending"), 3, size, language);
    });

    // Bot duels: a win (the nickname form follows) and a loss.
    Json progress = Json::object();
    // This object is kept and extended: the six-chapter step below adds the chapters and replaces
    // wins, 1 becoming 6.
    progress["wins"] = 1;
    // Comes before finishedMatch(), which has the profile read again and should find the new
    // count.
    pages.progress(progress);
    pages.finishedMatch("win", std::nullopt, "fire-earth", "water-mind");
    everywhere([&](QSize size, const QString &language) {
        pages.result(QStringLiteral("result-win"), size, language);
    });
    pages.finishedMatch("loss", std::nullopt, "fire-earth", "water-mind");
    everywhere([&](QSize size, const QString &language) {
        pages.result(QStringLiteral("result-loss"), size, language);
    });

    // Six chapters won, the sixth's decision open: the story result and the campaign screen.
    Json chapters = Json::array();
    for (int chapter = 1; chapter <= 6; ++chapter)
        chapters.push_back(chapter);
    progress["completed_chapters"] = chapters;
    progress["wins"] = 6;
    pages.progress(progress);
    // Stays the controller's match to the end, so the large-text result page below shows this win
    // too.
    pages.finishedMatch("win", 6, "water-earth", "fire-air");
    everywhere([&](QSize size, const QString &language) {
        pages.result(QStringLiteral("result-story-win"), size, language);
    });
    everywhere([&](QSize size, const QString &language) {
        pages.storyScreen(QStringLiteral("story-decision"), size, language);
    });
    // Large text: the campaign's cramped layout (one scrolling column, the heading under the
    // picture), the reader and the story result.
    ui::displaySettings().setTextScaleOverride(1.3);
    everywhere([&](QSize size, const QString &language) {
        pages.storyScreen(QStringLiteral("story-decision-text130"), size, language);
        pages.reader(QStringLiteral("reader-picture-text130"), QStringLiteral("witness-1.intro"), 4,
                     size, language);
        pages.result(QStringLiteral("result-story-win-text130"), size, language);
    });

    // Puts back the shared scale and language before the controller is taken down.
    ui::displaySettings().setTextScaleOverride(1.0);
    controller->locale(QStringLiteral("en"));
    controller->dispose();
    facade->close();
    // Watches the controller without owning it. The two resets drop the owners held here;
    // everywhere refers to the local pointer and holds no share. The wait gives work still in
    // flight time to let go while the service is running, since service is destroyed only on
    // return.
    const std::weak_ptr<GameController> gone = controller;
    controller.reset();
    pages.controller.reset();
    waitFor([&] { return gone.expired(); }, 5000);
    return pages.ok;
}

} // namespace gallery
