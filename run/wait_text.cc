#include "run/wait_text.h"

std::string WaitDuration(int seconds) {
  // Minutes rounded up, as the seconds are: a wait for an hourly limit
  // counts down in minutes.
  if (seconds < 120) return std::to_string(seconds) + " s";
  return std::to_string((seconds + 59) / 60) + " min";
}

std::string WaitText(int secondsLeft, WaitCause cause, const std::string& host) {
  const std::string waiting = "waiting " + WaitDuration(secondsLeft);
  const std::string service = host.empty() ? "the engine" : host;
  switch (cause) {
    case WaitCause::kHourlyLimit:
      return waiting + " for " + service + "'s hourly limit";
    case WaitCause::kTasks:
      return waiting + " for the answers at " + service;
    case WaitCause::kPace:
      return waiting + " to keep the pace set for " + service;
    case WaitCause::kPause:
      break;
  }
  return waiting + " for " + service;
}
