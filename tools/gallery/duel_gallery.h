#pragma once

#include "app/kit/cards.h"

#include <QString>

// The duel's arena pieces and the reveal at frozen animation times, written as PNG files into dir
// with suffix after each name. Returns false when a file cannot be written.
bool renderDuelEffects(const QString &dir, const QString &suffix, const ui::CardContext &cards);
