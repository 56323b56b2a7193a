#pragma once

#include <QString>

namespace gallery {

// Renders the deck choice page and two support pages (the queue's and the account's chrome) at
// 1920x1080, 1280x720, 800x900 and 420x800, in English and Russian, at text scale 1 and 1.3, into
// dir as "screen-decks-<w>x<h>-<language>-<scale>.png" and "screen-support-...". The decks,
// champions and chosen deck come from a game signed in to a keld-service started for them. Without
// the service the pages are left out. False when a file cannot be written, or in CI when the
// service does not start.
bool renderDeckAndSupport(const QString &dir);

} // namespace gallery
