#include "catalog.h"

#include "request.h"
#include "route_context.h"
#include "router.h"
#include "service_state.h"

#include "content/catalogue.h"

namespace keld::catalog {

void install(ServiceState &state, Router &router)
{
    const content::Catalogue &catalogue = content::catalogue();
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
        if (cached->second.empty() || cached->first != mode) {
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
