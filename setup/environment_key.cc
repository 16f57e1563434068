/*
 * A variable set to nothing gives an empty string, not nullopt.
 */
#include "setup/environment_key.h"

#include <cstdlib>

std::optional<std::string> KeyFromEnvironment() {
  const char* key = std::getenv("BREVANTOR_API_KEY");
  return key ? std::optional<std::string>(key) : std::nullopt;
}
