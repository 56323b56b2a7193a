// The gallery's pages of the ratings screen over fixed boards.
#include "tools/gallery/social_gallery.h"

#include "app/core/api.h"
#include "app/core/controller.h"
#include "app/social/ratings.h"
#include "tools/gallery/connected_game.h"
#include "tools/gallery/pages.h"

#include <QApplication>
#include <QDir>

#include <coroutine>
#include <cstdio>
#include <deque>

namespace gallery {

// Named, not anonymous: the gallery is built as one unit with other pages' helpers.
namespace ratings_pages {

using Json = social::Json;

// Holds the loads a page is shown loading, until the picture is taken.
class Gate final
{
public:
    // Marks the gate open before resuming, so a load that reaches it from then on passes without
    // suspending. The handle is taken out of m_waiter first, so a second call resumes nothing.
    void open()
    {
        m_open = true;
        if (const std::coroutine_handle<> waiter = std::exchange(m_waiter, {}))
            waiter.resume();
    }

    // What a held load awaits: resumed by open(). The awaiter points at the gate, so a copy
    // made by the awaiting task still reaches it.
    struct Opened
    {
        Gate *gate;
        bool await_ready() const noexcept { return gate->m_open; }
        // The gate keeps a single handle: a second load held at the same time would replace the
        // first, which open() could then no longer resume.
        void await_suspend(std::coroutine_handle<> waiter) { gate->m_waiter = waiter; }
        void await_resume() const noexcept {}
    };

private:
    bool m_open = false;
    std::coroutine_handle<> m_waiter;
};

// What the next load of a page answers, in order; the last one repeats.
struct Step
{
    // A Hold does not lead to a board: once released, the load ends with the same error as a
    // Failure, and its reply is not read.
    enum class Kind { Board, Failure, Hold } kind = Kind::Board;
    Json reply;
};

// Needs at least one battle, since the ratio divides by their sum: 14, 3 and 1 give 18 battles and
// a ratio of about 0.78. A null champion leaves the field out.
Json entry(const char *nickname, int wins, int losses, int draws, const char *champion)
{
    Json row = Json::object();
    row["nickname"] = nickname;
    row["wins"] = wins;
    row["losses"] = losses;
    row["draws"] = draws;
    row["battles"] = wins + losses + draws;
    row["win_ratio"] = double(wins) / double(wins + losses + draws);
    if (champion)
        row["champion_id"] = champion;
    return row;
}

// Rows stand in falling order of wins, with the player's own third: 9, 4 and 2 make 15 battles and
// a ratio of 0.6.
Json board(const QString &nickname)
{
    const std::string own = nickname.toStdString();
    Json reply = Json::object();
    reply["board"] = "wins";
    reply["entries"] = Json::array({
        entry("Miradel", 14, 3, 1, "an-kul"),
        entry("Thornwick the Unbending", 11, 6, 0, "selwe"),
        entry(own.c_str(), 9, 4, 2, "brask"),
        entry("Kaska", 8, 1, 0, nullptr),
        entry("Oren Vale", 6, 9, 3, "liora"),
        entry("Ysolde", 5, 2, 0, "solenne"),
        entry("Brannoch", 3, 7, 1, "umbrel"),
    });
    return reply;
}

// The coroutine's frame holds its own share of steps, but only the address of the gate, which must
// therefore outlive a held load.
QCoro::Task<Json> answer(std::shared_ptr<std::deque<Step>> steps, Gate *gate)
{
    // Copied before the pop, which destroys the front element. The script must hold at least one
    // step, as back() on an empty deque is undefined. With a board and then a failure, the first
    // load gets the board and every later one fails.
    const Step step = steps->size() > 1 ? steps->front() : steps->back();
    if (steps->size() > 1)
        steps->pop_front();
    if (step.kind == Step::Kind::Hold) {
        co_await Gate::Opened{gate};
        throw api::ApiError(QStringLiteral("OFFLINE"));
    }
    if (step.kind == Step::Kind::Failure)
        throw api::ApiError(QStringLiteral("OFFLINE"));
    co_return step.reply;
}

struct Pages
{
    QString dir;
    std::shared_ptr<GameController> controller;
    bool ok = true;

    // Shows the page over steps, lets it settle, then runs then() and saves the picture.
    void page(const QString &name, QSize size, std::deque<Step> script,
              const std::function<void(social::RatingsScreen &)> &then = {})
    {
        // Declared before the window, so it is destroyed after it, and a load still held has a
        // gate to return to.
        Gate gate;
        auto steps = std::make_shared<std::deque<Step>>(std::move(script));
        Gate *held = &gate;
        auto *screen = new social::RatingsScreen(
            controller, [steps, held](QString) { return answer(steps, held); });
        auto window = pageWindow(QStringLiteral("ratings"), screen, size);
        // A fixed number of turns, not a wait for the load to end, because a held load does not
        // end before open() below.
        for (int i = 0; i < 4; ++i)
            QApplication::processEvents();
        if (then)
            then(*screen);
        for (int i = 0; i < 4; ++i)
            QApplication::processEvents();
        ok = writePicture(*window, QDir(dir).filePath(name + QStringLiteral(".png"))) && ok;
        // The picture is taken, so the window goes first and the held load is released afterwards:
        // it runs to its end while the gate still exists, and its error comes too late to show in
        // the picture.
        window.reset();
        gate.open();
        QApplication::processEvents();
    }
};

} // namespace ratings_pages

bool renderRatings(const QString &dir)
{
    ConnectedGame game;
    if (!game.start() || !game.connected()) {
        std::fprintf(stderr, "vornostle-gallery: keld-service did not start; the ratings pages "
                             "need a signed-in player\n");
        return false;
    }
    ratings_pages::Pages pages{dir, game.controller};
    // Each state is built from this untouched copy, so a nickname erased for one page does not
    // carry over to the next.
    const social::Json signedIn = game.controller->profile();
    const auto profile = [&](bool eligible, std::optional<QString> nickname) {
        social::Json changed = signedIn;
        changed["nickname_eligible"] = eligible;
        if (nickname)
            changed["nickname"] = nickname->toStdString();
        else
            changed.erase("nickname");
        game.controller->setProfile(changed);
        game.controller->changed();
    };
    const QList<QSize> sizes{{1920, 1080}, {1280, 720}, {480, 900}};
    for (const char *locale : {"en", "ru"}) {
        game.controller->locale(QString::fromLatin1(locale));
        const QString own = QStringLiteral("Ada");
        for (const QSize size : sizes) {
            const QString suffix =
                QStringLiteral("-%1-%2").arg(sizeName(size), QLatin1String(locale));
            const ratings_pages::Step shown{ratings_pages::Step::Kind::Board,
                                            ratings_pages::board(own)};
            profile(true, own);
            pages.page(QStringLiteral("ratings-loading") + suffix, size,
                       {{ratings_pages::Step::Kind::Hold, {}}});
            pages.page(QStringLiteral("ratings-board") + suffix, size, {shown});
            // The first load takes the board; refresh() then takes the failure, which arrives with
            // rows already loaded.
            pages.page(QStringLiteral("ratings-error") + suffix, size,
                       {shown, {ratings_pages::Step::Kind::Failure, {}}},
                       [](social::RatingsScreen &screen) { screen.refresh(); });
            social::Json empty = social::Json::object();
            empty["board"] = "wins";
            empty["entries"] = social::Json::array();
            pages.page(QStringLiteral("ratings-empty") + suffix, size,
                       {{ratings_pages::Step::Kind::Board, empty}});
            profile(true, std::nullopt);
            pages.page(QStringLiteral("ratings-nickname-form") + suffix, size, {shown});
            profile(false, std::nullopt);
        }
    }
    game.controller->locale(QStringLiteral("en"));
    profile(false, std::nullopt);
    return pages.ok;
}

} // namespace gallery
