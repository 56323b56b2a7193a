#include "service/actions.h"

#include "service/accounts.h"
#include "service/errors.h"
#include "service/route_context.h"
#include "service/service_state.h"

#include <algorithm>

namespace keld::actions {
namespace {

[[noreturn]] void invalidAction()
{
    throw ServiceError(400, "invalid_action");
}

bool isDeckId(const std::string &text)
{
    return !text.empty() && text.size() <= 64 && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

// Trims ASCII and Unicode-agnostic spaces at both ends.
std::string trimmed(const std::string &text)
{
    const auto isSpace = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isSpace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && isSpace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

// Code points of valid UTF-8 (the JSON parser has checked it), or -1 when a control
// character is present.
int visibleLength(const std::string &text)
{
    int count = 0;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f)
            return -1;
        if ((c & 0xc0) != 0x80)
            ++count;
    }
    return count;
}

Json selectDeck(ActionContext &context)
{
    const std::string &deck = field::requireString(context.payload, "deck_id");
    const auto &known = context.state.hooks.deckExists;
    if (!isDeckId(deck) || (known && !known(deck)))
        invalidAction();
    accounts::setSelectedDeck(context.state, context.accountId, deck);
    Json reply = Json::object();
    reply["deck_id"] = deck;
    return reply;
}

Json nickname(ActionContext &context)
{
    const std::string name = trimmed(field::requireString(context.payload, "nickname"));
    const int length = visibleLength(name);
    if (length < 1 || length > context.state.options.nicknameMaxLength)
        throw ServiceError(400, "invalid_nickname");
    const auto wins = context.progress.find("wins");
    if (wins == context.progress.end() || !wins->is_number_integer()
        || wins->get<std::int64_t>() <= 0)
        throw ServiceError(403, "nickname_not_eligible");
    context.progress["nickname"] = name;
    context.progressChanged = true;
    Json reply = Json::object();
    reply["nickname"] = name;
    return reply;
}

Json campaignChoice(ActionContext &context)
{
    const std::int64_t chapter = field::requireInteger(context.payload, "chapter");
    const std::string &decisionId = field::requireString(context.payload, "decision_id");
    const std::string &optionId = field::requireString(context.payload, "option_id");
    const auto &lookup = context.state.hooks.campaignDecision;
    if (chapter < 1 || chapter > 1000 || !lookup)
        invalidAction();
    const std::optional<CampaignDecision> decision = lookup(static_cast<int>(chapter));
    if (!decision || decision->decisionId != decisionId
        || std::find(decision->options.begin(), decision->options.end(), optionId)
               == decision->options.end())
        invalidAction();
    // A decision belongs to a chapter the player has won.
    const Json &completed = context.progress["completed_chapters"];
    const bool won = completed.is_array()
                     && std::any_of(completed.begin(), completed.end(), [chapter](const Json &c) {
                            return c.is_number_integer() && c.get<std::int64_t>() == chapter;
                        });
    if (!won)
        throw ServiceError(409, "chapter_not_completed");
    // A decision is made once: the same choice again answers as before, another is refused.
    const Json &choices = context.progress["campaign_choices"];
    if (choices.is_object()) {
        const auto made = choices.find(decisionId);
        if (made != choices.end() && !made->is_null() && *made != Json(optionId))
            throw ServiceError(409, "choice_already_made");
    }
    if (!context.progress["campaign_choices"].is_object())
        context.progress["campaign_choices"] = Json::object();
    if (!context.progress["flags"].is_object())
        context.progress["flags"] = Json::object();
    context.progress["campaign_choices"][decisionId] = optionId;
    context.progress["flags"][decision->flag] = optionId;
    context.progressChanged = true;
    Json reply = Json::object();
    reply["decision_id"] = decisionId;
    reply["option_id"] = optionId;
    reply["flag"] = decision->flag;
    reply["value"] = optionId;
    return reply;
}

Json telemetry(ActionContext &context)
{
    field::requireString(context.payload, "name");
    Json reply = Json::object();
    reply["accepted"] = true;
    return reply;
}

} // namespace

void registerDefaults(ServiceState &state)
{
    state.actions["select_deck"] = selectDeck;
    state.actions["nickname"] = nickname;
    state.actions["campaign_choice"] = campaignChoice;
    state.actions["telemetry"] = telemetry;
}

} // namespace keld::actions
