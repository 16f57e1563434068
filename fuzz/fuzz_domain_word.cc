// Judges arbitrary bytes as a word, as text and as a name to compare: what
// is domain-like is a bare word that is no page furniture and finds itself
// in text, soft hyphens aside; the first domain-like word of any text is one;
// two spellings of one domain (ASCII case, soft hyphens, its own ASCII form)
// share their key; trimming what shows nothing is a part of the text and
// leaves nothing more to trim.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "names/code_points.h"
#include "names/domain_word.h"
#include "names/name_key.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

std::string AsciiUpper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

void CheckWord(const NameKeys& keys, const std::string& word) {
  const std::string key = keys.KeyOf(word);
  Check(key == keys.KeyOf(word));
  if (!IsDomainLikeWord(word)) {
    // Compared as it is: another ASCII case is another name.
    const std::string upper = AsciiUpper(word);
    Check(!IsDomainLikeWord(upper));
    Check((keys.KeyOf(upper) == key) == (upper == word));
    return;
  }
  const std::string spelling = WithoutSoftHyphens(word);
  Check(IsDomainLikeWord(spelling));
  Check(IsDomainLikeWord(AsciiUpper(word)));
  Check(IsBareWord(word));
  Check(!IsPageFurniture(word));
  Check(FirstDomainLikeWord(word) == spelling);
  Check(FirstDomainLikeWord("see " + word + ", ") == spelling);
  // The key of a name UTS 46 maps is a marker and its ASCII form; one it
  // cannot map is compared as it is.
  if (key.front() != 'd') return;
  Check(keys.KeyOf(spelling) == key);
  Check(keys.KeyOf(AsciiUpper(word)) == key);
  const std::string ascii = key.substr(1);
  Check(ascii.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos);
  for (const char c : ascii) Check(static_cast<unsigned char>(c) < 0x80);
  if (IsDomainLikeWord(ascii)) Check(keys.KeyOf(ascii) == key);
}

void CheckText(std::string_view text) {
  if (const std::optional<std::string> word = FirstDomainLikeWord(text)) {
    Check(IsDomainLikeWord(*word));
    Check(WithoutSoftHyphens(*word) == *word);
    Check(WithoutSoftHyphens(text).find(*word) != std::string::npos);
    Check(FirstDomainLikeWord(*word) == word);
  }
  const std::string_view trimmed = TrimInvisible(text);
  Check(trimmed.empty() || (trimmed.data() >= text.data() &&
                            trimmed.data() + trimmed.size() <= text.data() + text.size()));
  Check(TrimInvisible(trimmed) == trimmed);
  Check(IsInvisibleText(text) == trimmed.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One handle for every input, as a run keeps one for all its names.
  static const NameKeys keys;
  const std::string text(reinterpret_cast<const char*>(data), size);
  CheckWord(keys, text);
  CheckText(text);
  return 0;
}
