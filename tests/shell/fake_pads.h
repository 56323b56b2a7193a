/*
 * A test fills pads_ or calls plug(), and connected() then makes one FakePad for each listed id.
 * All handles write to the single PadLog that the source created. button(), axis(), plug() and
 * unplug() call the subscribed callbacks directly, so their effects have happened when they
 * return. Failures are scripted through failListing and the sets in PadLog, which take effect at
 * the next call.
 */
#pragma once

// A pad source the tests drive by hand: the pads it lists, the inputs and connections it hands
// over, and a log of what was asked of each pad handle.
#include "platform/pad_source.h"

#include <QSet>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace vorn_test {

struct RumbleCall
{
    QString pad;
    std::chrono::milliseconds duration;
    double low = 0;
    double high = 0;
};

struct PadLog
{
    QList<RumbleCall> rumbles;
    // "stop <id>" and "close <id>", in order.
    QStringList calls;
    // Unlike the two lists above, these sets are filled by the test: pad ids that report no
    // rumble, and ids whose rumble calls throw.
    QSet<QString> withoutRumble;
    QSet<QString> failing;
};

class FakePad final : public platform::Pad
{
public:
    FakePad(QString id, std::shared_ptr<PadLog> log)
        : m_id(std::move(id))
        , m_log(std::move(log))
    {}
    // Destroying the handle is what closes a pad, so this entry shows when the code under test let
    // go of it.
    ~FakePad() override { m_log->calls.append(QStringLiteral("close ") + m_id); }
    QString id() const override { return m_id; }
    bool canRumble() override { return !m_log->withoutRumble.contains(m_id); }
    void rumble(std::chrono::milliseconds duration, double low, double high) override
    {
        // Throws before anything is recorded, so rumbles holds only the calls that succeeded.
        if (m_log->failing.contains(m_id)) {
            throw platform::PadError("pad gone");
        }
        m_log->rumbles.append(RumbleCall{m_id, duration, low, high});
    }
    void stopRumble() override
    {
        // Noted before the throw, so an attempt to stop a failing pad can still be seen.
        m_log->calls.append(QStringLiteral("stop ") + m_id);
        if (m_log->failing.contains(m_id)) {
            throw platform::PadError("pad gone");
        }
    }

private:
    QString m_id;
    std::shared_ptr<PadLog> m_log;
};

class FakePadSource final : public platform::PadSource
{
public:
    std::vector<std::unique_ptr<platform::Pad>> connected() override
    {
        if (failListing) {
            throw platform::PadError("no pad library");
        }
        // Each call makes new handles. Listing the same pad twice gives two handles and, in the
        // end, two "close" entries.
        std::vector<std::unique_ptr<platform::Pad>> pads;
        for (const QString &id : pads_) {
            pads.push_back(std::make_unique<FakePad>(id, log));
        }
        return pads;
    }
    void subscribe(std::function<void(const platform::PadEvent &)> onEvent,
                   std::function<void(const QString &, bool)> onConnection) override
    {
        m_onEvent = std::move(onEvent);
        m_onConnection = std::move(onConnection);
    }
    void unsubscribe() override
    {
        m_onEvent = nullptr;
        m_onConnection = nullptr;
    }

    bool subscribed() const { return bool(m_onEvent); }
    void button(const QString &pad, const QString &name, double value)
    {
        // Without a subscriber the input is dropped, not kept for later.
        if (m_onEvent) {
            m_onEvent(platform::PadEvent{pad, platform::PadEvent::Kind::Button, name, value});
        }
    }
    void axis(const QString &pad, const QString &name, double value)
    {
        if (m_onEvent) {
            m_onEvent(platform::PadEvent{pad, platform::PadEvent::Kind::Axis, name, value});
        }
    }
    void plug(const QString &pad)
    {
        // The list changes before the callback runs, so a callback that calls connected() already
        // finds the new pad. The list changes even when nobody is subscribed.
        pads_.append(pad);
        if (m_onConnection) {
            m_onConnection(pad, true);
        }
    }
    void unplug(const QString &pad)
    {
        // Removed before the callback for the same reason. Every entry with this id goes, even if
        // it was plugged in twice.
        pads_.removeAll(pad);
        if (m_onConnection) {
            m_onConnection(pad, false);
        }
    }

    QStringList pads_;
    bool failListing = false;
    // The handles share ownership of the log, so they can still write their "close" entry after
    // the source is gone.
    std::shared_ptr<PadLog> log = std::make_shared<PadLog>();

private:
    std::function<void(const platform::PadEvent &)> m_onEvent;
    std::function<void(const QString &, bool)> m_onConnection;
};

} // namespace vorn_test
