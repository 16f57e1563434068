#include "names/name_key.h"

#include <unicode/uidna.h>

#include <cstdint>
#include <limits>
#include <optional>

#include "names/domain_word.h"

namespace {

// Set apart the two kinds of key, so that a name compared as it is can
// never meet the ASCII form of another.
constexpr char kDomainKey = 'd';
constexpr char kExactKey = '=';

// Rules UTS 46 checks that say whether a name can be registered, not which
// name it is: with only these broken the ASCII form is still the name's own
// ('ab--cd.com', a label over 63 letters), so its spellings are still one.
constexpr std::uint32_t kValidityOnly = UIDNA_ERROR_LABEL_TOO_LONG |
                                        UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
                                        UIDNA_ERROR_HYPHEN_3_4;

// The key of a domain-like name of ASCII letters, digits, hyphens and dots
// alone, with no punycode label: UTS 46 maps such a name to itself in lower
// case and finds nothing wrong with it but what kValidityOnly lets pass.
// Any other name is left to UTS 46.
std::optional<std::string> PlainAsciiKey(std::string_view name) {
  std::string key(1, kDomainKey);
  key.reserve(name.size() + 1);
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if ((i == 0 || name[i - 1] == '.') && name.size() - i >= 4 && (c | 0x20) == 'x' &&
        (name[i + 1] | 0x20) == 'n' && name[i + 2] == '-' && name[i + 3] == '-')
      return std::nullopt;
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.')
      key += c;
    else if (c >= 'A' && c <= 'Z')
      key += static_cast<char>(c | 0x20);
    else
      return std::nullopt;
  }
  // Empty labels, hyphens at a label's ends and a last label without a
  // letter make a name that is not domain-like, compared as it is.
  if (!IsDomainLikeWord(name)) return std::nullopt;
  return key;
}

}  // namespace

void NameKeys::Close::operator()(UIDNA* idna) const { uidna_close(idna); }

NameKeys::NameKeys() = default;

NameKeys::~NameKeys() = default;

const UIDNA* NameKeys::Uts46() const {
  std::call_once(opened_, [this] {
    UErrorCode status = U_ZERO_ERROR;
    // Non-transitional: 'ß' and the joiners are letters of their own, as
    // registries have them since IDNA 2008.
    UIDNA* idna = uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
    if (U_SUCCESS(status)) idna_.reset(idna);
  });
  return idna_.get();
}

std::string NameKeys::KeyOf(std::string_view name) const {
  if (std::optional<std::string> plain = PlainAsciiKey(name)) return std::move(*plain);
  return KeyByUts46(name);
}

std::string NameKeys::KeyByUts46(std::string_view name) const {
  constexpr std::size_t kLongest = std::numeric_limits<int32_t>::max() / 2;
  const UIDNA* idna = name.size() < kLongest && IsDomainLikeWord(name) ? Uts46() : nullptr;
  if (idna) {
    // Mapping rarely makes a name much longer; when it does, ICU says how
    // long and the second try fits.
    std::string ascii(name.size() + 64, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
      UErrorCode status = U_ZERO_ERROR;
      UIDNAInfo info = UIDNA_INFO_INITIALIZER;
      const int32_t length = uidna_nameToASCII_UTF8(
          idna, name.data(), static_cast<int32_t>(name.size()), ascii.data(),
          static_cast<int32_t>(ascii.size()), &info, &status);
      if (status == U_BUFFER_OVERFLOW_ERROR) {
        ascii.resize(static_cast<std::size_t>(length));
        continue;
      }
      if (U_FAILURE(status) || (info.errors & ~kValidityOnly) != 0) break;
      ascii.resize(static_cast<std::size_t>(length));
      return kDomainKey + ascii;
    }
  }
  return kExactKey + std::string(name);
}

std::string NameKeys::SpellingOf(std::string_view name) const { return KeyOf(name).substr(1); }
