#include "service/rooms.h"

#include "service/accounts.h"
#include "service/catalog.h"
#include "service/decimal.h"
#include "service/errors.h"
#include "service/identity.h"
#include "service/log.h"
#include "service/operations.h"
#include "service/request.h"
#include "service/route_context.h"
#include "service/router.h"
#include "service/service_state.h"

#include "rules/match.h"

#include <boost/asio/post.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <string_view>
#include <unordered_map>

namespace keld::rooms {

// Literal pieces of the texts written here carry their length, so appending them measures
// nothing.
using namespace std::string_view_literals;

namespace {

constexpr int roomCapacity = 2;
constexpr int quickPollsBeforeBot = 3; // a quick ticket meets a bot after this many waiting polls
constexpr std::int64_t snapshotReuseMs = 20; // a built snapshot answers for this long
constexpr std::size_t commandMemory = 32;    // command ids a member's repeats are known by
constexpr auto sweepPeriod = std::chrono::seconds(10); // waiting rooms and idle tickets
// Woken rooms refreshed in one go before the event loop looks at the sockets again.
constexpr auto wokenSlice = std::chrono::milliseconds(2);

// An applied command as a repeat needs it: its id and a digest of its canonical text, so the same
// id with other content is told apart without keeping the body.
struct SeenCommand
{
    std::string id;
    std::uint64_t digest = 0;
};

// One account in a room. Bots hold a seat in the match but are no members.
struct Member
{
    std::string accountId;
    std::string receiptCursor = "0";        // the cursor of this room's result operation
    std::weak_ptr<StreamConnection> stream; // the newest stream; older ones are replaced
    std::uint64_t generation = 0;           // counts the streams this member opened
    // The member's snapshot text and stream frame of the current revision, built once for both
    // the command's reply and the push; reused only briefly so "server_time" stays current.
    // A change marks it stale; the next snapshot is written over it when nothing else holds it
    // any more (a reply or frame still going out), so it usually allocates nothing.
    std::shared_ptr<std::string> data;
    bool dataStale = true;
    // A stream frame is frameHead (wire version, generation, account), the snapshot text in
    // frameData and a closing brace. frameData is the snapshot its frames of the current
    // revision share, so a live frame repeats the frame as it was.
    std::shared_ptr<const std::string> frameHead;
    std::shared_ptr<const std::string> frameData;
    std::int64_t builtAt = 0;
    std::chrono::steady_clock::time_point pushedAt; // the last frame sent on its stream
    std::int64_t pushedRevision = 0;                // the room revision of that frame
    // The room revision the member's last command reply carried; its stream gets no frame of
    // it unless that reply is dropped unwritten.
    std::int64_t repliedRevision = 0;
    // The member's latest applied commands, oldest first, at most commandMemory; a repeat of an
    // older one is taken as a new command (and refused by the rules when its round has passed).
    std::vector<SeenCommand> commands;

    const SeenCommand *command(std::string_view id) const
    {
        for (const SeenCommand &seen : commands)
            if (seen.id == id)
                return &seen;
        return nullptr;
    }
    void remember(std::string id, std::uint64_t digest)
    {
        if (commands.size() >= commandMemory)
            commands.erase(commands.begin());
        commands.push_back(SeenCommand{std::move(id), digest});
    }
};

struct Room
{
    std::string id;
    std::string code;
    std::string mode;
    std::string epoch;
    bool isPublic = false;
    // The order the room was opened in: the public list shows the oldest waiting room first, so
    // a room keeps its place in the list from one look to the next.
    std::uint64_t opened = 0;
    std::int64_t revision = 1;
    std::unique_ptr<rules::Match> match;
    std::vector<Member> members;
    bool savingBacklog = false;
    bool saved = false;
    bool pushDue = false;       // changed since its members' streams last had a frame
    std::int64_t settleAt = 0;  // service clock, ms
    std::int64_t createdAt = 0; // service clock, ms; a room waiting too long closes
    std::unique_ptr<net::steady_timer> timer;
    // The service-clock time the timer is armed for; empty when it is not armed. A command
    // that leaves the room's next deadline where it was, or moves it later, leaves the timer
    // alone (see schedule).
    std::optional<std::int64_t> wakeAt;

    Member *member(const std::string &account)
    {
        for (Member &m : members)
            if (m.accountId == account)
                return &m;
        return nullptr;
    }
    bool finished() const { return match->status() == rules::Status::Finished; }
    bool settling() const { return finished() && !saved; }
};

struct Ticket
{
    std::string accountId;
    std::string status = "waiting"; // "waiting" or "matched"; a cancelled one is dropped
    std::string roomId;
    int polls = 0;
    std::int64_t touchedAt = 0; // service clock, ms, of the last poll
};

bool isFriendMode(const std::string &mode)
{
    return mode == "duel" || mode == "friend";
}

// The chapter of a "campaign-N" mode when the catalogue has it.
std::optional<int> campaignChapter(const std::string &mode)
{
    const std::optional<int> chapter = rules::campaignChapter(mode);
    if (!chapter || !content::catalogue().chapter(*chapter))
        return std::nullopt;
    return chapter;
}

bool isCode(const std::string &text)
{
    if (text.size() != static_cast<std::size_t>(Random::codeLength))
        return false;
    const std::string_view alphabet = Random::codeAlphabet;
    return std::all_of(text.begin(), text.end(),
                       [&](char c) { return alphabet.find(c) != std::string_view::npos; });
}

// What a command body says, as the route needs it: views into the body or its parsed tree.
struct CommandFields
{
    std::string_view id;
    std::string_view epoch;
    std::string_view revision;
    // Of the body's compact text, so a repeat is known by content, however it was written.
    std::uint64_t digest = 0;
    // The action is a choice: "type" "choose", an integer "round" and a text "card_id".
    bool choice = false;
    std::int64_t round = 0;
    std::string_view card;
};

// The general reading: any JSON text, refused with the usual codes when a field is missing or
// of the wrong kind.
void readCommand(const Json &body, CommandFields &fields)
{
    fields.id = field::requireString(body, "id");
    fields.epoch = field::requireString(body, "epoch");
    fields.revision = field::requireString(body, "revision");
    const Json &action = field::requireObject(body, "action");
    fields.digest = std::hash<std::string>{}(body.dump());
    const auto type = action.find("type");
    const auto round = action.find("round");
    const auto card = action.find("card_id");
    fields.choice = type != action.end() && *type == "choose" && round != action.end()
                    && round->is_number_integer() && card != action.end() && card->is_string();
    if (fields.choice) {
        // An unsigned integer past the signed range is no round either; it is refused as one.
        fields.round =
            round->is_number_unsigned() && round->get<std::uint64_t>() > std::uint64_t(INT64_MAX)
                ? 0
                : round->get<std::int64_t>();
        fields.card = card->get_ref<const std::string &>();
    }
}

// A body in the form clients send: one object without spaces whose members are texts of
// printable ASCII without escapes and integers in their shortest form, "action" one more such
// object, no name twice. Such a text is its own compact JSON, so it is read in place and its
// digest taken from it as it stands. False for any other form, which readCommand then reads.
class CompactReader
{
public:
    explicit CompactReader(std::string_view text)
        : m_text(text)
    {}

    bool atEnd() const { return m_at == m_text.size(); }

    bool take(char c)
    {
        if (m_at >= m_text.size() || m_text[m_at] != c)
            return false;
        ++m_at;
        return true;
    }

    bool text(std::string_view &out)
    {
        if (!take('"'))
            return false;
        const std::size_t start = m_at;
        for (; m_at < m_text.size(); ++m_at) {
            const auto c = static_cast<unsigned char>(m_text[m_at]);
            if (c == '"') {
                out = m_text.substr(start, m_at - start);
                ++m_at;
                return true;
            }
            if (c < 0x20 || c > 0x7e || c == '\\')
                return false;
        }
        return false;
    }

    bool integer(std::int64_t &out)
    {
        const bool negative = take('-');
        const std::size_t start = m_at;
        std::int64_t value = 0;
        for (; m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9'; ++m_at) {
            // Eighteen digits always fit; a longer integer (which may not) is left to the
            // general reading, before it is multiplied.
            if (m_at - start == 18)
                return false;
            value = value * 10 + (m_text[m_at] - '0');
        }
        const std::size_t digits = m_at - start;
        if (digits == 0 || (m_text[start] == '0' && (digits > 1 || negative)))
            return false;
        out = negative ? -value : value;
        return true;
    }

    // A text or an integer, whose value the caller does not need.
    bool scalar()
    {
        std::string_view ignored;
        std::int64_t number = 0;
        return m_at < m_text.size() && m_text[m_at] == '"' ? text(ignored) : integer(number);
    }

    // An object, calling member(name) with the reader on each value.
    template<typename Member>
    bool object(Member member)
    {
        if (!take('{'))
            return false;
        if (take('}'))
            return true;
        std::array<std::string_view, 8> names;
        std::size_t count = 0;
        do {
            std::string_view name;
            if (!text(name) || count == names.size()
                || std::find(names.begin(), names.begin() + count, name) != names.begin() + count)
                return false;
            names[count++] = name;
            if (!take(':') || !member(name))
                return false;
        } while (take(','));
        return take('}');
    }

private:
    std::string_view m_text;
    std::size_t m_at = 0;
};

bool readCompactCommand(std::string_view body, CommandFields &fields)
{
    CompactReader reader(body);
    bool id = false, epoch = false, revision = false, action = false;
    bool type = false, round = false, card = false;
    std::string_view typeText;
    const auto actionMember = [&](std::string_view name) {
        if (name == "type")
            return type = reader.text(typeText);
        if (name == "round")
            return round = reader.integer(fields.round);
        if (name == "card_id")
            return card = reader.text(fields.card);
        return reader.scalar();
    };
    const auto member = [&](std::string_view name) {
        if (name == "id")
            return id = reader.text(fields.id);
        if (name == "epoch")
            return epoch = reader.text(fields.epoch);
        if (name == "revision")
            return revision = reader.text(fields.revision);
        if (name == "action")
            return action = reader.object(actionMember);
        return reader.scalar();
    };
    if (!reader.object(member) || !reader.atEnd() || !id || !epoch || !revision || !action || !type
        || !round || !card)
        return false;
    fields.digest = std::hash<std::string_view>{}(body);
    fields.choice = typeText == "choose";
    return true;
}

class Module final : public std::enable_shared_from_this<Module>
{
public:
    Module(net::io_context &io, ServiceState &state)
        : m_io(io)
        , m_state(state)
        , m_live(io)
        , m_sweep(io)
    {}

    void registerRoutes(Router &router);
    void acceptStream(const std::shared_ptr<StreamConnection> &stream, const Request &request);
    void clockMoved();

private:
    using Handler = Reply (Module::*)(RouteContext &);
    void route(Router &router, const char *method, const char *pattern, Handler handler);

    Reply createRoom(RouteContext &context);
    Reply join(RouteContext &context);
    Reply quickMatch(RouteContext &context);
    Reply cancelMatch(RouteContext &context);
    Reply mine(RouteContext &context);
    Reply lobbies(RouteContext &context);
    Reply getRoom(RouteContext &context);
    Reply events(RouteContext &context);
    Reply ready(RouteContext &context);
    Reply leave(RouteContext &context);
    Reply command(RouteContext &context);

    std::int64_t now() const { return m_state.clock.nowMilliseconds(); }
    Room &newRoom(const std::string &mode, const std::string &hostAccount);
    rules::SeatSetup playerSeat(const std::string &accountId);
    rules::SeatSetup botSeat(const std::string &deckId);
    std::uint64_t matchSeed();
    void startIfReady(Room &room);

    // Room lookup for a member: 404 "session_ended" for an unknown room, 403 "forbidden" for a
    // non-member. Brings the room up to the clock first.
    Room &memberRoom(RouteContext &context, std::string &account);
    // Refusals before an account changes rooms: a result still settling, a running room.
    void requireFree(const std::string &account);
    void leaveFinished(const std::string &account);
    Json roomReply(const Room &room) const;

    // Applies due deadlines and settlement; marks frames due when something changed; re-arms
    // the timer when the next deadline moved.
    void refresh(Room &room);
    // A change bumps the revision at once and marks the room's frames due; they go out as the
    // module's entry point (a route, the room timer, a clock move, a new stream) returns, so
    // the changes one of them makes to a room cost each stream one frame.
    void changed(Room &room);
    void pushChanges(Room &room);
    void flushPushes();
    struct FramesOnExit
    {
        Module &module;
        ~FramesOnExit()
        {
            try {
                module.flushPushes();
            } catch (...) {
                // flushPushes logs per room; only a failing log reaches here.
            }
        }
    };
    void settle(Room &room);
    void schedule(Room &room);
    // Rooms whose timers woke are refreshed in slices of wokenSlice between other work: the
    // event loop hands over every timer that expired since it last looked in one go, and rooms
    // whose deadlines fall together (matches started together, or all settling) would
    // otherwise hold up every request behind their moves, frames and saved results.
    void postRefreshWoken();
    void refreshWoken();
    void push(Room &room, Member &member);
    // The frame held back for a command reply that was dropped unwritten.
    void sendWithheldFrame(const std::string &roomId, const std::string &account,
                           std::int64_t revision);
    void closeRoom(const std::string &roomId);
    // Live frames: every open stream hears from its room at least once a period. The timer
    // stays armed (m_liveArmed) while the due frames go out.
    void armLiveFrames();
    void collectLiveFrames();
    void sendLiveFrames();
    // Closes rooms that waited too long and drops tickets nobody polls; armed while either exists.
    void sweep();
    void armSweep();
    void dropTicket(const std::string &ticketId);

    std::string snapshot(const Room &room, const std::string &account) const;
    void writeSnapshot(std::string &text, const Room &room, const std::string &account) const;
    const std::shared_ptr<const std::string> &frameHead(Member &member) const;
    Reply snapshotReply(const Room &room, const std::string &account) const;
    std::shared_ptr<const std::string> snapshotText(const Room &room, Member &member) const;

    net::io_context &m_io;
    ServiceState &m_state;
    std::unordered_map<std::string, std::unique_ptr<Room>> m_rooms;
    std::unordered_map<std::string, std::string> m_byCode;
    std::unordered_map<std::string, std::string> m_roomOf; // account -> the room it sits in
    std::unordered_map<std::string, Ticket> m_tickets;
    std::unordered_map<std::string, std::string> m_ticketOf; // account -> its one ticket
    std::string m_quickWaiting;                              // the ticket waiting for a partner
    std::uint64_t m_counter = 0;
    std::uint64_t m_opened = 0;         // rooms opened so far
    std::vector<std::string> m_pushDue; // rooms with pushDue, in the order they changed
    std::vector<std::string> m_pushing; // the list being flushed (kept for its memory)
    net::steady_timer m_live;
    bool m_liveArmed = false;
    std::vector<std::pair<std::string, std::string>> m_liveDue; // room and account
    std::size_t m_liveNext = 0;
    std::chrono::steady_clock::time_point m_liveDueBefore;
    mutable std::string m_snapshotBuffer;
    net::steady_timer m_sweep;
    bool m_sweepArmed = false;
    std::vector<std::string> m_woken; // rooms whose timer woke, in order
    std::size_t m_wokenNext = 0;
    bool m_wokenPosted = false;
};

void Module::route(Router &router, const char *method, const char *pattern, Handler handler)
{
    std::weak_ptr<Module> weak = weak_from_this();
    router.add(method, pattern, [weak, handler](RouteContext &context) {
        const std::shared_ptr<Module> self = weak.lock();
        if (!self)
            throw ServiceError(503, "unavailable");
        const FramesOnExit frames{*self};
        return ((*self).*handler)(context);
    });
}

void Module::registerRoutes(Router &router)
{
    route(router, "POST", "sessions", &Module::createRoom);
    route(router, "GET", "sessions", &Module::lobbies);
    route(router, "GET", "sessions/mine", &Module::mine);
    route(router, "GET", "sessions/{id}", &Module::getRoom);
    route(router, "GET", "sessions/{id}/events", &Module::events);
    route(router, "POST", "sessions/{id}/ready", &Module::ready);
    route(router, "POST", "sessions/{id}/leave", &Module::leave);
    route(router, "POST", "sessions/{id}/commands", &Module::command);
    route(router, "POST", "join", &Module::join);
    route(router, "POST", "match", &Module::quickMatch);
    route(router, "POST", "match/cancel", &Module::cancelMatch);
}

// ---- rooms ------------------------------------------------------------------------------------

std::uint64_t Module::matchSeed()
{
    ++m_counter;
    const std::uint64_t base = m_state.options.seed ? *m_state.options.seed : m_state.random.next();
    return base * 0x9E3779B97F4A7C15ull + m_counter;
}

rules::SeatSetup Module::playerSeat(const std::string &accountId)
{
    rules::SeatSetup seat;
    seat.accountId = accountId;
    StatementUse query =
        m_state.database.statement("SELECT selected_deck FROM accounts WHERE id = ?");
    query.bind(1, accountId);
    if (query.executeStep() && !query.getColumn(0).isNull())
        seat.deckId = query.getColumn(0).getString();
    if (!content::catalogue().deck(seat.deckId))
        seat.deckId = content::catalogue().decks.front().id;
    return seat;
}

rules::SeatSetup Module::botSeat(const std::string &deckId)
{
    rules::SeatSetup seat;
    seat.accountId = m_state.random.hexId();
    seat.deckId = deckId;
    seat.bot = true;
    return seat;
}

Room &Module::newRoom(const std::string &mode, const std::string &hostAccount)
{
    auto room = std::make_unique<Room>();
    room->id = m_state.random.hexId();
    room->epoch = m_state.random.hexId(16);
    room->mode = mode;
    room->isPublic = mode == "public";
    room->timer = std::make_unique<net::steady_timer>(m_io);
    room->createdAt = now();
    room->opened = ++m_opened;
    if (isFriendMode(mode) || mode == "public" || mode == "quick") {
        do
            room->code = m_state.random.code();
        while (m_byCode.count(room->code));
        m_byCode[room->code] = room->id;
    }
    rules::MatchSetup setup;
    setup.matchId = room->id;
    setup.mode = mode == "friend" ? "duel" : mode;
    setup.seed = matchSeed();
    setup.timing.turnMilliseconds = m_state.options.turnMilliseconds;
    setup.host = playerSeat(hostAccount);
    const content::Catalogue &catalogue = content::catalogue();
    if (const std::optional<int> chapter = campaignChapter(mode)) {
        const content::Chapter *story = catalogue.chapter(*chapter);
        setup.host.deckId = story->playerDeckId;
        setup.guest = botSeat(story->opponentDeckId);
    } else if (mode == "bot") {
        // The bot plays a deck other than the player's, chosen by the match's seed.
        const std::size_t count = catalogue.decks.size();
        std::size_t index = setup.seed % count;
        if (catalogue.decks[index].id == setup.host.deckId)
            index = (index + 1) % count;
        setup.guest = botSeat(catalogue.decks[index].id);
    }
    room->match = std::make_unique<rules::Match>(std::move(setup));
    room->members.push_back(Member{hostAccount});
    m_roomOf[hostAccount] = room->id;
    Room &result = *room;
    m_rooms.emplace(result.id, std::move(room));
    armSweep();
    return result;
}

void Module::startIfReady(Room &room)
{
    if (room.match->status() == rules::Status::Waiting && room.match->hasGuest()
        && room.match->start(now()))
        changed(room);
}

Json Module::roomReply(const Room &room) const
{
    Json reply = Json::object();
    reply["session_id"] = room.id;
    reply["mode"] = room.mode;
    if (!room.code.empty())
        reply["code"] = room.code;
    return reply;
}

void Module::requireFree(const std::string &account)
{
    const auto found = m_roomOf.find(account);
    if (found == m_roomOf.end())
        return;
    Room &room = *m_rooms.at(found->second);
    refresh(room);
    if (room.settling())
        throw ServiceError(400, "pending_result");
    if (!room.finished())
        throw ServiceError(409, "already_joined");
}

// A finished, saved room stays listed for its member until left; moving on leaves it.
void Module::leaveFinished(const std::string &account)
{
    const auto found = m_roomOf.find(account);
    if (found == m_roomOf.end())
        return;
    const std::string roomId = found->second;
    Room &room = *m_rooms.at(roomId);
    pushChanges(room);
    m_roomOf.erase(found);
    std::erase_if(room.members, [&](const Member &m) {
        if (m.accountId != account)
            return false;
        if (auto stream = m.stream.lock())
            stream->close();
        return true;
    });
    if (room.members.empty())
        closeRoom(roomId);
}

void Module::closeRoom(const std::string &roomId)
{
    const auto found = m_rooms.find(roomId);
    if (found == m_rooms.end())
        return;
    Room &room = *found->second;
    // Frames of a last change go out before the streams close.
    pushChanges(room);
    for (Member &member : room.members) {
        if (auto stream = member.stream.lock())
            stream->close();
        if (const auto of = m_roomOf.find(member.accountId);
            of != m_roomOf.end() && of->second == roomId)
            m_roomOf.erase(of);
    }
    if (!room.code.empty())
        m_byCode.erase(room.code);
    room.timer->cancel();
    m_rooms.erase(found);
}

Room &Module::memberRoom(RouteContext &context, std::string &account)
{
    account = *identity::requireAccount(context).accountId;
    const auto found = m_rooms.find(context.param("id"));
    if (found == m_rooms.end())
        throw ServiceError(404, "session_ended");
    Room &room = *found->second;
    if (!room.member(account))
        throw ServiceError(403, "forbidden");
    refresh(room);
    return room;
}

Reply Module::createRoom(RouteContext &context)
{
    const std::string account = *identity::requireAccount(context).accountId;
    const Json &body = context.body();
    const std::string &mode = field::requireString(body, "mode");
    // The client always sends "public": false; publicity follows the mode. Capacity and late
    // joining are fixed for a duel.
    if (body.contains("capacity")) {
        const std::int64_t capacity = field::requireInteger(body, "capacity");
        if (capacity != roomCapacity)
            throw ServiceError(400, "invalid_request");
    }
    if (mode != "bot" && !isFriendMode(mode) && mode != "public" && !campaignChapter(mode))
        throw ServiceError(400, "invalid_mode");
    // A story chapter opens once the chapters before it are won and their decisions made.
    if (const std::optional<int> chapter = campaignChapter(mode);
        chapter && !catalog::chapterPlayable(accounts::progress(m_state, account), *chapter))
        throw ServiceError(409, "chapter_locked");
    requireFree(account);
    leaveFinished(account);
    Room &room = newRoom(mode, account);
    return Reply::ok(roomReply(room));
}

Reply Module::join(RouteContext &context)
{
    const std::string account = *identity::requireAccount(context).accountId;
    const Json &body = context.body();
    const std::optional<std::string> code = field::optionalString(body, "code");
    const std::optional<std::string> sessionId = field::optionalString(body, "session_id");
    if (code.has_value() == sessionId.has_value())
        throw ServiceError(400, "invalid_request");
    if (code && !isCode(*code))
        throw ServiceError(400, "invalid_code");
    std::string roomId;
    if (code) {
        const auto found = m_byCode.find(*code);
        if (found == m_byCode.end())
            throw ServiceError(404, "not_found");
        roomId = found->second;
    } else {
        roomId = *sessionId;
    }
    const auto found = m_rooms.find(roomId);
    if (found == m_rooms.end())
        throw ServiceError(404, "not_found");
    Room &room = *found->second;
    // Joining one's own room again answers it; bot and story rooms take no guests, and a room
    // found by id must be public.
    if (room.member(account))
        return Reply::ok(roomReply(room));
    if (room.mode == "bot" || room.mode == "quick" || campaignChapter(room.mode)
        || (sessionId && !room.isPublic))
        throw ServiceError(404, "not_found");
    requireFree(account);
    if (room.match->hasGuest() || room.match->status() != rules::Status::Waiting)
        throw ServiceError(409, "full");
    leaveFinished(account);
    room.match->seatGuest(playerSeat(account));
    room.members.push_back(Member{account});
    m_roomOf[account] = room.id;
    changed(room);
    startIfReady(room);
    return Reply::ok(roomReply(room));
}

Reply Module::quickMatch(RouteContext &context)
{
    const std::string account = *identity::requireAccount(context).accountId;
    const Json &body = context.body();
    const std::string &ticketId = field::requireString(body, "ticket_id");
    if (const std::optional<std::string> mode = field::optionalString(body, "mode");
        mode && *mode != "quick")
        throw ServiceError(400, "invalid_mode");
    if (ticketId.empty() || ticketId.size() > 128)
        throw ServiceError(400, "invalid_request");
    auto found = m_tickets.find(ticketId);
    if (found != m_tickets.end() && found->second.accountId != account)
        throw ServiceError(409, "conflict");
    if (found != m_tickets.end())
        found->second.touchedAt = now();
    const auto matchedReply = [this](const Ticket &ticket) {
        Json reply = Json::object();
        reply["status"] = "matched";
        const auto room = m_rooms.find(ticket.roomId);
        if (room != m_rooms.end()) {
            const Json joined = roomReply(*room->second);
            for (auto &[key, value] : joined.items())
                reply[key] = value;
        } else
            reply["session_id"] = ticket.roomId;
        return reply;
    };
    // A matched ticket keeps answering the same reply.
    if (found != m_tickets.end() && found->second.status == "matched")
        return Reply::ok(matchedReply(found->second));
    requireFree(account);
    if (found == m_tickets.end()) {
        // An account holds one ticket: a new one replaces the last.
        if (const auto previous = m_ticketOf.find(account); previous != m_ticketOf.end())
            dropTicket(std::string(previous->second));
        Ticket ticket;
        ticket.accountId = account;
        ticket.touchedAt = now();
        found = m_tickets.emplace(ticketId, std::move(ticket)).first;
        m_ticketOf[account] = ticketId;
        armSweep();
    }
    Ticket &ticket = found->second;

    const auto waiting = m_tickets.find(m_quickWaiting);
    if (waiting != m_tickets.end() && waiting->first != ticketId
        && waiting->second.status == "waiting" && waiting->second.accountId != account
        && !m_roomOf.count(waiting->second.accountId)) {
        // Two waiting players meet: the earlier ticket hosts.
        leaveFinished(waiting->second.accountId);
        leaveFinished(account);
        Room &room = newRoom("quick", waiting->second.accountId);
        room.match->seatGuest(playerSeat(account));
        room.members.push_back(Member{account});
        m_roomOf[account] = room.id;
        waiting->second.status = ticket.status = "matched";
        waiting->second.roomId = ticket.roomId = room.id;
        m_quickWaiting.clear();
        return Reply::ok(matchedReply(ticket));
    }
    if (++ticket.polls > quickPollsBeforeBot) {
        // Nobody came: a bot takes the other seat.
        leaveFinished(account);
        Room &room = newRoom("quick", account);
        const content::Catalogue &catalogue = content::catalogue();
        const std::string &own = room.match->seat(0).deckId;
        room.match->seatGuest(
            botSeat(catalogue.decks[0].id == own ? catalogue.decks[1].id : catalogue.decks[0].id));
        ticket.status = "matched";
        ticket.roomId = room.id;
        if (m_quickWaiting == ticketId)
            m_quickWaiting.clear();
        return Reply::ok(matchedReply(ticket));
    }
    m_quickWaiting = ticketId;
    Json reply = Json::object();
    reply["status"] = "waiting";
    return Reply::ok(std::move(reply));
}

Reply Module::cancelMatch(RouteContext &context)
{
    const std::string account = *identity::requireAccount(context).accountId;
    const std::string &ticketId = field::requireString(context.body(), "ticket_id");
    const auto found = m_tickets.find(ticketId);
    // Only the account that holds a ticket may cancel it.
    if (found != m_tickets.end() && found->second.accountId != account)
        throw ServiceError(403, "forbidden");
    if (found != m_tickets.end() && found->second.status == "matched") {
        Json reply = Json::object();
        reply["status"] = "matched";
        if (const auto room = m_rooms.find(found->second.roomId); room != m_rooms.end()) {
            const Json joined = roomReply(*room->second);
            for (auto &[key, value] : joined.items())
                reply[key] = value;
        }
        return Reply::ok(std::move(reply));
    }
    // A cancelled ticket is forgotten; polling its id again starts a new one.
    dropTicket(ticketId);
    Json reply = Json::object();
    reply["status"] = "cancelled";
    return Reply::ok(std::move(reply));
}

Reply Module::mine(RouteContext &context)
{
    const std::string account = *identity::requireAccount(context).accountId;
    Json list = Json::array();
    if (const auto found = m_roomOf.find(account); found != m_roomOf.end())
        list.push_back(roomReply(*m_rooms.at(found->second)));
    return Reply::ok(std::move(list));
}

Reply Module::lobbies(RouteContext &context)
{
    identity::requireAccount(context);
    const std::string *mode = context.request.queryValue("mode");
    if (!mode || *mode != "public")
        throw ServiceError(400, "invalid_request");
    std::vector<const Room *> waiting;
    for (const auto &[id, room] : m_rooms) {
        if (room->isPublic && room->match->status() == rules::Status::Waiting)
            waiting.push_back(room.get());
    }
    std::sort(waiting.begin(), waiting.end(),
              [](const Room *a, const Room *b) { return a->opened < b->opened; });
    Json list = Json::array();
    for (const Room *room : waiting) {
        Json entry = Json::object();
        entry["id"] = room->id;
        entry["mode"] = room->mode;
        entry["players"] = room->match->hasGuest() ? 2 : 1;
        entry["capacity"] = roomCapacity;
        list.push_back(std::move(entry));
    }
    return Reply::ok(std::move(list));
}

Reply Module::getRoom(RouteContext &context)
{
    std::string account;
    Room &room = memberRoom(context, account);
    return snapshotReply(room, account);
}

Reply Module::events(RouteContext &context)
{
    std::string account;
    Room &room = memberRoom(context, account);
    if (const std::string *epoch = context.request.queryValue("epoch");
        epoch && *epoch != room.epoch)
        throw ServiceError(409, "session_lost");
    if (const std::string *cursor = context.request.queryValue("cursor");
        cursor && !decimal::canonical(*cursor))
        throw ServiceError(400, "invalid_request");
    return snapshotReply(room, account);
}

Reply Module::ready(RouteContext &context)
{
    std::string account;
    Room &room = memberRoom(context, account);
    startIfReady(room);
    return snapshotReply(room, account);
}

Reply Module::leave(RouteContext &context)
{
    const std::string account = *identity::requireAccount(context).accountId;
    const auto found = m_rooms.find(context.param("id"));
    if (found == m_rooms.end() || !found->second->member(account))
        throw ServiceError(404, "session_ended");
    Room &room = *found->second;
    refresh(room);
    if (room.settling())
        throw ServiceError(400, "pending_result");
    // A duel cannot be abandoned once it runs; a waiting room closes when its host leaves.
    if (room.match->status() == rules::Status::Playing)
        throw ServiceError(409, "match_active");
    if (room.match->status() == rules::Status::Waiting) {
        closeRoom(room.id);
    } else {
        leaveFinished(account);
    }
    return Reply::ok(Json::object());
}

Reply Module::command(RouteContext &context)
{
    std::string account;
    Room &room = memberRoom(context, account);
    CommandFields fields;
    if (!readCompactCommand(context.request.body, fields))
        readCommand(context.body(), fields);
    if (fields.id.empty() || fields.id.size() > 128 || !decimal::canonical(fields.revision))
        throw ServiceError(400, "invalid_request");
    // A repeated command answers the room as it is now.
    if (const SeenCommand *seen = room.member(account)->command(fields.id)) {
        if (seen->digest != fields.digest)
            throw ServiceError(409, "conflict");
        return snapshotReply(room, account);
    }
    if (fields.epoch != room.epoch)
        throw ServiceError(409, "session_lost");
    if (!fields.choice)
        throw ServiceError(400, "invalid_action");
    const int seat = room.match->seatOf(account);
    if (seat < 0)
        throw ServiceError(403, "not_a_player");
    const std::int64_t roundNumber = fields.round;
    if (roundNumber < 1 || roundNumber > 1000)
        throw ServiceError(400, "invalid_action");
    const rules::ChoiceOutcome outcome =
        room.match->choose(seat, static_cast<int>(roundNumber), fields.card, now());
    if (outcome.error == rules::ChoiceError::CardNotInHand)
        throw ServiceError(400, "invalid_action");
    if (outcome.error != rules::ChoiceError::None)
        throw ServiceError(rules::httpStatus(outcome.error),
                           std::string(rules::errorCode(outcome.error)));
    Member &member = *room.member(account);
    member.remember(std::string(fields.id), fields.digest);
    if (!outcome.changed)
        return snapshotReply(room, account);
    changed(room);
    refresh(room);
    Reply reply = snapshotReply(room, account);
    // The reply carries the new revision to the player: its own stream gets no frame of it,
    // unless the reply never goes out whole.
    if (const auto stream = member.stream.lock(); stream && stream->isOpen()) {
        member.repliedRevision = room.revision;
        // A live frame of this revision repeats the reply's snapshot.
        member.frameData = reply.sharedData;
        reply.withheldFrame = std::make_shared<WithheldFrame>(
            [weak = weak_from_this(), roomId = room.id, account, revision = room.revision] {
                if (const std::shared_ptr<Module> self = weak.lock())
                    self->sendWithheldFrame(roomId, account, revision);
            });
    }
    return reply;
}

// ---- time, settlement, pushes ------------------------------------------------------------------

void Module::refresh(Room &room)
{
    const std::int64_t at = now();
    bool moved = room.match->status() == rules::Status::Playing && room.match->advance(at);
    if (room.finished() && !room.saved && !room.savingBacklog) {
        room.savingBacklog = true;
        room.settleAt = at + m_state.options.settleMilliseconds;
        moved = true;
    }
    if (room.savingBacklog && at >= room.settleAt) {
        settle(room);
        moved = true;
    }
    if (moved)
        changed(room);
    schedule(room);
}

void Module::changed(Room &room)
{
    ++room.revision;
    for (Member &member : room.members) {
        member.dataStale = true;
        member.frameData.reset();
    }
    if (room.pushDue)
        return;
    room.pushDue = true;
    m_pushDue.push_back(room.id);
}

void Module::pushChanges(Room &room)
{
    if (!room.pushDue)
        return;
    room.pushDue = false;
    for (Member &member : room.members) {
        // A stream opened since the change already had this revision; a command's reply
        // carries it to its player.
        if (member.pushedRevision != room.revision && member.repliedRevision != room.revision)
            push(room, member);
    }
}

void Module::sendWithheldFrame(const std::string &roomId, const std::string &account,
                               std::int64_t revision)
{
    const auto found = m_rooms.find(roomId);
    if (found == m_rooms.end())
        return;
    Room &room = *found->second;
    Member *member = room.member(account);
    if (!member)
        return;
    if (member->repliedRevision == revision)
        member->repliedRevision = 0;
    // A later revision went out (or is withheld for a later reply) on its own.
    if (room.revision == revision && member->pushedRevision != revision)
        push(room, *member);
}

void Module::flushPushes()
{
    if (m_pushDue.empty())
        return;
    m_pushing.swap(m_pushDue);
    for (const std::string &id : m_pushing) {
        const auto found = m_rooms.find(id);
        if (found == m_rooms.end())
            continue;
        try {
            pushChanges(*found->second);
        } catch (const std::exception &failure) {
            log::error(std::string("room frames: ") + failure.what());
        }
    }
    m_pushing.clear();
}

void Module::settle(Room &room)
{
    const rules::Match &match = *room.match;
    const std::int64_t at = now();
    Transaction transaction(m_state.database);
    std::vector<std::pair<Member *, std::string>> cursors;
    // What the ratings index takes in once the results are committed.
    struct Saved
    {
        std::string accountId;
        std::string outcome;
        std::string characterId;
    };
    std::vector<Saved> saved;
    for (Member &member : room.members) {
        const int seat = match.seatOf(member.accountId);
        if (seat < 0)
            continue;
        const std::string_view outcome = match.outcomeFor(seat);
        const std::string_view reason = rules::reasonCode(match.reason());
        // Only a win changes progress; a loss or a draw reads the wins it reports and no more.
        std::string wins;
        if (outcome == "win") {
            Json progress = accounts::progress(m_state, member.accountId);
            const Json &stored = progress["wins"];
            progress["wins"] = (stored.is_number_integer() ? stored.get<std::int64_t>() : 0) + 1;
            if (match.chapter()) {
                Json &completed = progress["completed_chapters"];
                if (!completed.is_array())
                    completed = Json::array();
                if (std::find(completed.begin(), completed.end(), Json(*match.chapter()))
                    == completed.end())
                    completed.push_back(*match.chapter());
            }
            accounts::setProgress(m_state, member.accountId, progress);
            wins = progress["wins"].dump();
        } else {
            wins = accounts::winsText(m_state, member.accountId);
        }
        StatementUse insert = m_state.database.statement(
            "INSERT OR IGNORE INTO match_results (room_id, account_id, mode, outcome, reason, "
            "chapter, deck_id, character_id, finished_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        const content::Deck *deck = content::catalogue().deck(match.seat(seat).deckId);
        const std::string &characterId = match.seat(seat).characterId.empty() && deck
                                             ? deck->characterId
                                             : match.seat(seat).characterId;
        // Every bound text outlives the statement's run below.
        (*insert).bindNoCopy(1, room.id);
        (*insert).bindNoCopy(2, member.accountId);
        (*insert).bindNoCopy(3, room.mode);
        insert.bind(4, std::string(outcome));
        insert.bind(5, std::string(reason));
        if (match.chapter())
            insert.bind(6, *match.chapter());
        (*insert).bindNoCopy(7, match.seat(seat).deckId);
        (*insert).bindNoCopy(8, characterId);
        insert.bind(9, at);
        if (insert.exec() > 0)
            saved.push_back({member.accountId, std::string(outcome), characterId});

        NewOperation operation;
        operation.operationId = "match-result-" + room.id;
        operation.source = "effect";
        operation.action = "match_result";
        operation.sessionId = room.id;
        operation.epoch = room.epoch;
        operation.terminal = true;
        operation.occurredAt = at / 1000;
        // The reply's text as the JSON writer would write the object, written directly.
        std::string &reply = operation.replyText;
        reply.reserve(128 + room.id.size() + room.mode.size() + wins.size());
        reply += R"({"match_id":)";
        rules::appendJsonString(reply, room.id);
        reply += R"(,"mode":)";
        rules::appendJsonString(reply, room.mode);
        reply += R"(,"outcome":)";
        rules::appendJsonString(reply, outcome);
        reply += R"(,"reason":)";
        rules::appendJsonString(reply, reason);
        if (match.chapter()) {
            reply += R"(,"chapter":)";
            reply += std::to_string(*match.chapter());
        }
        reply += R"(,"wins":)";
        reply += wins;
        reply += '}';
        cursors.emplace_back(&member,
                             operations::appendForCursor(m_state, member.accountId, operation));
    }
    transaction.commit();
    for (const Saved &result : saved)
        m_state.ratings.add(result.accountId, result.outcome, at, result.characterId);
    for (auto &[member, cursor] : cursors)
        member->receiptCursor = cursor;
    room.saved = true;
    room.savingBacklog = false;
}

void Module::schedule(Room &room)
{
    std::optional<std::int64_t> wake;
    if (room.match->status() == rules::Status::Playing)
        wake = room.match->deadline();
    if (room.savingBacklog)
        wake = wake ? std::min(*wake, room.settleAt) : room.settleAt;
    // The timer may wake early: a wake that finds nothing due arms it again for the next due
    // time. So a due time that moves later (a command that closes a round) or goes away leaves
    // the armed timer alone, where cancelling it would cost the event loop a cancelled handler
    // and an extra poll per command; only a due time before the armed one (or none armed)
    // arms it, which cancels the earlier wait.
    if (!wake || (room.wakeAt && *room.wakeAt <= *wake))
        return;
    room.wakeAt = wake;
    room.timer->expires_after(std::chrono::milliseconds(std::max<std::int64_t>(0, *wake - now())));
    room.timer->async_wait(
        [weak = weak_from_this(), id = room.id](const boost::system::error_code &error) {
            if (error)
                return;
            const std::shared_ptr<Module> self = weak.lock();
            if (!self)
                return;
            const auto found = self->m_rooms.find(id);
            if (found == self->m_rooms.end())
                return;
            found->second->wakeAt.reset();
            self->m_woken.push_back(id);
            self->postRefreshWoken();
        });
}

void Module::postRefreshWoken()
{
    if (m_wokenPosted)
        return;
    m_wokenPosted = true;
    net::post(m_io, [weak = weak_from_this()] {
        if (const std::shared_ptr<Module> self = weak.lock())
            self->refreshWoken();
    });
}

void Module::refreshWoken()
{
    m_wokenPosted = false;
    const FramesOnExit frames{*this};
    const auto until = std::chrono::steady_clock::now() + wokenSlice;
    while (m_wokenNext < m_woken.size()) {
        const auto found = m_rooms.find(m_woken[m_wokenNext++]);
        if (found == m_rooms.end())
            continue;
        try {
            refresh(*found->second);
        } catch (const std::exception &failure) {
            log::error(std::string("room timer: ") + failure.what());
        }
        // The room's frames go out within the slice, so they count against it.
        flushPushes();
        if (std::chrono::steady_clock::now() >= until)
            break;
    }
    if (m_wokenNext < m_woken.size()) {
        postRefreshWoken();
        return;
    }
    m_woken.clear();
    m_wokenNext = 0;
}

void Module::clockMoved()
{
    const FramesOnExit frames{*this};
    sweep();
    std::vector<std::string> ids;
    ids.reserve(m_rooms.size());
    for (const auto &[id, room] : m_rooms) {
        ids.push_back(id);
        // The timers wait in real time for a service-clock time, which has just moved.
        room->wakeAt.reset();
        room->timer->cancel();
    }
    for (const std::string &id : ids)
        if (const auto found = m_rooms.find(id); found != m_rooms.end())
            refresh(*found->second);
}

std::string Module::snapshot(const Room &room, const std::string &account) const
{
    // Written as text into a buffer that keeps its memory: building a tree only to write it
    // out was most of a command's cost, and a fresh large buffer per snapshot made the
    // allocator sort its free lists each time. The result is a copy of just its size.
    std::string &text = m_snapshotBuffer;
    writeSnapshot(text, room, account);
    std::string result(text);
    // An unusually large snapshot does not keep its memory.
    if (text.capacity() > 65536)
        text = std::string();
    return result;
}

void Module::writeSnapshot(std::string &text, const Room &room, const std::string &account) const
{
    text.clear();
    const int seat = std::max(0, room.match->seatOf(account));
    rules::RenderContext render;
    render.epoch = room.epoch;
    render.cursor = room.revision;
    render.saved = room.saved;
    const Member *member = const_cast<Room &>(room).member(account);
    text += R"({"session_id":)"sv;
    rules::appendJsonString(text, room.id);
    text += R"(,"mode":)"sv;
    rules::appendJsonString(text, room.mode);
    text += R"(,"code":)"sv;
    rules::appendJsonString(text, room.code);
    text += R"(,"epoch":)"sv;
    rules::appendJsonString(text, room.epoch);
    text += R"(,"revision":")"sv;
    text += std::to_string(room.revision);
    text += R"(","last_input":"-1","state":)"sv;
    room.match->renderText(text, seat, render);
    text += R"(,"receipt_cursor":)"sv;
    rules::appendJsonString(text, member ? member->receiptCursor : std::string("0"));
    text += R"(,"saving_backlog":)"sv;
    text += room.savingBacklog ? "true" : "false";
    text += R"(,"effect_error":null,"server_time":)"sv;
    rules::appendJsonString(text, rules::formatIsoUtc(now()));
    text += '}';
}

std::shared_ptr<const std::string> Module::snapshotText(const Room &room, Member &member) const
{
    const std::int64_t at = now();
    if (member.dataStale || !member.data || at - member.builtAt > snapshotReuseMs
        || at < member.builtAt) {
        if (member.data && member.data.use_count() == 1 && member.data->capacity() <= 65536)
            writeSnapshot(*member.data, room, member.accountId);
        else
            member.data = std::make_shared<std::string>(snapshot(room, member.accountId));
        member.dataStale = false;
        member.frameData.reset();
        member.builtAt = at;
    }
    return member.data;
}

Reply Module::snapshotReply(const Room &room, const std::string &account) const
{
    Reply reply;
    if (Member *member = const_cast<Room &>(room).member(account))
        reply.sharedData = snapshotText(room, *member);
    else
        reply.rawData = snapshot(room, account);
    return reply;
}

const std::shared_ptr<const std::string> &Module::frameHead(Member &member) const
{
    if (!member.frameHead) {
        std::string text = R"({"wire_version":1,"generation":")";
        text += std::to_string(member.generation);
        text += R"(","account_id":)"sv;
        rules::appendJsonString(text, member.accountId);
        text += R"(,"data":)"sv;
        member.frameHead = std::make_shared<const std::string>(std::move(text));
    }
    return member.frameHead;
}

void Module::push(Room &room, Member &member)
{
    const std::shared_ptr<StreamConnection> stream = member.stream.lock();
    if (stream && stream->isOpen()) {
        // A frame stays valid for its revision; only a change or a new stream replaces it.
        if (!member.frameData)
            member.frameData = snapshotText(room, member);
        stream->sendParts(frameHead(member), member.frameData, "}");
        member.pushedAt = std::chrono::steady_clock::now();
        member.pushedRevision = room.revision;
    }
}

void Module::armLiveFrames()
{
    if (m_liveArmed)
        return;
    m_liveArmed = true;
    // Checked five times a period, so a quiet stream waits at most 1.2 periods for its frame.
    m_live.expires_after(std::chrono::milliseconds(
        std::max<std::int64_t>(1, m_state.options.liveFrameMilliseconds / 5)));
    m_live.async_wait([weak = weak_from_this()](const boost::system::error_code &error) {
        const std::shared_ptr<Module> self = weak.lock();
        if (error || !self)
            return;
        self->collectLiveFrames();
    });
}

void Module::collectLiveFrames()
{
    // A stream that had a frame within the period already knows the room is alive.
    m_liveDueBefore = std::chrono::steady_clock::now()
                      - std::chrono::milliseconds(m_state.options.liveFrameMilliseconds);
    bool open = false;
    for (const auto &[id, room] : m_rooms) {
        for (const Member &member : room->members) {
            const auto stream = member.stream.lock();
            if (!stream || !stream->isOpen())
                continue;
            open = true;
            if (member.pushedAt <= m_liveDueBefore)
                m_liveDue.emplace_back(id, member.accountId);
        }
    }
    if (!m_liveDue.empty()) {
        sendLiveFrames();
        return;
    }
    m_liveArmed = false;
    if (open)
        armLiveFrames();
}

void Module::sendLiveFrames()
{
    // Streams whose rooms were quiet together (opened at once, say) are due together; a batch
    // at a time lets the requests that arrive meanwhile wait for one batch instead of all.
    constexpr std::size_t batch = 16;
    for (std::size_t sent = 0; sent < batch && m_liveNext < m_liveDue.size(); ++m_liveNext) {
        const auto &[roomId, account] = m_liveDue[m_liveNext];
        const auto found = m_rooms.find(roomId);
        if (found == m_rooms.end())
            continue;
        Member *member = found->second->member(account);
        // The client takes a frame of the revision it holds as a sign of life only, so the
        // frame of the current revision is sent again as it is.
        if (member && member->pushedAt <= m_liveDueBefore) {
            push(*found->second, *member);
            ++sent;
        }
    }
    if (m_liveNext < m_liveDue.size()) {
        net::post(m_io, [weak = weak_from_this()] {
            if (const std::shared_ptr<Module> self = weak.lock())
                self->sendLiveFrames();
        });
        return;
    }
    m_liveDue.clear();
    m_liveNext = 0;
    m_liveArmed = false;
    armLiveFrames();
}

void Module::dropTicket(const std::string &ticketId)
{
    const auto found = m_tickets.find(ticketId);
    if (found == m_tickets.end())
        return;
    if (const auto of = m_ticketOf.find(found->second.accountId);
        of != m_ticketOf.end() && of->second == ticketId)
        m_ticketOf.erase(of);
    if (m_quickWaiting == ticketId)
        m_quickWaiting.clear();
    m_tickets.erase(found);
}

void Module::sweep()
{
    const std::int64_t at = now();
    std::vector<std::string> stale;
    for (const auto &[id, ticket] : m_tickets)
        if (at - ticket.touchedAt >= m_state.options.ticketIdleMilliseconds)
            stale.push_back(id);
    for (const std::string &id : stale)
        dropTicket(id);
    stale.clear();
    for (const auto &[id, room] : m_rooms)
        if (room->match->status() == rules::Status::Waiting
            && at - room->createdAt >= m_state.options.waitingRoomMilliseconds)
            stale.push_back(id);
    for (const std::string &id : stale)
        closeRoom(id);
}

void Module::armSweep()
{
    if (m_sweepArmed)
        return;
    m_sweepArmed = true;
    m_sweep.expires_after(sweepPeriod);
    m_sweep.async_wait([weak = weak_from_this()](const boost::system::error_code &error) {
        const std::shared_ptr<Module> self = weak.lock();
        if (error || !self)
            return;
        self->m_sweepArmed = false;
        try {
            self->sweep();
        } catch (const std::exception &failure) {
            log::error(std::string("room sweep: ") + failure.what());
        }
        // Rooms that are not waiting need no sweep, but one may be left waiting later; checking
        // every room is cheap next to the period.
        if (!self->m_tickets.empty() || !self->m_rooms.empty())
            self->armSweep();
    });
}

void Module::acceptStream(const std::shared_ptr<StreamConnection> &stream, const Request &request)
{
    const FramesOnExit frames{*this};
    const std::optional<Credential> credential = identity::credentialOf(request);
    if (!credential)
        throw ServiceError(401, "unauthorized");
    const std::optional<Binding> binding = identity::verified(m_state, *credential);
    if (!binding || binding->status != BindingStatus::Active || !binding->accountId)
        throw ServiceError(401, "unauthorized");
    const std::string &account = *binding->accountId;
    if (const std::string *claimed = request.queryValue("account_id");
        claimed && *claimed != account)
        throw ServiceError(409, "selection_changed");
    const std::string *sessionId = request.queryValue("session_id");
    if (!sessionId)
        throw ServiceError(400, "invalid_request");
    const auto found = m_rooms.find(*sessionId);
    if (found == m_rooms.end())
        throw ServiceError(404, "session_ended");
    Room &room = *found->second;
    Member *member = room.member(account);
    if (!member)
        throw ServiceError(403, "forbidden");
    if (const auto older = member->stream.lock(); older && older->isOpen())
        older->closeWithError("connection_replaced");
    ++member->generation;
    member->dataStale = true;
    member->frameHead.reset();
    member->frameData.reset();
    member->stream = stream;
    stream->tags["account_id"] = account;
    stream->tags["session_id"] = room.id;
    refresh(room);
    push(room, *member);
    armLiveFrames();
}

} // namespace

void install(net::io_context &io, ServiceState &state, Router &router)
{
    auto module = std::make_shared<Module>(io, state);
    module->registerRoutes(router);
    state.streamHook = [module](std::shared_ptr<StreamConnection> stream, const Request &request) {
        module->acceptStream(stream, request);
    };
    state.clockMoved = [weak = std::weak_ptr<Module>(module)] {
        if (const auto self = weak.lock())
            self->clockMoved();
    };
}

} // namespace keld::rooms
