#pragma once

#include "service/json.h"

namespace keld {

class Router;
struct ServiceState;

// GET "catalog" from the built-in catalogue, and the account-action hooks it answers (which decks
// and campaign decisions exist).
namespace catalog {

void install(ServiceState &state, Router &router);

// The chapter a player's progress waits at: the first chapter of the campaign not completed, or
// completed with its decision not chosen yet; the first chapter when every one is done.
int nextChapter(const Json &progress);
// Whether a chapter may be played: completed, or the chapter the campaign waits at. The app
// computes its locks the same way.
bool chapterPlayable(const Json &progress, int chapter);

} // namespace catalog
} // namespace keld
