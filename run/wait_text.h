#pragma once

#include <string>

#include "web/waiting.h"

// A wait before the next question as a person reads it, with whose it is:
// "waiting 30 s for the engine", "waiting 12 min for serpapi.com's hourly
// limit". `host` is the keyed service's (CountSource::ServiceHost); empty
// for the engine's page.
// How long a wait has left: seconds up to two minutes ("30 s"), then
// whole minutes ("12 min").
std::string WaitDuration(int seconds);

std::string WaitText(int secondsLeft, WaitCause cause, const std::string& host);
