// Compiled in the native build only: the runner speaks the game's link-forwarding channel from
// its own copy of the constants, which must match the game's.
#include "app/shell/link_forwarding.h"
#include "runner/win32/link_forwarding.h"

#include <string_view>

namespace game = link_forwarding;
namespace runner = vorn::runner::links;

static_assert(std::string_view(game::magic, 4) == std::string_view(runner::magic, 4));
static_assert(game::maxLinkBytes == runner::maxLinkBytes);
static_assert(game::accepted == runner::accepted);
static_assert(game::headerBytes == runner::headerBytes);
static_assert(game::waitMilliseconds == runner::waitMilliseconds);
