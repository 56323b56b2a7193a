#pragma once

#include <QString>

namespace gallery {

// The ratings page at 1920x1080, 1280x720 and 480x900, in English and Russian: loading, a board
// with the player's own row, an eligible player without a nickname with the form, an error over
// the rows kept from before, and an empty board, written as "ratings-<state>-<w>x<h>-<locale>.png"
// into dir. The controller is signed in to a keld-service of its own (the nickname states need
// an account); the boards are fixed replies. Returns false when a file cannot be written.
bool renderRatings(const QString &dir);

} // namespace gallery
