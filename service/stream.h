#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace keld {

struct Request;
struct ServiceState;

// One open realtime stream, seen from the service's modules without the transport. Owned by the
// server's WebSocket session; modules keep std::weak_ptr to it. Sending after the stream closed
// does nothing. At most one write is in flight; frames queue in order.
class StreamConnection
{
public:
    virtual ~StreamConnection() = default;

    virtual void sendText(std::shared_ptr<const std::string> text) = 0;
    // Sends *head, *body and tail (text of static storage) as one text frame. A stream that
    // can write the three pieces as they stand overrides this, so a body several frames share (a
    // room's snapshot) is not copied into each; this one joins them.
    virtual void sendParts(std::shared_ptr<const std::string> head,
                           std::shared_ptr<const std::string> body, std::string_view tail)
    {
        std::string text;
        text.reserve(head->size() + body->size() + tail.size());
        text += *head;
        text += *body;
        text += tail;
        sendText(std::make_shared<const std::string>(std::move(text)));
    }
    // Sends {"wire_version":1,"error":code} and closes once it is written.
    virtual void closeWithError(const std::string &code) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    // Labels a module sets (account, room) so test control can find and close the stream.
    std::map<std::string, std::string> tags;
    // Called once, on the service thread, when the stream has ended for whatever reason.
    std::function<void()> onClosed;
};

// Receives every accepted stream together with its upgrade request. It authenticates, answers
// problems with an error frame (closeWithError), and keeps the connection to push frames.
using StreamHook = std::function<void(std::shared_ptr<StreamConnection>, const Request &)>;

} // namespace keld
