#pragma once

#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "setup/keyring.h"

// Keeps the user's key for a keyed count service. The key is a secret: it
// lives in the desktop's keyring (the Secret Service on Linux), and when no
// keyring takes it, only in this object's memory until the program closes.
// It never goes to the settings file or any other file of the program's.
//
// The keyring is opened the first time a key is needed, not before (see
// keyring.h): a run that needs no key never loads it. Each question to it
// waits no longer than the bound given, so a keyring that never answers
// cannot hang the program. It needs a QCoreApplication, whose event loop
// carries the answers.
class ApiKeyStore {
 public:
  enum class Where { kNone, kEnvironment, kKeyring, kThisSession };
  struct Key {
    std::string value;
    Where where = Where::kNone;
  };

  static constexpr std::chrono::milliseconds kDefaultKeyringWait{5000};

  // `fromEnvironment` is the key the user gave in the environment, if any;
  // when non-empty it wins over everything kept. `openKeyring` makes the
  // keyring when first needed; none: there is no keyring. `service` names
  // the keyring entry.
  explicit ApiKeyStore(std::optional<std::string> fromEnvironment,
                       KeyringOpener openKeyring = {},
                       QString service = QStringLiteral("brevantor"),
                       std::chrono::milliseconds keyringWait = kDefaultKeyringWait);
  ApiKeyStore(const ApiKeyStore&) = delete;
  ApiKeyStore& operator=(const ApiKeyStore&) = delete;

  // The key to use: the environment's, else the one kept for this session
  // (saved while the keyring was away, so newer than any in the keyring),
  // else the keyring's, else none. A keyring that is missing, refuses or
  // is silent is no error here: it just holds nothing, and
  // keyringAvailable() turns false. (A locked keyring that cannot show its
  // unlock prompt reads as an empty one: QtKeychain tells them apart by
  // nothing. Only a Save then finds it unavailable.)
  Key Load();

  // Keeps `key` in the keyring, or for this session only when the keyring
  // does not take it; returns where it went. An empty key deletes the kept
  // key everywhere and returns kNone. `err` (may be null) gets why the
  // keyring did not do what was asked, and is cleared otherwise; it never
  // holds the key.
  Where Save(const std::string& key, std::string* err);

  // Whether the keyring answered the last time it was asked; false until
  // the first Load or Save asks it.
  bool keyringAvailable() const { return keyringAvailable_; }

  // Whether the keyring has been opened (its libraries loaded) yet.
  bool keyringOpened() const { return keyring_ != nullptr; }

 private:
  // The keyring, opened on first use; null when there is none.
  Keyring* keyring();

  // Notes how the keyring took the last job: it may not have answered at
  // all, or answered with a refusal.
  void NoteKeyring(bool answered, bool refused);

  const std::optional<std::string> fromEnvironment_;
  KeyringOpener openKeyring_;
  std::unique_ptr<Keyring> keyring_;
  bool keyringOpenFailed_ = false;
  std::string keyringOpenError_;
  const QString service_;
  const std::chrono::milliseconds keyringWait_;
  std::string sessionKey_;
  bool keyringAvailable_ = false;
  // Set once a keyring job got no answer within the bound. QtKeychain runs
  // its jobs one after another, so every later job would queue behind the
  // silent one and wait out the bound again: this store asks no more.
  bool keyringSilent_ = false;
};
