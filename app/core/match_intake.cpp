/*
 * Wraps Presentation with the rest of what the match screen needs: the service clock's offset, the
 * highlighted card, the confirmed choice and the result to report. accept compares the new state
 * with the held one, lets Presentation take or refuse it, and changes its own fields only when it
 * was taken. The queries read the held snapshot through the lenient field readers, so missing
 * fields give empty or false answers.
 */
#include "app/core/match_intake.h"

#include "app/core/json_fields.h"

using keld_client::Json;

using fields::isTrue;
using fields::member;

bool MatchIntake::accept(const Json &state, bool reconnect, const QDateTime &now)
{
    const QDateTime serverTime = parseStateTime(fields::value(state, "server_time"));
    // Copied before presentation.accept replaces the snapshot; read afterwards, the round would
    // always equal the new one and the highlight would never reset.
    const Json heldRound =
        presentation.snapshot ? fields::value(*presentation.snapshot, "round") : Json();
    // The facade hands out its latest state again on every change of its own (the connection's
    // status, the account): that state's service time is when it was made, seconds ago maybe,
    // and taken again it would wind the clock back by its age.
    const auto sameState = [&](const Json &held) {
        return fields::value(held, "match_id") == fields::value(state, "match_id")
               && fields::value(held, "epoch") == fields::value(state, "epoch")
               && fields::value(held, "cursor") == fields::value(state, "cursor");
    };
    // Also settled before the snapshot is replaced, since afterwards the state would be compared
    // with itself.
    const bool seen = presentation.snapshot && sameState(*presentation.snapshot);
    if (!presentation.accept(state, reconnect)) {
        return false;
    }
    if (reconnect) {
        acceptedChoice.reset();
    }
    if (serverTime.isValid() && !seen) {
        // Service time minus local time: 12:00:02 at the service against 12:00:00 here gives +2000
        // ms, to be added to the local clock.
        clockOffset = std::chrono::milliseconds(now.msecsTo(serverTime));
    }
    if (fields::value(state, "round") != heldRound) {
        selectedIndex = 0;
    }
    return true;
}

void MatchIntake::clear()
{
    // Presentation's revealRound may stay as it is: without a snapshot the next accepted state
    // counts as a new match and resets it.
    presentation.snapshot.reset();
    presentation.lastRound.reset();
}

bool MatchIntake::endReveal()
{
    const bool running = presentation.lastRound.has_value();
    presentation.lastRound.reset();
    return running;
}

bool MatchIntake::finished() const
{
    return presentation.snapshot
           && fields::text(*presentation.snapshot, "status") == QLatin1String("finished");
}

Json MatchIntake::hand() const
{
    if (!presentation.snapshot) {
        return Json::array();
    }
    const Json *self = member(*presentation.snapshot, "self");
    const Json *hand = self ? member(*self, "hand") : nullptr;
    return hand && hand->is_array() ? *hand : Json::array();
}

bool MatchIntake::selected() const
{
    if (!presentation.snapshot) {
        return false;
    }
    const Json *self = member(*presentation.snapshot, "self");
    return self && isTrue(*self, "selected");
}

std::optional<QString> MatchIntake::storedResult() const
{
    // finished() comes first because it proves that the snapshot exists before it is dereferenced.
    if (!finished() || fields::value(*presentation.snapshot, "saved") != Json(true)) {
        return std::nullopt;
    }
    return fields::text(*presentation.snapshot, "match_id").value_or(QString());
}

std::optional<QString> MatchIntake::dueReport() const
{
    const auto matchId = storedResult();
    // A round still waiting to be revealed holds the report back, so the result does not get ahead
    // of its last reveal.
    if (!matchId || presentation.lastRound || viewedResult == matchId) {
        return std::nullopt;
    }
    return matchId;
}

std::optional<QString> MatchIntake::acceptedChoiceCardId(bool stale) const
{
    // selected() is false without a snapshot, which makes the dereference below valid.
    if (!acceptedChoice || stale || !selected()) {
        return std::nullopt;
    }
    const Json &state = *presentation.snapshot;
    const auto value = [&state](std::string_view key) {
        const Json *found = member(state, key);
        return found ? *found : Json();
    };
    // All three must match as JSON values, so a round held as the number 3 does not match the text
    // "3".
    if (value("match_id") == acceptedChoice->matchId && value("epoch") == acceptedChoice->epoch
        && value("round") == acceptedChoice->round) {
        return acceptedChoice->cardId;
    }
    return std::nullopt;
}
