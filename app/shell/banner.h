#pragma once

#include "app/core/i18n.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class GameController;
class QTimer;

namespace ui {
class OstleButton;
class TextLabel;
} // namespace ui

namespace app {

// The banner's code: "CONNECTION_REPLACED" while the room is marked replaced, else the error.
std::optional<QString> bannerCode(const std::optional<QString> &error, bool replaced);
// The text key of a banner code.
QString bannerKey(const QString &code);
// The banner's text for a code through lookup; the text of "service_error" when the code's key
// has no text (the lookup gives the key back).
QString bannerText(const QString &code, const std::function<QString(const QString &)> &lookup);
// The banner's text for the controller's state (empty when the banner is not shown).
QString errorMessage(const GameController &controller);
// Whether the banner shows: an error, or a replaced room (either flag).
bool bannerShown(const GameController &controller);

} // namespace app

namespace shell {

// The error banner above every screen: the text and a retry button that runs the controller's
// retry, disabled while the controller is busy. Updates in place on refresh().
class Banner final : public QWidget
{
    Q_OBJECT

public:
    explicit Banner(std::shared_ptr<GameController> controller, QWidget *parent = nullptr);
    void refresh();
    QString text() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::weak_ptr<GameController> m_controller;
    ui::TextLabel *m_text = nullptr;
    ui::OstleButton *m_retry = nullptr;
};

// A short notice at the bottom of the window over everything else, gone after a few seconds; a
// new notice replaces the one shown.
class SnackBar final : public QWidget
{
    Q_OBJECT

public:
    explicit SnackBar(QWidget *window, std::chrono::milliseconds duration);
    void show(const QString &text);
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QString m_text;
    QTimer *m_timer = nullptr;
};

} // namespace shell
