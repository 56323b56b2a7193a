#pragma once

// The duel's visual kit in one include: painting helpers, theme, components, cards and
// portraits, dialogs and the display settings.
#include "app/duel/ui_cards.h"
#include "app/duel/ui_controller.h"
#include "app/duel/ui_dialogs.h"
#include "app/duel/ui_display.h"
#include "app/duel/ui_images.h"
#include "app/duel/ui_kit.h"
#include "app/duel/ui_paint.h"
#include "app/duel/ui_theme.h"
