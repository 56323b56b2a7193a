#pragma once

#include <QString>

namespace gallery {

// Renders the deck choice page and two support pages (the queue's and the account's chrome) at
// 1920x1080, 1280x720 and 800x900, in English and Russian, at text scale 1 and 1.3, into dir as
// "screen-decks-<w>x<h>-<language>-<scale>.png" and "screen-support-...". The decks come from
// the catalogue of the source folder ($VORN_SOURCE_DIR). False when a file cannot be written.
bool renderDeckAndSupport(const QString &dir);

} // namespace gallery
