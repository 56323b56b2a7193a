#pragma once

#include "service/json.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace keld {

using Fields = std::vector<std::pair<std::string, std::string>>;

// A parsed HTTP request, free of the transport: the server fills it from Beast's message.
struct Request
{
    std::string method;                // "GET", "POST", ...
    std::string target;                // as received
    std::string rawPath;               // target without the query
    std::vector<std::string> segments; // percent-decoded segments below the API prefix
    std::string path;                  // the segments joined with "/" (fault rules, logs)
    Fields query;                      // percent-decoded, in order
    Fields headers;                    // lower-case names, in order
    std::string body;
    std::string source; // the peer's address ("127.0.0.1"), for per-source limits

    // First value of a header (name in lower case) or of a query key, or null.
    const std::string *header(std::string_view lowerName) const;
    const std::string *queryValue(std::string_view key) const;
};

// A stream frame held back because a reply carries the same room revision to the same player.
// It goes out after all when the reply is dropped before it was written in full: a broken
// connection, or a reply that test control holds back or replaces.
class WithheldFrame
{
public:
    explicit WithheldFrame(std::function<void()> send)
        : m_send(std::move(send))
    {}
    WithheldFrame(const WithheldFrame &) = delete;
    WithheldFrame &operator=(const WithheldFrame &) = delete;
    ~WithheldFrame() { send(); }

    // The reply reached the socket whole: the frame is not needed.
    void replyWritten() { m_send = nullptr; }
    // Sends the frame now, once.
    void send();

private:
    std::function<void()> m_send;
};

// A route's answer: data for a 200 reply, or an error code with its status.
struct Reply
{
    int status = 200;
    Json data;
    std::string rawData; // non-empty: "data" already serialised (hot paths skip a JSON tree)
    // Serialised "data" shared with its owner (a room's snapshot text), taken before rawData.
    std::shared_ptr<const std::string> sharedData;
    std::string error; // non-empty: {"wire_version":1,"error":error}
    Fields headers;
    // The frame this reply stands in for, if any; see WithheldFrame.
    std::shared_ptr<WithheldFrame> withheldFrame;

    static Reply ok(Json data = Json::object());
    static Reply failure(int status, std::string code);

    // The serialised "data" this reply carries, empty when it has only the tree.
    std::string_view rawText() const { return sharedData ? *sharedData : rawData; }

    // The reply envelope, compact.
    std::string envelope() const;
    void appendEnvelope(std::string &out) const;
};

// Percent-decoding of one path segment or query part; none for a malformed escape.
bool percentDecode(std::string_view text, std::string &out, bool plusIsSpace);

// Splits "a=1&b=2" into decoded pairs; false on a malformed escape.
bool parseQuery(std::string_view text, Fields &out);

} // namespace keld
