#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What a keyed JSON count source's answer says.
struct JsonReading {
  enum class Kind {
    kCount,         // `count` holds the estimated number of results
    kKeyRefused,    // HTTP 401 or 403: the key is wrong or not allowed
    kQuotaUsed,     // HTTP 402, or an error saying a quota or limit is used up
    kErrorMessage,  // the service answered with an error of its own
    kNotJson,       // the body is not JSON (or nested too deeply to read)
    kNoCount,       // JSON, but no count where the pointer points
  };
  Kind kind = Kind::kNoCount;
  std::uint64_t count = 0;  // kCount only; a missing count is never 0
  // The service's own error words, when it gave any (always for
  // kErrorMessage): control characters made blanks or dropped, trimmed, and
  // cut to at most kMaxMessageChars characters, never inside a character.
  std::string message;
};

inline constexpr std::size_t kMaxMessageChars = 200;

// How a service says that a search found nothing, which is a count of 0 and
// the most useful answer there is, not a failure. Either sign is enough.
struct NoResultsSigns {
  // Texts any of which the service's error words hold (regardless of case).
  std::vector<std::string> words;
  // A JSON Pointer and the value there that means "nothing found" (a string
  // compared as it is, anything else as its JSON text); no pointer: none.
  std::string pointer;
  std::string value;

  bool operator==(const NoResultsSigns&) const = default;
};

// Reads the answer `body` that came with `httpStatus`, in this order:
//   1. 401 or 403 -> kKeyRefused; 402 -> kQuotaUsed.
//   2. Not JSON -> kNotJson, unless the status is 429 or 503 and the body's
//      words say a quota is used up (-> kQuotaUsed with those words). So is
//      JSON nested more than 256 levels deep: it is refused before parsing,
//      so no answer can exhaust the stack.
//   2a. A status below 400 with one of the `noResults` signs -> kCount 0:
//      the value at its pointer, or error words ("error" or the first of
//      `messagePointers`, as in 3. and 4.) holding one of its texts.
//   3. A top-level "error" that is a non-empty string, or an object with a
//      non-empty string "message" -> kQuotaUsed when its words say a quota,
//      limit or credit is used up or funds are short ("quota", "run out of",
//      "credits", "insufficient funds", the word "balance", a limit exceeded
//      or reached), kKeyRefused when they say the key is not taken ("not
//      authorized", "authentication failed"), else kErrorMessage.
//   4. Any other status of 400 or more -> kNoCount, unless the first of
//      `messagePointers` that holds a non-empty string says why (read as in
//      3.); a count in an error answer is not trusted. The caller knows the
//      status and decides about 429 and the like.
//   5. The value at `countPointer` (RFC 6901) -> kCount when it is a count: a
//      non-negative integral JSON number below 2^63 (6.17e8 counts), or a
//      string of plain digits or of digit groups such as "1,234,567",
//      "1.234", "1 234" or "1<U+00A0>234" (first group 1-3 digits, later
//      groups exactly 3, one kind of separator throughout).
//   6. Otherwise the message as in 4., else kNoCount. A message beside a
//      count is taken for a note, not an error.
// In 1. the service's words are the "error" of 3. or else the message of 4.
// The body's size is bounded by the downloader, not here.
JsonReading ReadJsonCount(std::string_view body, const std::string& countPointer,
                          long httpStatus,
                          const std::vector<std::string>& messagePointers = {"/error",
                                                                             "/message"},
                          const NoResultsSigns& noResults = {});

// True when `body` nests arrays and objects deeper than any answer does:
// such a body is refused before parsing, so that no answer can exhaust the
// stack of the parser's recursion.
bool JsonNestsTooDeeply(std::string_view body);

// The JSON number at `pointer` in `body` (an amount of money, say), when
// there is a finite one; nothing for anything else, an unreadable body too.
std::optional<double> ReadJsonNumber(std::string_view body, const std::string& pointer);
