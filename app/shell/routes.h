#pragma once

#include "app/kit/ports.h"
#include "app/kit/widgets.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class Controls;
class GameController;

namespace shell {

// What a screen is built with.
struct ScreenContext
{
    std::shared_ptr<GameController> controller;
    Controls *controls = nullptr;
    // The clipboard, the URL launcher and the root window's snack bar.
    ui::Ports ports;
};

// The screen keys the root window routes to; "home" stands for itself and every other key.
const QStringList &routedKeys();
// The key whose view shows for a screen key: the key itself when routed, else "home".
QString routedKey(const QString &screenKey);

// Makes the view of a routed key. A screen that is not built yet is a placeholder page naming
// its key with a way home.
using ScreenFactory = std::function<QWidget *(const ScreenContext &)>;
QWidget *makeScreen(const QString &routedKey, const ScreenContext &context);
// Puts a screen's factory in the table, replacing the one registered for that key before; an
// empty factory takes the key out again. The game's screens are put there in one place,
// app::registerScreens, before start-up makes the root window. The root window owns the widget a
// factory gives and deletes it when the screen key changes; a factory that returns null shows
// the placeholder.
void registerScreen(const QString &routedKey, ScreenFactory factory);

// The page shown for a key whose screen is not built yet: the key, the invitation code the
// friend screen would take, and a way home. Its home version lists the screens to go to.
class PlaceholderScreen final : public QWidget
{
    Q_OBJECT

public:
    PlaceholderScreen(QString key, std::shared_ptr<GameController> controller,
                      QWidget *parent = nullptr);
    QString key() const { return m_key; }
    void refresh();

private:
    QString m_key;
    std::weak_ptr<GameController> m_controller;
    ui::TextLabel *m_status = nullptr;
    ui::OstleButton *m_home = nullptr;
};

} // namespace shell
