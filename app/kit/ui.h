#pragma once

// The game's visual kit in one include: painting helpers, theme, components, cards and
// portraits, dialogs, the display settings and the bindings to the game controller.
#include "app/kit/bindings.h"
#include "app/kit/cards.h"
#include "app/kit/dialogs.h"
#include "app/kit/display.h"
#include "app/kit/images.h"
#include "app/kit/paint.h"
#include "app/kit/pictures.h"
#include "app/kit/theme.h"
#include "app/kit/widgets.h"
