#pragma once

#include <optional>
#include <string>

// The key the user gave in the environment (BREVANTOR_API_KEY), which wins
// over a kept one.
std::optional<std::string> KeyFromEnvironment();
