#pragma once

#include <QString>

// The friend invitation page over a game signed in to a keld-service the gallery starts: before
// anything is done, while a join runs, after a join failed or a typed code was refused, and with
// an invitation open (its options folded and unfolded), at 1920x1080, 1280x720 and 390x844, in
// English and Russian, written as "friend-<state>-<w>x<h>-<locale>.png" into dir. Returns false
// when a file cannot be written or the game never connected.
bool renderFriend(const QString &dir);
