#include "batch/name_key.h"

#include <unicode/uidna.h>

#include <cstdint>
#include <limits>

#include "batch/domain_word.h"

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

}  // namespace

void NameKeys::Close::operator()(UIDNA* idna) const { uidna_close(idna); }

NameKeys::NameKeys() {
  UErrorCode status = U_ZERO_ERROR;
  // Non-transitional: 'ß' and the joiners are letters of their own, as
  // registries have them since IDNA 2008.
  UIDNA* idna = uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
  if (U_SUCCESS(status)) idna_.reset(idna);
}

NameKeys::~NameKeys() = default;

std::string NameKeys::KeyOf(std::string_view name) const {
  constexpr std::size_t kLongest = std::numeric_limits<int32_t>::max() / 2;
  if (idna_ && name.size() < kLongest && IsDomainLikeWord(name)) {
    // Mapping rarely makes a name much longer; when it does, ICU says how
    // long and the second try fits.
    std::string ascii(name.size() + 64, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
      UErrorCode status = U_ZERO_ERROR;
      UIDNAInfo info = UIDNA_INFO_INITIALIZER;
      const int32_t length = uidna_nameToASCII_UTF8(
          idna_.get(), name.data(), static_cast<int32_t>(name.size()), ascii.data(),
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
