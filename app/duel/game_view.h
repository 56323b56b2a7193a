#pragma once

#include "service-client/async.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace duel {

// The pictures a game object draws, asked for by their path under "assets/images/" and read from
// the app's asset folder. One entry per path: the first request starts the load, requests while it
// runs share it, and once it is done the entry answers at once. A failed load stays failed.
class GameImageCache final
{
public:
    static inline const QString prefix = QStringLiteral("assets/images/");

    // The picture of prefix + path; throws when it cannot be read or decoded.
    QCoro::Task<QImage> load(QString path);
    // How many loads were started (one per path).
    int started() const { return m_started; }
    void clear() { m_entries.clear(); }

private:
    QHash<QString, keld_client::SharedTask<QImage>> m_entries;
    int m_started = 0;
};

// The game cache of the app.
GameImageCache &gameImages();

// An object of the frame loop: loaded once before its first frame, then advanced and drawn each
// frame while the view that hosts it is shown. It adds nothing to the view's own children.
class GameObject
{
public:
    virtual ~GameObject() = default;

    // Run once per object, before its first frame (by the first view that shows it).
    virtual QCoro::Task<> onLoad() { co_return; }
    // Advances by dt seconds.
    virtual void update(double dt) = 0;
    // Draws the frame; the viewport is the hosting view's size in logical pixels.
    virtual void render(QPainter &painter) = 0;
    // Whether frames change the picture; a view stops its ticks while they do not.
    virtual bool animating() const = 0;
    // The area of the viewport the last render drew, so a view repaints only that.
    virtual QRectF dirtyRect() const { return {QPointF(0, 0), m_viewport}; }

    QSizeF viewportSize() const { return m_viewport; }
    void setViewportSize(QSizeF size) { m_viewport = size; }

    bool loadStarted() const { return m_loadStarted; }
    bool loaded() const { return m_loaded; }

private:
    friend class GameView;
    QSizeF m_viewport;
    bool m_loadStarted = false;
    bool m_loaded = false;
};

// Hosts a game object in a screen's layout, filling its box: ignores the pointer, never takes
// focus. While shown and the object animates, a frame timer advances it by the real time since
// the last frame, split into steps of at most maxStep seconds (a stalled loop catches up at most
// maxCatchUp). The clock starts again whenever the view is shown, so time spent hidden never
// counts. Call wake() when the object starts animating (a new reveal).
class GameView final : public QWidget
{
    Q_OBJECT

public:
    static constexpr double maxStep = 1.0 / 30;
    static constexpr double maxCatchUp = 0.25;
    static constexpr int frameInterval = 16;

    explicit GameView(std::shared_ptr<GameObject> game, QWidget *parent = nullptr);
    ~GameView() override;

    GameObject *game() const { return m_game.get(); }
    void setGame(std::shared_ptr<GameObject> game);
    // Starts the frame timer again if the object animates.
    void wake();
    // Advances the object by seconds in capped steps and repaints what changed (the frame tick).
    void advance(double seconds);
    bool ticking() const { return m_timer.isActive(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void tick();
    void startLoad();
    void repaintDirty();

    std::shared_ptr<GameObject> m_game;
    QTimer m_timer;
    QElapsedTimer m_clock;
    QRectF m_lastDirty;
};

} // namespace duel
