// Soak of keld-service: the real binary on a database file, and many accounts playing a mix of bot,
// quick and friend matches with a stream per room, queueing and cancelling, reading their account
// and operations, and guessing pairing codes. Every sample period it prints the service's resident
// memory, the database and its write-ahead log, and its open descriptors.
//
//   bench_service_soak [--service PATH] [--seconds N] [--sample N] [--accounts N]
//
// The service comes from --service or $KELD_SERVICE. It exits 1 when memory, the log or the
// descriptors kept growing after the first third of the run, or when the run played too little.
// The defaults are the short run of the test command; by hand: --seconds 600 --sample 10
// --accounts 64.
#include "service/json.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// Loads one child service process from a single client thread while the main thread measures that
// process from outside, through /proc and file sizes. Each account is a runPlayer coroutine on one
// io_context; it repeats a cycle of request kinds through its Player and hands every room it gets
// to playOut. Both threads share a Tally, written by the clients and printed with each sample. At
// the common end time the player loops run out, which lets the client thread finish. Only after
// joining it does main stop the service, delete the database folder, and judge the collected
// samples with grew.
extern char **environ;

namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

// Times are whole seconds. Samples are taken at 0, sample, 2 * sample and so on, up to the first
// one at or past seconds, so the defaults of 30 and 5 give seven samples, from second 0 to second
// 30.
struct Options
{
    std::string service;
    int seconds = 30;
    int sample = 5;
    int accounts = 24;
};

// The counters are atomic because main prints them while the client thread is still counting. The
// map has no such protection, so main may read it only after joining that thread.
struct Tally
{
    // Counted once per player that saw the finished, saved room, so a quick match between two of
    // these accounts adds two.
    std::atomic<long> matches{0};
    std::atomic<long> commands{0};
    // Counted before the connection is tried, so attempts that got no reply are included.
    std::atomic<long> requests{0};
    std::atomic<long> unexpected{0};
    std::map<std::string, long> kinds; // "status error" of unexpected replies (client thread)
};

// The service process, its port, and where its database lives.
struct Service
{
    pid_t pid = 0;
    unsigned short port = 0;
    std::filesystem::path database;
};

// Spawns the binary with its standard output on a pipe and blocks until the first full line
// arrives, because that line carries the port. The service is asked to listen on port 0, which
// lets the kernel pick a free one. Any failure is thrown to main.
Service startService(const Options &options)
{
    Service service;
    // The process id keeps simultaneous runs apart. Ids get reused, so a folder left under the
    // same name is deleted first and the database starts out empty.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("keld-soak-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    service.database = folder / "keld.db";
    int out[2];
    if (pipe(out) != 0)
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // The child has no use for the read end; closing it there leaves this process as the pipe's
    // only reader.
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string database = service.database.string();
    std::vector<std::string> arguments = {
        options.service, "--listen", "127.0.0.1:0", "--db", database,
        "--settle-ms",   "50",       "--turn-ms",   "3000"};
    // posix_spawn wants mutable char pointers ending in a null. They point into the strings of
    // arguments, so that vector must not change or go away before the spawn call.
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // posix_spawn takes the path as given and does not search PATH, so a bare program name works
    // only if it is in the current directory.
    if (posix_spawn(&service.pid, options.service.c_str(), &actions, nullptr, argv.data(), environ)
        != 0)
        throw std::runtime_error("cannot start " + options.service);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to drop its own write end. Otherwise the read loop below would never see end
    // of file when the service exits without printing a line, and the run would hang.
    close(out[1]);
    std::string line;
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    const std::size_t colon = line.rfind(':');
    if (colon == std::string::npos)
        throw std::runtime_error("no listening line from the service: " + line);
    service.port = static_cast<unsigned short>(std::stoi(line.substr(colon + 1)));
    // Later output is not read; the pipe stays open so the service never writes to a closed one.
    return service;
}

// Rounds down to whole kB and reports 0 for a file that cannot be read, such as a write-ahead log
// that does not exist yet.
long fileKilobytes(const std::filesystem::path &path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<long>(size / 1024);
}

// One row of the printed table. The database size is only reported, since saved matches may add to
// it; grew looks at the other three measurements.
struct Sample
{
    int second = 0;
    long rssKb = 0;
    long databaseKb = 0;
    long walKb = 0;
    long descriptors = 0;
};

Sample sampleOf(const Service &service, int second)
{
    Sample sample;
    sample.second = second;
    std::ifstream status("/proc/" + std::to_string(service.pid) + "/status");
    // The line looks like "VmRSS:    20480 kB". Dropping its first six characters leaves a number
    // that stol reads past the leading blanks, stopping before the unit. The field stays 0 if no
    // such line is found.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            sample.rssKb = std::stol(line.substr(6));
    sample.databaseKb = fileKilobytes(service.database);
    sample.walKb = fileKilobytes(service.database.string() + "-wal");
    std::error_code error;
    // The error-code overloads are used for both opening and advancing, so a process that vanishes
    // during the count ends the loop instead of throwing.
    for (auto it = std::filesystem::directory_iterator(
             "/proc/" + std::to_string(service.pid) + "/fd", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        ++sample.descriptors;
    return sample;
}

// The path with each id (a long hexadecimal segment) and the query left out.
std::string routeOf(const std::string &path)
{
    // Folds paths that differ only in their ids into one key of Tally::kinds. For example,
    // sessions/0123456789abcdef/leave?x=1 becomes sessions/{id}/leave. A segment needs at least 16
    // characters, all lowercase hexadecimal, so ordinary words stay as they are.
    std::string route;
    std::size_t begin = 0;
    const std::string bare = path.substr(0, path.find('?'));
    while (begin <= bare.size()) {
        // After the last slash find returns npos, which min turns into the end of the string. The
        // final segment is then handled like the others, and begin moves one past the size, which
        // ends the loop.
        const std::size_t end = std::min(bare.find('/', begin), bare.size());
        const std::string segment = bare.substr(begin, end - begin);
        const bool id = segment.size() >= 16
                        && segment.find_first_not_of("0123456789abcdef") == std::string::npos;
        route += (begin ? "/" : "") + (id ? std::string("{id}") : segment);
        begin = end + 1;
    }
    return route;
}

// Takes the low four bits of one engine draw for each digit, so the same seed gives the same text
// on every run.
std::string randomHex(std::mt19937_64 &engine, int digits)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < digits; ++i)
        out.push_back(hex[engine() & 0xf]);
    return out;
}

// A default Reply, with status 0 and null JSON, stands for an exchange that failed. The accessors
// check presence and type before reading, so they return null or an empty string for such a reply,
// for a body that is not JSON, and for an unexpected shape.
struct Reply
{
    int status = 0;
    Json json;
    std::string route; // method and path with ids left out, to name an unexpected reply
    Json data() const { return json.is_object() && json.contains("data") ? json["data"] : Json(); }
    // The "status" member of the data ("waiting", "matched", ...), or empty.
    std::string matchStatus() const
    {
        const Json value = data();
        return value.is_object() && value.contains("status") && value["status"].is_string()
                   ? value["status"].get<std::string>()
                   : std::string();
    }
    std::string sessionId() const
    {
        const Json value = data();
        return value.is_object() && value.contains("session_id") && value["session_id"].is_string()
                   ? value["session_id"].get<std::string>()
                   : std::string();
    }
    std::string error() const
    {
        return json.is_object() && json.contains("error") && json["error"].is_string()
                   ? json["error"].get<std::string>()
                   : std::string();
    }
};

// One account with its own keep-alive connection.
class Player
{
public:
    Player(net::any_io_executor executor, unsigned short port, std::string authorization,
           Tally &tally)
        : m_socket(executor)
        , m_port(port)
        , m_authorization(std::move(authorization))
        , m_tally(tally)
    {}

    // One request. A connection the service closed meanwhile (idle time-out) is opened again
    // before sending; once sent, a request is never sent again, since the service may have acted
    // on it: a lost reply counts as unexpected (status 0).
    net::awaitable<Reply> call(const char *method, const std::string &path, const Json &body = {})
    {
        Reply reply = co_await attempt(method, path, body);
        reply.route = std::string(method) + " " + routeOf(path);
        co_return reply;
    }

    // True when the keep-alive connection is still open on the service's side.
    bool connectionAlive()
    {
        // Peeks without blocking or consuming anything. An open, quiet connection answers EAGAIN;
        // a return of 0 means the service closed it. Unread bytes also count as not alive, because
        // between requests none are due and they would be taken for the start of the next reply.
        char byte = 0;
        const ssize_t peeked = ::recv(m_socket.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        return peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }

    // Does one exchange on the player's single socket and buffer, so calls on one Player must not
    // overlap. path and body are references kept across suspension points; the caller has to await
    // the call in the same expression that creates any temporaries passed to it.
    net::awaitable<Reply> attempt(const char *method, const std::string &path, const Json &body)
    {
        // A null body is sent as Content-Length: 0 and not as the text "null".
        const std::string text = body.is_null() ? std::string() : body.dump();
        std::string request = std::string(method) + " /api/keld/v1/" + path
                              + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                                "X-Keld-Version: 1\r\nAuthorization: "
                              + m_authorization + "\r\nContent-Length: "
                              + std::to_string(text.size()) + "\r\n\r\n" + text;
        ++m_tally.requests;
        try {
            if (m_socket.is_open() && !connectionAlive()) {
                boost::system::error_code ignored;
                m_socket.close(ignored);
                // Bytes left from the old connection must go with it, or they would be parsed as
                // the head of the first reply on the new one.
                m_buffer.consume(m_buffer.size());
            }
            if (!m_socket.is_open()) {
                co_await m_socket.async_connect({net::ip::make_address("127.0.0.1"), m_port},
                                                net::use_awaitable);
                m_socket.set_option(tcp::no_delay(true));
            }
            co_await net::async_write(m_socket, net::buffer(request), net::use_awaitable);
            // The read may run past the blank line and already bring in part of the body. That is
            // why only the missing rest is requested below: with a length of 500 and 120 bytes
            // buffered, 380 more are read.
            const std::size_t headerLength =
                co_await net::async_read_until(m_socket, m_buffer, "\r\n\r\n", net::use_awaitable);
            std::string head(net::buffers_begin(m_buffer.data()),
                             net::buffers_begin(m_buffer.data())
                                 + static_cast<std::ptrdiff_t>(headerLength));
            m_buffer.consume(headerLength);
            Reply reply;
            // In "HTTP/1.1 200 OK" the status is the three characters from index 9. Text that is
            // not a number makes stoi throw, which lands in the handler below like a lost
            // connection.
            reply.status = std::stoi(head.substr(9, 3));
            std::size_t length = 0;
            for (const char *name : {"Content-Length: ", "content-length: "})
                if (const std::size_t at = head.find(name); at != std::string::npos)
                    length = std::stoul(head.substr(at + std::char_traits<char>::length(name)));
            if (m_buffer.size() < length)
                co_await net::async_read(m_socket, m_buffer,
                                         net::transfer_exactly(length - m_buffer.size()),
                                         net::use_awaitable);
            const std::string bodyText(net::buffers_begin(m_buffer.data()),
                                       net::buffers_begin(m_buffer.data())
                                           + static_cast<std::ptrdiff_t>(length));
            m_buffer.consume(length);
            // The last argument turns exceptions off, so an empty or malformed body gives a
            // discarded value, and the HTTP status is still returned.
            reply.json = Json::parse(bodyText, nullptr, false);
            co_return reply;
        } catch (const std::exception &) {
            // After a failure the position in the byte stream is unknown, so the connection is
            // given up and the next attempt connects afresh.
            boost::system::error_code ignored;
            m_socket.close(ignored);
            m_buffer.consume(m_buffer.size());
            co_return Reply{};
        }
    }

    // A stream on the room, read and dropped until closed.
    net::awaitable<std::shared_ptr<tcp::socket>> openStream(const std::string &roomId)
    {
        auto stream = std::make_shared<tcp::socket>(m_socket.get_executor());
        boost::system::error_code error;
        co_await stream->async_connect({net::ip::make_address("127.0.0.1"), m_port},
                                       net::redirect_error(net::use_awaitable, error));
        // A failed connect is not reported. playOut follows the match by polling, so it can go on
        // without the stream.
        if (error)
            co_return stream;
        const std::string upgrade = "GET /api/keld/v1/stream?session_id=" + roomId
                                    + " HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: "
                                      "Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                      "Sec-WebSocket-Version: 13\r\nAuthorization: "
                                    + m_authorization + "\r\n\r\n";
        co_await net::async_write(*stream, net::buffer(upgrade),
                                  net::redirect_error(net::use_awaitable, error));
        // The reader runs detached and holds its own shared_ptr, so the socket outlives this call.
        // It ends at the first read error, which includes the caller closing the socket.
        net::co_spawn(
            stream->get_executor(),
            [stream]() -> net::awaitable<void> {
                std::array<char, 8192> chunk;
                boost::system::error_code readError;
                while (!readError)
                    co_await stream->async_read_some(
                        net::buffer(chunk), net::redirect_error(net::use_awaitable, readError));
            },
            net::detached);
        co_return stream;
    }

    Tally &tally() { return m_tally; }

private:
    tcp::socket m_socket;
    net::streambuf m_buffer;
    unsigned short m_port;
    std::string m_authorization;
    Tally &m_tally;
};

// Suspends only the calling coroutine. A blocking sleep here would stall every player, as they all
// share one thread.
net::awaitable<void> pause(std::chrono::milliseconds duration)
{
    net::steady_timer timer(co_await net::this_coro::executor, duration);
    co_await timer.async_wait(net::use_awaitable);
}

// Plays the room to its saved result with the first card of each hand, then leaves it; stops
// at the end of the run (a running match then stays, which its turn timer finishes).
net::awaitable<void> playOut(Player &player, const std::string &roomId, Clock::time_point end)
{
    const std::string path = "sessions/" + roomId;
    auto stream = co_await player.openStream(roomId);
    co_await player.call("POST", path + "/ready", Json::object());
    bool finished = false;
    // The step limit bounds a room that never finishes: 400 waits of 50 ms are about 20 seconds,
    // plus the time of the requests.
    for (int step = 0; step < 400 && Clock::now() < end; ++step) {
        const Reply room = co_await player.call("GET", path);
        const Json snapshot = room.data();
        if (!snapshot.is_object())
            break;
        const Json &state = snapshot["state"];
        // A finished match that is not saved yet falls through to the pause below and is polled
        // again, so a counted match is one the service reported as saved.
        if (state["status"] == "finished" && state["saved"] == true) {
            finished = true;
            break;
        }
        if (state["status"] == "playing" && state["self"]["selected"] == false
            && !state["self"]["hand"].empty()) {
            Json command = Json::object();
            // step only rises, so no two commands of this call share an id. Epoch, revision, round
            // and card all come from the snapshot just fetched. The reply is not examined: if the
            // command is refused, the next pass starts from a new snapshot.
            command["id"] = "c" + std::to_string(step);
            command["epoch"] = snapshot["epoch"];
            command["revision"] = snapshot["revision"];
            command["action"] = {{"type", "choose"},
                                 {"round", state["round"]},
                                 {"card_id", state["self"]["hand"][0]["id"]}};
            co_await player.call("POST", path + "/commands", command);
            ++player.tally().commands;
        } else {
            co_await pause(std::chrono::milliseconds(50));
        }
    }
    co_await player.call("POST", path + "/leave", Json::object());
    boost::system::error_code ignored;
    // Makes the detached reader's pending read fail. Left open, the socket could keep that
    // coroutine, and with it io.run(), going after the players are done.
    stream->close(ignored);
    if (finished)
        ++player.tally().matches;
}

net::awaitable<void> runPlayer(unsigned short port, int index, Clock::time_point end, Tally &tally)
{
    // Every index has its own fixed seed, so accounts differ from each other but repeat from run
    // to run. That causes no clash, since each run starts with a new database.
    std::mt19937_64 engine(static_cast<std::uint64_t>(index) * 7919 + 1);
    Player player(co_await net::this_coro::executor, port,
                  "Keld " + randomHex(engine, 32) + ":" + randomHex(engine, 64), tally);
    co_await player.call("POST", "auth/bootstrap", Json::object());
    // Starting at the index spreads the accounts over the cases below from the outset: accounts 0
    // and 1 begin with bot matches, 2 with the quick queue, 3 with a friend room.
    for (long round = index; Clock::now() < end; ++round) {
        const auto expect = [&](const Reply &reply, int status, int other = 0) {
            if (reply.status != status && reply.status != other) {
                ++tally.unexpected;
                ++tally.kinds[std::to_string(reply.status) + " " + reply.error() + " ("
                              + reply.route + ")"];
            }
        };
        // A room this account was placed in meanwhile (a quick partner found it) is played first.
        const Reply mine = co_await player.call("GET", "sessions/mine");
        expect(mine, 200);
        if (mine.data().is_array() && !mine.data().empty()
            && mine.data()[0].contains("session_id")) {
            co_await playOut(player, mine.data()[0]["session_id"].get<std::string>(), end);
            continue;
        }
        switch (round % 6) {
        case 0:
        case 1: {
            const Json body = {{"mode", "bot"}};
            const Reply created = co_await player.call("POST", "sessions", body);
            expect(created, 200);
            if (created.status == 200)
                co_await playOut(player, created.sessionId(), end);
            break;
        }
        case 2: {
            // Queue until matched (another player or a bot after a few polls), then play.
            const Json ticket = {{"mode", "quick"}, {"ticket_id", randomHex(engine, 16)}};
            // Each poll repeats the same ticket, for at most 20 waits of 200 ms, about 4 seconds.
            // Nothing is cancelled when the polls run out; a room found later turns up in
            // sessions/mine on the next round.
            for (int poll = 0; poll < 20 && Clock::now() < end; ++poll) {
                const Reply reply = co_await player.call("POST", "match", ticket);
                expect(reply, 200);
                if (reply.matchStatus() == "matched") {
                    co_await playOut(player, reply.sessionId(), end);
                    break;
                }
                co_await pause(std::chrono::milliseconds(200));
            }
            break;
        }
        case 3: {
            // A friend room nobody joins, listed and left; a public one the same.
            const char *mode = round % 12 == 3 ? "duel" : "public";
            const Json body = {{"mode", mode}};
            const Reply created = co_await player.call("POST", "sessions", body);
            expect(created, 200);
            expect(co_await player.call("GET", "sessions?mode=public"), 200);
            if (created.status == 200)
                expect(co_await player.call("POST", "sessions/" + created.sessionId() + "/leave",
                                            Json::object()),
                       200);
            break;
        }
        case 4: {
            // A ticket queued once and cancelled.
            const Json ticket = {{"mode", "quick"}, {"ticket_id", randomHex(engine, 16)}};
            const Reply queued = co_await player.call("POST", "match", ticket);
            expect(queued, 200);
            // The very first request may already be matched, and then there is a room to play and
            // not a ticket to cancel.
            if (queued.matchStatus() == "matched")
                co_await playOut(player, queued.sessionId(), end);
            else
                expect(co_await player.call("POST", "match/cancel", ticket), 200);
            break;
        }
        default: {
            // Reads, and a wrong pairing code from a fresh credential (refused or rate limited).
            expect(co_await player.call("GET", "account"), 200);
            expect(co_await player.call("GET", "operations?limit=5"), 200);
            expect(co_await player.call("GET", "ratings/duel?metric=wins&hours=24"), 200);
            // The guesser has its own socket, which closes when this case ends, so every pass also
            // opens and drops one extra connection on the service.
            const std::string id = randomHex(engine, 32);
            Player guesser(co_await net::this_coro::executor, port,
                           "Keld " + id + ":" + randomHex(engine, 64), tally);
            Json redeem = Json::object();
            redeem["code"] = "AAAAAA";
            redeem["target_id"] = id;
            expect(co_await guesser.call("POST", "auth/pair/redeem", redeem), 400, 429);
            co_await pause(std::chrono::milliseconds(100));
            break;
        }
        }
    }
}

Options parse(int argc, char **argv)
{
    Options options;
    // Read before the arguments, so --service overrides the environment.
    if (const char *service = std::getenv("KELD_SERVICE"))
        options.service = service;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // Moves i onto the value, so the loop does not take it for an option of its own.
        const auto next = [&]() -> std::string {
            if (i + 1 >= argc)
                throw std::runtime_error(argument + " needs a value");
            return argv[++i];
        };
        if (argument == "--service")
            options.service = next();
        else if (argument == "--seconds")
            options.seconds = std::stoi(next());
        else if (argument == "--sample")
            options.sample = std::stoi(next());
        else if (argument == "--accounts")
            options.accounts = std::stoi(next());
        else
            throw std::runtime_error("unknown argument " + argument);
    }
    if (options.service.empty())
        throw std::runtime_error("no service: pass --service PATH or set KELD_SERVICE");
    return options;
}

// Growth from the sample at a third of the run to the largest of the last third.
bool grew(const std::vector<Sample> &samples)
{
    // Too few samples to tell a base from a tail, so nothing is judged. This happens when the
    // sample period is as long as the run.
    if (samples.size() < 3)
        return false;
    // With the default seven samples the base is index 2 (second 10) and the tail starts at index
    // 4 (second 20). Taking the peak of the tail catches a rise even if the last sample happens to
    // be low.
    const Sample &base = samples[samples.size() / 3];
    Sample peak;
    for (std::size_t i = 2 * samples.size() / 3; i < samples.size(); ++i) {
        peak.rssKb = std::max(peak.rssKb, samples[i].rssKb);
        peak.walKb = std::max(peak.walKb, samples[i].walKb);
        peak.descriptors = std::max(peak.descriptors, samples[i].descriptors);
    }
    // The checks do not return early, so one run reports every limit it broke. Memory may grow by
    // 8 MB or a fifth of the base, whichever is larger: a base of 20000 kB allows 8192 kB more,
    // one of 100000 kB allows 20000. The log has a fixed ceiling of 16 MB, and descriptors may
    // rise by 16.
    bool failed = false;
    // Steady play settles into a working size: allow noise, not a trend.
    if (peak.rssKb > base.rssKb + std::max(8L * 1024, base.rssKb / 5)) {
        std::printf("FAIL: resident memory grew from %ld kB to %ld kB\n", base.rssKb, peak.rssKb);
        failed = true;
    }
    // Checkpoints keep the log near its automatic limit (1000 pages).
    if (peak.walKb > 16 * 1024) {
        std::printf("FAIL: the write-ahead log reached %ld kB\n", peak.walKb);
        failed = true;
    }
    if (peak.descriptors > base.descriptors + 16) {
        std::printf("FAIL: open descriptors grew from %ld to %ld\n", base.descriptors,
                    peak.descriptors);
        failed = true;
    }
    return failed;
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    Service service;
    // Exit status 2 marks a run that could not start, apart from the 1 of a failed check.
    try {
        options = parse(argc, argv);
        service = startService(options);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "soak: %s\n", error.what());
        return 2;
    }
    // Declared before the io_context and so destroyed after it, because the coroutines hold
    // references to the tally.
    Tally tally;
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(options.seconds);
    net::io_context io(1);
    // The players are only queued here and first run when the client thread calls io.run(). They
    // must be queued before that, since run() returns at once when there is no work. An exception
    // that escapes a player ends that player and counts as one unexpected event.
    for (int i = 0; i < options.accounts; ++i)
        net::co_spawn(io, runPlayer(service.port, i, end, tally),
                      [&tally](std::exception_ptr failure) {
                          if (failure)
                              ++tally.unexpected;
                      });
    std::thread clients([&io] { io.run(); });

    std::printf("second,rss_kb,db_kb,wal_kb,fds,matches,commands,requests,unexpected\n");
    std::vector<Sample> samples;
    for (int second = 0;; second += options.sample) {
        // Waits for an absolute time, so the time spent sampling and printing does not add up to a
        // drift.
        std::this_thread::sleep_until(start + std::chrono::seconds(second));
        const Sample sample = sampleOf(service, second);
        samples.push_back(sample);
        std::printf("%d,%ld,%ld,%ld,%ld,%ld,%ld,%ld,%ld\n", second, sample.rssKb, sample.databaseKb,
                    sample.walKb, sample.descriptors, tally.matches.load(), tally.commands.load(),
                    tally.requests.load(), tally.unexpected.load());
        std::fflush(stdout);
        if (second >= options.seconds)
            break;
    }
    // Returns once every player has passed the end time and finished its last requests, so the
    // service must stay up until then.
    clients.join();
    kill(service.pid, SIGTERM);
    int status = 0;
    // Waits for the process to be gone before its folder is deleted, so it is not still writing
    // there.
    waitpid(service.pid, &status, 0);
    std::filesystem::remove_all(service.database.parent_path());

    for (const auto &[kind, count] : tally.kinds)
        std::printf("unexpected: %ld x %s\n", count, kind.c_str());
    bool failed = grew(samples);
    // A run that played nothing proves nothing.
    if ((tally.matches < options.accounts || tally.unexpected > tally.requests / 100)) {
        // The match minimum is a total over all accounts, not one for each. The division is in
        // whole numbers: 5000 requests tolerate 50 unexpected replies, and fewer than 100 requests
        // tolerate none.
        std::printf("FAIL: %ld matches, %ld unexpected replies of %ld requests\n",
                    tally.matches.load(), tally.unexpected.load(), tally.requests.load());
        failed = true;
    }
    return failed ? 1 : 0;
}
