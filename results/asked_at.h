#pragma once

#include <chrono>
#include <string>

// When a count was asked for, as ISO 8601 in UTC to the second:
// "2026-12-10T14:03:00Z". The CSV and the command line's history say it so,
// whatever the time zone of the computer.
std::string IsoUtc(std::chrono::sys_seconds when);
