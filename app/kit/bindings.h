#pragma once

#include "app/kit/cards.h"
#include "app/kit/dialogs.h"
#include "app/kit/display.h"
#include "app/kit/widgets.h"

#include <memory>

class GameController;

// Where the kit reads the game: texts, the champions, the busy gate and the reduced-motion
// setting all come from the game controller. Each function keeps only a weak reference, so a
// widget that outlives the controller reads empty texts instead of a freed object.
namespace ui {

// The controller's t(): always its current text tables, so a language change needs no new lookup.
TextLookup lookupOf(const std::shared_ptr<GameController> &controller);
// Texts, champion names and the catalogue's deck champions as the controller holds them now.
CardContext cardContextOf(const std::shared_ptr<GameController> &controller);
// Refuses with "home_action_pending" while the controller runs a user action.
Gate busyGateOf(const std::shared_ptr<GameController> &controller);
// Keeps the display settings' reduced motion in step with the controller's setting.
void followReducedMotion(const std::shared_ptr<GameController> &controller,
                         DisplaySettings &settings = displaySettings());

} // namespace ui
