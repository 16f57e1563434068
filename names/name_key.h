#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

struct UIDNA;

// Tells when two names in a list are the one domain, so that it is asked for
// once: 'EXAMPLE-SHOP.COM' and 'example-shop.com', 'bücher.de', 'BÜCHER.DE'
// and 'xn--bcher-kva.de' are each one domain spelt several ways.
class NameKeys {
 public:
  NameKeys();
  ~NameKeys();
  NameKeys(const NameKeys&) = delete;
  NameKeys& operator=(const NameKeys&) = delete;

  // What `name` is compared by: two names are the same domain when their
  // keys are equal. A domain-like name (IsDomainLikeWord) is compared by its
  // ASCII form under IDNA's UTS 46 processing, non-transitional, as a
  // registry reads it: case folded in any script, Unicode normalised, soft
  // hyphens gone, and punycode and Unicode labels alike ('straße.de' and
  // 'strasse.de' stay two domains). A name that is not domain-like, or that
  // UTS 46 cannot map, is compared exactly, byte for byte; the key of such a
  // name never equals that of a domain-like one.
  std::string KeyOf(std::string_view name) const;

  // The one spelling the domain of `name` is kept under from one sitting to
  // the next: the ASCII form of a domain-like name ('xn--bcher-kva.de' for
  // 'BÜCHER.DE'), and any other name as it is. Names of one key have one
  // spelling.
  std::string SpellingOf(std::string_view name) const;

  // KeyOf without its shortcut for names of ASCII letters, digits and
  // hyphens alone: always worked out by UTS 46. The two must agree.
  std::string KeyByUts46(std::string_view name) const;

 private:
  struct Close {
    void operator()(UIDNA* idna) const;
  };
  // Opened by the first name that needs it: most lists are plain ASCII, and
  // UTS 46 brings in tables of a megabyte or so.
  const UIDNA* Uts46() const;
  mutable std::once_flag opened_;
  mutable std::unique_ptr<UIDNA, Close> idna_;
};
