#pragma once

#include <cstdint>
#include <string>

// Hands `target` to the desktop's default handler (for a web address, the
// user's browser) through xdg-open. The program is started with an argument
// vector, never through a shell, and is not waited for; it is reaped in the
// background so no zombie stays behind. `showCommand` and `ownerWindow` are
// accepted for the callers' sake and have no meaning on this desktop.
// False, with the reason in *err, when xdg-open could not be started.
bool OpenUrl(const std::string& target, std::int16_t showCommand,
             std::int32_t ownerWindow, std::string* err = nullptr);

// Show command every caller passes: let the handler choose how to show it.
constexpr std::int16_t kShowDefault = 10;
