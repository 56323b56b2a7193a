#pragma once

#include <QString>

// The duel screen in its phases (choice, dragging, locked, reveal at two frozen animation times,
// reconnecting, finished) at the layouts' window sizes, in one language, written as
// "duel-<phase>-<w>x<h>-<locale>.png" into dir. Returns false when a file cannot be written.
bool renderDuel(const QString &dir, const QString &locale);
