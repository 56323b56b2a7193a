/*
 * Answers questions about campaign content by reading the built-in catalogue against a player's
 * progress. The progress functions only read the JSON they are given and take missing or misshapen
 * parts as nothing done. install connects the same catalogue to the action hooks and to the
 * catalog route, whose handler keeps the text it last built.
 */
#include "service/catalog.h"

#include "service/request.h"
#include "service/route_context.h"
#include "service/router.h"
#include "service/service_state.h"

#include "content/catalogue.h"

#include <algorithm>

namespace keld::catalog {
namespace {

bool completed(const Json &progress, int chapter)
{
    const auto found = progress.find("completed_chapters");
    if (found == progress.end() || !found->is_array())
        return false;
    return std::any_of(found->begin(), found->end(), [chapter](const Json &value) {
        return value.is_number_integer() && value.get<std::int64_t>() == chapter;
    });
}

// A null choice counts as not made, the same reading campaignChoice uses before it accepts one.
bool chosen(const Json &progress, const std::string &decisionId)
{
    const auto choices = progress.find("campaign_choices");
    if (choices == progress.end() || !choices->is_object())
        return false;
    const auto choice = choices->find(decisionId);
    return choice != choices->end() && !choice->is_null();
}

} // namespace

// With chapters 1 to 3, 1 and 2 completed and a decision in 2 still open, this gives 2; once that
// is chosen it gives 3.
int nextChapter(const Json &progress)
{
    const std::vector<content::Chapter> &chapters = content::catalogue().chapters;
    for (const content::Chapter &chapter : chapters) {
        if (!completed(progress, chapter.number))
            return chapter.number;
        if (chapter.decision && !chosen(progress, chapter.decision->decisionId))
            return chapter.number;
    }
    return chapters.empty() ? 1 : chapters.front().number;
}

bool chapterPlayable(const Json &progress, int chapter)
{
    return completed(progress, chapter) || chapter == nextChapter(progress);
}

void install(ServiceState &state, Router &router)
{
    const content::Catalogue &catalogue = content::catalogue();
    // The hooks hold the catalogue by reference and are called after install returns, so it must
    // outlive them.
    state.hooks.deckExists = [&catalogue](const std::string &id) {
        return catalogue.deck(id) != nullptr;
    };
    state.hooks.campaignDecision = [&catalogue](int number) -> std::optional<CampaignDecision> {
        const content::Chapter *chapter = catalogue.chapter(number);
        if (!chapter || !chapter->decision)
            return std::nullopt;
        CampaignDecision decision;
        decision.decisionId = chapter->decision->decisionId;
        decision.flag = chapter->decision->flag;
        for (const content::DecisionOption &option : chapter->decision->options)
            decision.options.push_back(option.optionId);
        return decision;
    };

    // The catalogue never changes while the service runs, except the pairing mode, which test
    // control may switch: the text is built once per pairing mode.
    auto cached = std::make_shared<std::pair<std::string, std::string>>();
    router.add("GET", "catalog", [&catalogue, cached](RouteContext &context) {
        const std::string &mode = context.state.options.pairMode;
        // Only the latest mode's text is held, so switching away and back builds it again.
        if (cached->second.empty() || cached->first != mode) {
            // Works on a copy, so the shared catalogue never carries a mode.
            Json data = catalogue.catalogJson;
            data["pair_mode"] = mode;
            cached->first = mode;
            cached->second = data.dump();
        }
        Reply reply;
        reply.rawData = cached->second;
        return reply;
    });
}

} // namespace keld::catalog
