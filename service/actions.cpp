#include "service/actions.h"

#include "service/accounts.h"
#include "service/errors.h"
#include "service/route_context.h"
#include "service/service_state.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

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

// The code points of UTF-8 text (the JSON parser has checked it is valid).
std::vector<char32_t> codePoints(std::string_view text)
{
    std::vector<char32_t> points;
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const int length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
        char32_t point = length == 1   ? lead
                         : length == 2 ? lead & 0x1f
                         : length == 3 ? lead & 0x0f
                                       : lead & 0x07;
        for (int i = 1; i < length && at + std::size_t(i) < text.size(); ++i)
            point = (point << 6) | (static_cast<unsigned char>(text[at + std::size_t(i)]) & 0x3f);
        points.push_back(point);
        at += std::size_t(length);
    }
    return points;
}

// White space of any kind: the characters Unicode gives the White_Space property.
bool isWhiteSpace(char32_t c)
{
    return c == ' ' || (c >= '\t' && c <= '\r') || c == 0x85 || c == 0xa0 || c == 0x1680
           || (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f
           || c == 0x205f || c == 0x3000;
}

// Characters a name on the public board may not hold anywhere: control characters (C0, DEL,
// C1), line and paragraph separators, the bidirectional marks, embeddings, overrides and
// isolates (they reorder the text around the name), and the invisible ones that are not
// joiners (zero-width space, word joiner and its invisible operators, the byte order mark).
// Zero-width joiner and non-joiner and the variation selectors stay: emoji sequences and some
// scripts need them.
bool isRefusedInName(char32_t c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029 || c == 0x061c
           || c == 0x200b || c == 0x200e || c == 0x200f || (c >= 0x202a && c <= 0x202e)
           || (c >= 0x2060 && c <= 0x2064) || (c >= 0x2066 && c <= 0x206f) || c == 0xfeff;
}

// Characters that show nothing on their own: a name of only these (and white space) is blank.
bool isJoinerOrSelector(char32_t c)
{
    return c == 0x200c || c == 0x200d || c == 0x034f || (c >= 0xfe00 && c <= 0xfe0f)
           || (c >= 0xe0100 && c <= 0xe01ef);
}

// The nickname as stored: the text without white space of any kind at either end, or nothing
// when it holds a refused character or nothing visible.
std::optional<std::string> cleanNickname(const std::string &text, int maxLength)
{
    const std::vector<char32_t> points = codePoints(text);
    std::size_t begin = 0;
    std::size_t end = points.size();
    while (begin < end && isWhiteSpace(points[begin]))
        ++begin;
    while (end > begin && isWhiteSpace(points[end - 1]))
        --end;
    if (end - begin < 1 || end - begin > std::size_t(maxLength))
        return std::nullopt;
    bool visible = false;
    for (std::size_t i = begin; i < end; ++i) {
        if (isRefusedInName(points[i]))
            return std::nullopt;
        visible = visible || (!isWhiteSpace(points[i]) && !isJoinerOrSelector(points[i]));
    }
    if (!visible)
        return std::nullopt;
    // Back to the bytes: the trimmed ends are whole characters of the original text.
    const auto byteOffset = [&](std::size_t index) {
        std::size_t offset = 0;
        for (std::size_t i = 0; i < index; ++i) {
            const char32_t c = points[i];
            offset += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        }
        return offset;
    };
    const std::size_t first = byteOffset(begin);
    return text.substr(first, byteOffset(end) - first);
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
    const std::optional<std::string> cleaned = cleanNickname(
        field::requireString(context.payload, "nickname"), context.state.options.nicknameMaxLength);
    if (!cleaned)
        throw ServiceError(400, "invalid_nickname");
    const std::string &name = *cleaned;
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
