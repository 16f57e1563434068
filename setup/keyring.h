#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

// The desktop's keyring (the Secret Service on Linux), as the key store asks
// it. The real one lives in a plugin of its own (see keyring_plugin.cc) that
// is loaded on first use: the libraries behind it (QtKeychain, QtDBus,
// libsecret) cost every start of the program time and memory, and a start
// that only reads the result page never needs a key.
class Keyring {
 public:
  // How one question to the keyring ended.
  struct Answer {
    // False when the keyring gave no answer within the bound.
    bool answered = false;
    // True when it did what was asked (a read found the entry).
    bool done = false;
    // True when it answered with a refusal; a read that found nothing is no
    // refusal.
    bool refused = false;
    // Why it did not do what was asked, for the user; never the secret.
    std::string reason;
    // What a read found.
    std::string value;
  };

  // Polled while a question waits: true ends the wait at once, as the bound
  // does. When one is given the caller guards the user's input itself, so
  // the wait lets it through (to a Stop button); without one the user's
  // input waits until the answer.
  using StopCheck = std::function<bool()>;

  virtual ~Keyring() = default;

  // Each waits at most `wait` for the keyring's answer: one that never
  // answers cannot hang the program.
  virtual Answer Read(const QString& service, const QString& entry,
                      std::chrono::milliseconds wait, const StopCheck& stopped) = 0;
  virtual Answer Write(const QString& service, const QString& entry,
                       const std::string& value, std::chrono::milliseconds wait,
                       const StopCheck& stopped) = 0;
  virtual Answer Remove(const QString& service, const QString& entry,
                        std::chrono::milliseconds wait, const StopCheck& stopped) = 0;

  // True while a question that was given up on has not ended yet: the
  // keyring still waits on something (a locked keyring on the user typing
  // its password, a silent one on nothing). The keyring answers its
  // questions one after another, so a new one would only queue behind it.
  virtual bool StillAnswering() const = 0;
};

// Makes the keyring on demand: nothing, with why in *err, when there is none
// to be had (the plugin is missing or does not load).
using KeyringOpener = std::function<std::unique_ptr<Keyring>(std::string* err)>;

// Opens the keyring plugin at `path` when called.
KeyringOpener KeyringPluginAt(QString path);

// Where the installed program's keyring plugin is: beside the program, in
// the library folder its installation uses. Needs a QCoreApplication.
QString DefaultKeyringPlugin();

// The name of the function the plugin exports, which makes its keyring;
// the caller owns what it returns.
inline constexpr char kMakeKeyringSymbol[] = "brevantor_make_keyring";
