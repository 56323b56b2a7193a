#pragma once

// What the keld-service fuzz targets share: a fresh service per input (in-memory database, fixed
// seed, no sockets) with two bootstrapped accounts, and a runner for a script of requests, each
// parsed and dispatched exactly as the server does after reading it, or handed to the stream
// hook as an upgrade. Every reply and every pushed frame must be a well-formed envelope.
//
// Script: requests separated by a NUL byte, each
//   METHOD SP TARGET LF (NAME ":" SP VALUE LF)* LF BODY
// with METHOD "STREAM" for a stream upgrade. In targets and header values "$A" and "$B" stand
// for the two accounts' authorisations ("Keld id:secret"), "$ROOM" for the last room id a reply
// named, "$CODE" for the last room code and "$ACCOUNT" for the first account's id.

#include "service/service.h"
#include "service/stream.h"

#include <boost/asio/io_context.hpp>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vorn_fuzz {

inline void fail(const char *what, const std::string &detail)
{
    std::fprintf(stderr, "vorn-fuzz: %s: %s\n", what, detail.c_str());
    std::abort();
}

// A frame or reply the service writes must be an object with "wire_version" 1.
inline void checkEnvelope(const std::string &text)
{
    Json json;
    try {
        json = Json::parse(text);
    } catch (const Json::exception &error) {
        fail("ill-formed envelope", text.substr(0, 200));
    }
    const auto version = json.find("wire_version");
    if (!json.is_object() || version == json.end() || *version != 1)
        fail("envelope without wire_version 1", text.substr(0, 200));
}

// A stream as the service sees it, kept in memory.
class MemoryStream final : public keld::StreamConnection
{
public:
    void sendText(std::shared_ptr<const std::string> text) override
    {
        if (!m_open)
            return;
        checkEnvelope(*text);
        ++frames;
    }
    void closeWithError(const std::string &code) override
    {
        if (!m_open)
            return;
        checkEnvelope(Json{{"wire_version", 1}, {"error", code}}.dump());
        close();
    }
    void close() override
    {
        if (!m_open)
            return;
        m_open = false;
        if (onClosed) {
            auto closed = std::move(onClosed);
            closed();
        }
    }
    bool isOpen() const override { return m_open; }

    int frames = 0;

private:
    bool m_open = true;
};

class ServiceHarness
{
public:
    static constexpr std::string_view authA =
        "Keld 0123456789abcdef0123456789abcdef:"
        "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
    static constexpr std::string_view authB =
        "Keld fedcba9876543210fedcba9876543210:"
        "ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100";

    ServiceHarness()
    {
        keld::ServiceOptions options;
        options.databasePath = ":memory:";
        options.seed = 7;
        m_service = std::make_unique<keld::Service>(m_io, options);
        for (std::string_view auth : {authA, authB})
            send("POST /api/keld/v1/auth/bootstrap\nx-keld-version: 1\nauthorization: "
                 + std::string(auth) + "\n\n{}");
    }
    ~ServiceHarness()
    {
        for (const auto &stream : m_streams)
            stream->close();
        m_service.reset();
        m_io.poll();
    }

    // Runs a whole script.
    void script(std::string_view text)
    {
        while (true) {
            const std::size_t end = text.find('\0');
            send(std::string(text.substr(0, end)));
            if (end == std::string_view::npos)
                break;
            text.remove_prefix(end + 1);
        }
    }

    // Runs one request of the script.
    void send(std::string text)
    {
        substitute(text);
        keld::Request request;
        std::size_t line = text.find('\n');
        const std::string first = text.substr(0, line);
        const std::size_t space = first.find(' ');
        if (space == std::string::npos)
            return;
        request.method = first.substr(0, space);
        request.target = first.substr(space + 1);
        while (line != std::string::npos) {
            const std::size_t next = text.find('\n', line + 1);
            const std::string header = text.substr(line + 1, next - line - 1);
            line = next;
            if (header.empty())
                break;
            const std::size_t colon = header.find(": ");
            if (colon == std::string::npos)
                continue;
            std::string name = header.substr(0, colon);
            for (char &c : name)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            request.headers.emplace_back(std::move(name), header.substr(colon + 2));
        }
        if (line != std::string::npos)
            request.body = text.substr(line + 1);

        const bool upgrade = request.method == "STREAM";
        if (upgrade)
            request.method = "GET";
        keld::Area area = keld::Area::Outside;
        std::optional<keld::Reply> reply = m_service->parseTarget(request, area);
        if (!reply && upgrade && m_service->isStream(request, area)) {
            auto stream = std::make_shared<MemoryStream>();
            m_streams.push_back(stream);
            m_service->acceptStream(stream, request);
            m_io.poll();
            return;
        }
        if (!reply) {
            keld::Service::Pending pending;
            reply = m_service->dispatch(request, area, pending);
        }
        m_io.poll();
        if (!reply)
            return; // waits on a test-control rule: none are installed here
        if (reply->status < 200 || reply->status > 599)
            fail("status out of range", std::to_string(reply->status));
        const std::string envelope = reply->envelope();
        checkEnvelope(envelope);
        remember(*reply);
    }

    keld::Service &service() { return *m_service; }

private:
    void substitute(std::string &text) const
    {
        replaceAll(text, "$A", authA);
        replaceAll(text, "$B", authB);
        replaceAll(text, "$ROOM", m_room);
        replaceAll(text, "$CODE", m_code);
        replaceAll(text, "$ACCOUNT", m_account);
    }
    static void replaceAll(std::string &text, std::string_view from, std::string_view to)
    {
        for (std::size_t at = text.find(from); at != std::string::npos;
             at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    }
    void remember(const keld::Reply &reply)
    {
        const Json *data = &reply.data;
        Json parsed;
        if (!reply.rawText().empty()) {
            parsed = Json::parse(reply.rawText(), nullptr, false);
            data = &parsed;
        }
        if (!data->is_object())
            return;
        if (const auto id = data->find("session_id"); id != data->end() && id->is_string())
            m_room = id->get<std::string>();
        if (const auto code = data->find("code"); code != data->end() && code->is_string())
            m_code = code->get<std::string>();
        if (const auto account = data->find("account_id");
            m_account.empty() && account != data->end() && account->is_string())
            m_account = account->get<std::string>();
    }

    boost::asio::io_context m_io;
    std::unique_ptr<keld::Service> m_service;
    std::vector<std::shared_ptr<MemoryStream>> m_streams;
    std::string m_room;
    std::string m_code;
    std::string m_account;
};

} // namespace vorn_fuzz
