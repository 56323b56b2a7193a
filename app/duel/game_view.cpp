#include "app/duel/game_view.h"

#include "app/core/detached.h"
#include "app/kit/images.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPointer>

#include <stdexcept>

namespace duel {

namespace {

QCoro::Task<QImage> readImage(QString path)
{
    // The bytes come from the app's asset bundle; a refused path or an unreadable file is an error
    // the object that asked swallows.
    QImage image = ui::images().image(GameImageCache::prefix + path);
    if (image.isNull())
        throw std::runtime_error("missing picture " + path.toStdString());
    co_return image;
}

} // namespace

QCoro::Task<QImage> GameImageCache::load(QString path)
{
    auto found = m_entries.find(path);
    if (found == m_entries.end()) {
        ++m_started;
        found = m_entries.insert(path, keld_client::SharedTask<QImage>::start(readImage(path)));
    }
    // A copy: the entry may be dropped (clear()) while this request waits.
    keld_client::SharedTask<QImage> entry = *found;
    co_return co_await entry;
}

GameImageCache &gameImages()
{
    static GameImageCache cache;
    return cache;
}

GameView::GameView(std::shared_ptr<GameObject> game, QWidget *parent)
    : QWidget(parent)
    , m_game(std::move(game))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_NoSystemBackground);
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(frameInterval);
    connect(&m_timer, &QTimer::timeout, this, &GameView::tick);
}

GameView::~GameView() = default;

void GameView::setGame(std::shared_ptr<GameObject> game)
{
    if (game == m_game)
        return;
    m_game = std::move(game);
    if (m_game)
        m_game->setViewportSize(size());
    if (isVisible())
        startLoad();
    wake();
    update();
}

void GameView::startLoad()
{
    if (!m_game || m_game->m_loadStarted)
        return;
    m_game->m_loadStarted = true;
    // The view may go before the load ends; the object is kept alive by the load itself.
    std::shared_ptr<GameObject> game = m_game;
    QPointer<GameView> view(this);
    detached::start(
        [](std::shared_ptr<GameObject> game, QPointer<GameView> view) -> QCoro::Task<> {
            co_await game->onLoad();
            game->m_loaded = true;
            if (view && view->m_game == game)
                view->wake();
        }(std::move(game), std::move(view)),
        "game object load");
}

void GameView::wake()
{
    if (!m_game || !isVisible() || !m_game->animating()) {
        m_timer.stop();
        return;
    }
    if (!m_timer.isActive()) {
        m_clock.restart();
        m_timer.start();
    }
    repaintDirty();
}

void GameView::advance(double seconds)
{
    if (!m_game)
        return;
    seconds = std::min(std::max(seconds, 0.0), maxCatchUp);
    // What is left after whole steps may be a rounding crumb: it is not a step of its own.
    while (seconds > 1e-9) {
        const double step = std::min(seconds, maxStep);
        m_game->update(step);
        seconds -= step;
    }
    repaintDirty();
}

void GameView::tick()
{
    const double seconds = m_clock.isValid() ? m_clock.restart() / 1000.0 : 0;
    advance(seconds);
    if (!m_game || !m_game->animating())
        m_timer.stop();
}

void GameView::repaintDirty()
{
    // Only the area the flash covered last and covers now changes.
    const QRectF now = m_game ? m_game->dirtyRect() : QRectF();
    const QRect region = now.united(m_lastDirty).toAlignedRect().adjusted(-1, -1, 1, 1);
    m_lastDirty = now;
    if (!region.isEmpty())
        update(region);
}

void GameView::paintEvent(QPaintEvent *)
{
    if (!m_game)
        return;
    QPainter painter(this);
    m_game->render(painter);
}

void GameView::resizeEvent(QResizeEvent *)
{
    if (m_game)
        m_game->setViewportSize(size());
    m_lastDirty = rect();
    repaintDirty();
}

void GameView::showEvent(QShowEvent *)
{
    startLoad();
    // Time spent hidden never counts: the first frame after showing advances by almost nothing.
    m_clock.invalidate();
    m_timer.stop();
    wake();
}

void GameView::hideEvent(QHideEvent *)
{
    m_timer.stop();
}

} // namespace duel
