#pragma once

#include <functional>
#include <string>

// The user's browser, shown an address.
class Browser {
 public:
  virtual ~Browser() = default;
  // Hands `target` to the browser; false, with the reason in *err (if
  // given), when the hand-off could not start. See OpenUrl in open_url.h.
  virtual bool OpenUrl(const std::string& target, std::string* err) = 0;
  // Who hears, later and on another thread, that a browser hand-off which
  // started ended badly: the address, and why. Empty: nobody.
  using OpenFailed =
      std::function<void(const std::string& target, const std::string& why)>;
  virtual void OnOpenFailed(OpenFailed) {}
};
