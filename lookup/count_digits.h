#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// A count written as a plain run of ASCII decimal digits, as a number; none
// when `text` is empty, holds anything but '0' to '9' (a sign, a blank, a
// separator, another script's digits) or is too big for 64 bits. Leading
// zeros are read as they stand. The one reading of a count's digits that a
// page's count text, a JSON answer's and a kept count share.
std::optional<std::uint64_t> CountFromDigits(std::string_view text);
