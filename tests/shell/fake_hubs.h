/*
 * Gives a test both hubs built around the same Calls object, so input and audio calls can be
 * checked against each other in the order they were made. Methods that return a task go through
 * noted(), while plain ones append to the list directly. Queries, setters and the start of a
 * capture leave no entry. The callbacks, the running capture and the answer to keys are public
 * members, so a test can fire or set them from outside.
 */
#pragma once

// Recording stand-ins for the root window's input and audio hubs: each call is noted, in order,
// in one shared list.
#include "app/shell/hubs.h"

#include <QCoroTask>
#include <QKeyEvent>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace vorn_test {

// What the root window asked of the hubs, in order.
struct Calls
{
    QStringList list;
    void add(const QString &call) { list.append(call); }
};

// A QCoro task runs as soon as it is called, so the entry is made at the call even if the caller
// never awaits it. The arguments are taken by value so that the coroutine frame owns them.
inline QCoro::Task<> noted(std::shared_ptr<Calls> calls, QString call)
{
    calls->add(call);
    co_return;
}

class FakeControls final : public Controls
{
public:
    explicit FakeControls(std::shared_ptr<Calls> calls)
        : m_calls(std::move(calls))
    {}
    // The callback is kept in a public member, which a test calls to act as the real input hub.
    // The parameter has the same name, hence this->.
    void setOnAction(std::function<void(QString)> onAction) override
    {
        this->onAction = std::move(onAction);
    }
    void setOnNotice(std::function<void(QString)> onNotice) override
    {
        this->onNotice = std::move(onNotice);
    }
    QCoro::Task<> start() override { return noted(m_calls, QStringLiteral("controls.start")); }
    QCoro::Task<> stop() override { return noted(m_calls, QStringLiteral("controls.stop")); }
    QCoro::Task<> refreshConnections() override
    {
        return noted(m_calls, QStringLiteral("controls.refresh"));
    }
    void dispose() override { m_calls->add(QStringLiteral("controls.dispose")); }
    bool key(QKeyEvent *event) override
    {
        // Only presses are noted. A release leaves no entry but gets the same answer from
        // consumeKeys.
        if (event->type() == QEvent::KeyPress) {
            m_calls->add(QStringLiteral("controls.key"));
        }
        return consumeKeys;
    }
    void observeKeyboard(QKeyEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            m_calls->add(QStringLiteral("controls.observeKeyboard"));
        }
    }
    void clearKeyboardEvidence() override { m_calls->add(QStringLiteral("controls.clear")); }
    std::optional<input::Capture> capturing() const override { return running; }
    // Noted even when no capture is running.
    void cancelCapture() override
    {
        m_calls->add(QStringLiteral("controls.cancelCapture"));
        running.reset();
    }
    QCoro::Task<> vibration(bool strong) override
    {
        return noted(m_calls, strong ? QStringLiteral("controls.vibration strong")
                                     : QStringLiteral("controls.vibration light"));
    }
    bool keyboardSeen() const override { return false; }
    bool hasGamepad() const override { return false; }
    const input::InputBindings &bindings() const override
    {
        return input::InputBindings::defaults();
    }
    double deadzone() const override { return 0.25; }
    // Leaves no entry in the list. Tests see the capture through capturing() or running, until
    // capture() or cancelCapture() ends it.
    void beginCapture(input::Device device, input::Action action) override
    {
        running = input::Capture{device, action};
    }
    // Whatever input is passed ends the capture. The value is dropped and no binding changes.
    void capture(const QString &) override { running.reset(); }
    void setDeadzone(double) override {}
    void reset() override {}

    std::function<void(QString)> onAction;
    std::function<void(QString)> onNotice;
    // The capture that runs.
    std::optional<input::Capture> running;
    bool consumeKeys = false;

private:
    // Shared with the test, so the entries, such as the one for dispose, can still be read after
    // the hub is gone.
    std::shared_ptr<Calls> m_calls;
};

class FakeAudio final : public GameAudio
{
public:
    explicit FakeAudio(std::shared_ptr<Calls> calls)
        : m_calls(std::move(calls))
    {}
    QCoro::Task<> unlock() override { return noted(m_calls, QStringLiteral("audio.unlock")); }
    QCoro::Task<> sync() override { return noted(m_calls, QStringLiteral("audio.sync")); }
    void observe() override { m_calls->add(QStringLiteral("audio.observe")); }
    // The name becomes part of the entry, so a cue "hit" is noted as "audio.cue hit". The second
    // argument is not recorded.
    QCoro::Task<> cue(QString name, std::optional<QString>) override
    {
        return noted(m_calls, QStringLiteral("audio.cue ") + name);
    }
    QCoro::Task<> line(QString lineId) override
    {
        return noted(m_calls, QStringLiteral("audio.line ") + lineId);
    }
    void stopLine() override { m_calls->add(QStringLiteral("audio.stopLine")); }
    QCoro::Task<> pause() override { return noted(m_calls, QStringLiteral("audio.pause")); }
    void dispose() override { m_calls->add(QStringLiteral("audio.dispose")); }

private:
    std::shared_ptr<Calls> m_calls;
};

} // namespace vorn_test
