#pragma once

#include <cstddef>
#include <string_view>

// Position of the first `marker` in `page`, or npos: what page.find(marker)
// gives. Pages run to a megabyte and their markers are near the top or
// absent, so most searches read the whole page: this one looks at 64 bytes
// at a time for the marker's first and last byte, and compares the rest only
// where both are in place.
std::size_t FindMarker(std::string_view page, std::string_view marker);
