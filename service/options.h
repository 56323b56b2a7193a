#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace keld {

// Every fixed number of the service in one place. The defaults serve play; tests shorten or
// shrink them through flags or the test-control routes rather than sleeping.
struct ServiceOptions
{
    std::string host = "127.0.0.1";
    std::uint16_t port = 8770;
    std::string databasePath;          // ":memory:" for tests
    std::optional<std::uint64_t> seed; // reproducible ids, codes and salts when set
    bool testControl = false;
    std::string apiPrefix = "/api/keld/v1/";

    // Transport limits.
    std::size_t requestBodyLimit = 65536;   // the client never sends more
    std::size_t requestHeaderLimit = 16384; // request line and fields together; trailers alone
    std::size_t requestLineLimit = 8192;    // method, target and version
    std::size_t chunkLineLimit = 1024;      // a chunk's size line with its extensions
    std::size_t jsonDepthLimit = 64;
    std::chrono::milliseconds idleTimeout{30000}; // keep-alive wait for the next request
    std::chrono::milliseconds readTimeout{20000}; // a started request must finish within this
    std::size_t streamFrameLimit = 4096; // clients never send frames; anything larger is hostile

    // Operations feed: cursors are cursorOffset + a rising sequence, as decimal text.
    std::string cursorOffset = "0";
    int operationsPageLimit = 1000;

    // Pairing and devices.
    std::string pairMode = "basic"; // "basic" or "approval"
    std::int64_t pairCodeLifetimeSeconds = 600;
    int deviceLimit = 8;
    int pairFailureLimit = 5;        // failed code attempts per candidate within the window
    int pairSourceFailureLimit = 20; // failed code attempts per source address within the window
    std::int64_t pairFailureWindowSeconds = 60;
    // Wrong code guesses the service checks within a window, from every credential and address
    // together. Past it every attempt is refused as rate limited, unchecked, until the window
    // ends: guessing slows everyone down for a while but never spends a code, and it bounds how
    // many guesses can be made at the live codes however many addresses make them.
    int pairGuessLimit = 200;

    // Deletion: seconds a deletion reports "pending" before "deleted".
    std::int64_t deletionPendingSeconds = 0;

    // Bindings kept verified in memory (the devices used most recently): about 600 bytes each.
    std::size_t bindingCacheLimit = 65536;

    // last_seen of a binding is written at most this often, so reads stay reads.
    std::int64_t lastSeenResolutionSeconds = 60;

    // Rooms: the turn length (at most 15 s), how long a finished result settles before it is
    // saved, and how often an open stream gets a live frame.
    std::int64_t turnMilliseconds = 15000;
    std::int64_t settleMilliseconds = 300;
    std::int64_t liveFrameMilliseconds = 5000;
    // A room still waiting (for its guest or its first ready) closes after this long, and a
    // quick-match ticket nobody polls is dropped after this long.
    std::int64_t waitingRoomMilliseconds = 30 * 60 * 1000;
    std::int64_t ticketIdleMilliseconds = 60 * 1000;

    // Nickname rule.
    int nicknameMaxLength = 24;
};

} // namespace keld
