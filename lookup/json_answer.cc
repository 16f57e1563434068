#include "lookup/json_answer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "lookup/count_digits.h"

namespace {

using nlohmann::json;
using Kind = JsonReading::Kind;

// Deeper than any real answer and far below what a thread's stack can take
// in the library's recursive operations (comparing, printing).
constexpr int kMaxDepth = 256;

// Counts are kept below 2^63 so that callers may hold them in a signed type.
constexpr std::uint64_t kMaxCount = std::numeric_limits<std::int64_t>::max();

constexpr std::string_view kNoBreakSpace = "\xC2\xA0";

// A cheap scan for brackets outside strings, made before parsing. A body the
// scan misreads is not valid JSON where they disagree, so the parser stops
// there anyway.
bool NestsTooDeeply(std::string_view body) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (inString) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

// Control characters made harmless for one line of text: line ends and tabs
// become blanks (so words stay apart), the rest go, including the C1
// controls U+0080-U+009F; blanks at either end are trimmed.
std::string Cleaned(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\t' || c == '\n' || c == '\r') {
      out += ' ';
    } else if (c < 0x20 || c == 0x7f) {
      continue;
    } else if (c == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  const std::size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

// The first kMaxMessageChars characters of UTF-8 `text`: it is cut only
// before a lead byte, never inside a character. A cut that lands just after
// a blank would leave it at the end, so blanks are trimmed after the cut.
std::string CutToMessageLength(std::string text) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool continuation = (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
    if (!continuation && ++chars > kMaxMessageChars) {
      text.resize(i);
      break;
    }
  }
  text.resize(text.find_last_not_of(' ') + 1);  // npos + 1: all blanks, none left
  return text;
}

std::string Lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// True when lowered `text` holds `word` with no letter or digit on either
// side: "balance" is not found in "load balancer".
bool HasWord(std::string_view text, std::string_view word) {
  for (std::size_t at = text.find(word); at != std::string_view::npos;
       at = text.find(word, at + 1)) {
    const std::size_t end = at + word.size();
    if ((at == 0 || !IsWordChar(text[at - 1])) &&
        (end == text.size() || !IsWordChar(text[end])))
      return true;
  }
  return false;
}

// The few phrasings services use for a plan that has no searches left.
bool SaysQuotaUsed(std::string_view words) {
  const std::string text = Lowered(words);
  const auto has = [&](std::string_view part, std::size_t from = 0) {
    return text.find(part, from) != std::string::npos;
  };
  if (has("quota") || has("run out of") || has("ran out of") || has("credits") ||
      has("insufficient funds") || HasWord(text, "balance"))
    return true;
  const std::size_t limit = text.find("limit");
  return limit != std::string::npos && (has("exceeded", limit) || has("reached", limit));
}

// The phrasings of a service that does not take the key, in an answer whose
// status does not say so.
bool SaysKeyRefused(std::string_view words) {
  const std::string text = Lowered(words);
  return text.find("not authorized") != std::string::npos ||
         text.find("authentication failed") != std::string::npos;
}

// The cleaned text of a top-level `member` that is a string, or (for an
// "error" object) of its "message" string; nothing when absent or blank.
std::optional<std::string> ErrorText(const json& doc, const char* member,
                                     bool objectToo) {
  if (!doc.is_object()) return std::nullopt;
  const auto it = doc.find(member);
  if (it == doc.end()) return std::nullopt;
  const json* text = &*it;
  if (objectToo && it->is_object()) {
    const auto inner = it->find("message");
    if (inner == it->end()) return std::nullopt;
    text = &*inner;
  }
  if (!text->is_string()) return std::nullopt;
  std::string cleaned = Cleaned(text->get_ref<const std::string&>());
  if (cleaned.empty()) return std::nullopt;
  return cleaned;
}

std::optional<std::string> ErrorMember(const json& doc) {
  return ErrorText(doc, "error", true);
}

// The cleaned text of the first of `pointers` that holds a non-blank
// string in `doc`.
std::optional<std::string> MessageAt(const json& doc,
                                     const std::vector<std::string>& pointers) {
  for (const std::string& pointer : pointers) {
    try {
      const json& value = doc.at(json::json_pointer(pointer));
      if (!value.is_string()) continue;
      std::string cleaned = Cleaned(value.get_ref<const std::string&>());
      if (!cleaned.empty()) return cleaned;
    } catch (const json::exception&) {
      // A bad pointer, or nothing there: the next one may say why.
    }
  }
  return std::nullopt;
}

JsonReading Reading(Kind kind, std::uint64_t count = 0, std::string message = {}) {
  return {kind, count, std::move(message)};
}

JsonReading Worded(const std::string& words) {
  const Kind kind = SaysQuotaUsed(words)    ? Kind::kQuotaUsed
                    : SaysKeyRefused(words) ? Kind::kKeyRefused
                                            : Kind::kErrorMessage;
  return Reading(kind, 0, CutToMessageLength(words));
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::optional<std::uint64_t> DigitsValue(std::string_view digits) {
  const std::optional<std::uint64_t> value = CountFromDigits(digits);
  if (!value || *value > kMaxCount) return std::nullopt;
  return value;
}

// Plain digits, or groups of three after a first group of one to three
// digits, all joined by the same separator. The first group never starts
// with 0, so a decimal such as "0.123" is not read as 123.
std::optional<std::uint64_t> CountFromText(std::string_view text) {
  const std::size_t firstEnd =
      std::find_if_not(text.begin(), text.end(), IsDigit) - text.begin();
  if (firstEnd == text.size()) return DigitsValue(text);
  if (firstEnd == 0 || firstEnd > 3 || text[0] == '0') return std::nullopt;

  const std::string_view rest = text.substr(firstEnd);
  std::string_view separator;
  if (rest.starts_with(kNoBreakSpace))
    separator = kNoBreakSpace;
  else if (rest[0] == ',' || rest[0] == '.' || rest[0] == ' ')
    separator = rest.substr(0, 1);
  else
    return std::nullopt;

  std::string digits(text.substr(0, firstEnd));
  std::size_t pos = firstEnd;
  while (pos < text.size()) {
    if (!text.substr(pos).starts_with(separator)) return std::nullopt;
    pos += separator.size();
    const std::string_view group = text.substr(pos, 3);
    if (group.size() != 3 || !std::all_of(group.begin(), group.end(), IsDigit))
      return std::nullopt;
    digits += group;
    pos += 3;
  }
  return DigitsValue(digits);
}

std::optional<std::uint64_t> CountFromValue(const json& value) {
  if (value.is_number_unsigned()) {
    const std::uint64_t count = value.get<std::uint64_t>();
    if (count <= kMaxCount) return count;
  } else if (value.is_number_float()) {
    // Some services write large counts in exponent form (6.17e8).
    const double number = value.get<double>();
    if (std::isfinite(number) && number >= 0 && number == std::floor(number) &&
        number < 9223372036854775808.0)  // 2^63
      return static_cast<std::uint64_t>(number);
  } else if (value.is_string()) {
    return CountFromText(value.get_ref<const std::string&>());
  }
  return std::nullopt;  // negative integers, null, bool, objects, arrays
}

std::optional<std::uint64_t> CountAt(const json& doc, const std::string& pointer) {
  // The empty pointer names the whole answer, which is never a count.
  if (pointer.empty()) return std::nullopt;
  try {
    return CountFromValue(doc.at(json::json_pointer(pointer)));
  } catch (const json::exception&) {
    // A bad pointer, a missing member or an array index out of range: the
    // answer has no count there.
    return std::nullopt;
  }
}

// True when the answer says, by one of `signs`, that nothing was found.
bool SaysNothingFound(const json& doc, const NoResultsSigns& signs,
                      const std::vector<std::string>& messagePointers) {
  if (!signs.pointer.empty()) {
    try {
      const json& value = doc.at(json::json_pointer(signs.pointer));
      if (value.is_string() ? value.get_ref<const std::string&>() == signs.value
                            : value.dump() == signs.value)
        return true;
    } catch (const json::exception&) {
      // Nothing there: this sign is not given.
    }
  }
  if (signs.words.empty()) return false;
  for (const auto& words : {ErrorMember(doc), MessageAt(doc, messagePointers)}) {
    if (!words) continue;
    const std::string said = Lowered(*words);
    for (const std::string& text : signs.words)
      if (!text.empty() && said.find(Lowered(text)) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

JsonReading ReadJsonCount(std::string_view body, const std::string& countPointer,
                          long httpStatus,
                          const std::vector<std::string>& messagePointers,
                          const NoResultsSigns& noResults) {
  const json doc = NestsTooDeeply(body)
                       ? json(json::value_t::discarded)
                       : json::parse(body.begin(), body.end(), nullptr, false);

  if (httpStatus == 401 || httpStatus == 403 || httpStatus == 402) {
    JsonReading reading =
        Reading(httpStatus == 402 ? Kind::kQuotaUsed : Kind::kKeyRefused);
    if (!doc.is_discarded()) {
      std::optional<std::string> words = ErrorMember(doc);
      if (!words) words = MessageAt(doc, messagePointers);
      if (words) reading.message = CutToMessageLength(*words);
    }
    return reading;
  }
  if (doc.is_discarded()) {
    // A request to pause may come as plain words; one that says the quota is
    // used up must not be waited out.
    if (httpStatus == 429 || httpStatus == 503) {
      const std::string words = Cleaned(body);
      if (!words.empty() && SaysQuotaUsed(words))
        return Reading(Kind::kQuotaUsed, 0, CutToMessageLength(words));
    }
    return Reading(Kind::kNotJson);
  }
  if (httpStatus < 400 && SaysNothingFound(doc, noResults, messagePointers))
    return Reading(Kind::kCount, 0);
  if (const auto words = ErrorMember(doc)) return Worded(*words);

  const std::optional<std::string> note = MessageAt(doc, messagePointers);
  if (httpStatus < 400) {
    if (const auto count = CountAt(doc, countPointer))
      return Reading(Kind::kCount, *count);
  }
  if (note) return Worded(*note);
  return Reading(Kind::kNoCount);
}

std::optional<double> ReadJsonNumber(std::string_view body, const std::string& pointer) {
  if (pointer.empty() || NestsTooDeeply(body)) return std::nullopt;
  const json doc = json::parse(body.begin(), body.end(), nullptr, false);
  if (doc.is_discarded()) return std::nullopt;
  try {
    const json& value = doc.at(json::json_pointer(pointer));
    if (!value.is_number()) return std::nullopt;
    const double number = value.get<double>();
    if (std::isfinite(number)) return number;
  } catch (const json::exception&) {
    // A bad pointer or nothing there: no number.
  }
  return std::nullopt;
}

bool JsonNestsTooDeeply(std::string_view body) { return NestsTooDeeply(body); }
