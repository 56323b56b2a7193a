#pragma once

#include <QString>

namespace gallery {

// Renders the public lobby page empty, with other players' rooms, while the player hosts a room
// (over a game signed in to a keld-service started for it: the hosting comes from the service) and
// after a refresh that failed, at 1920x1080, 1280x720 and 400x860, in English and Russian at text
// scale 1 (the list at 1.3 too), into dir as "lobby-<state>-<w>x<h>-<language>-<scale>.png".
// Without the service the hosting pages are left out. False when a file cannot be written, or in
// CI when the service does not start.
bool renderLobbies(const QString &dir);

} // namespace gallery
