#pragma once

#include <string>

#include "lookup/lookup_failure.h"
#include "setup/source_setup.h"

// How the window speaks of where counts come from: the Count source dialog
// is a button beside the message, a right-click or Ctrl+, away, and F5 asks
// again for the names without a count.

// The window's words for what can be done about a wall.
extern const WallWords kWindowWallWords;

// True when the Count source dialog is where the user gets past `wall`:
// another source, or another key.
bool CountSourceHelps(const Wall& wall);

// The message for a source the settings cannot give.
std::string WindowWords(const SourceProblem& problem);
