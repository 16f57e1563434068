#pragma once

#include <QString>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "setup/keyring.h"

// Shows the user that the key store waits on the keyring, which may be
// waiting on them (to unlock it), and lets them stop the wait.
class KeyringWaitView {
 public:
  virtual ~KeyringWaitView() = default;
  // Around each question to the keyring.
  virtual void KeyringWaitStarts() = 0;
  virtual void KeyringWaitEnds() = 0;
  // Polled between the two: true ends the wait at once. The user's input is
  // handled meanwhile, so the view holds back all of it but its stop.
  virtual bool KeyringWaitStopped() = 0;
};

// Keeps the user's keys for keyed count services, each for the host of the
// service it was entered for: a key is sent only to its own host, never to
// another service because a field kept its text. A key is a secret: it
// lives in the desktop's keyring (the Secret Service on Linux), in the
// service `service` under the host's name, and when no keyring takes it,
// only in this object's memory until the program closes. It never goes to
// the settings file or any other file of the program's.
//
// The keyring is opened the first time a key is needed, not before (see
// keyring.h): a run that needs no key never loads it. It is asked afresh
// each time, so a keyring that was locked or away and is back now is found.
// Each question to it waits no longer than the bound given, so a keyring
// that never answers cannot hang the program; while a question it was given
// up on is still unanswered, it is not asked again (see
// Keyring::StillAnswering). It needs a QCoreApplication, whose event loop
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
  // when non-empty it is the key of every host and wins over everything
  // kept. `openKeyring` makes the keyring when first needed; none: there is
  // no keyring. `service` names the keyring's service.
  explicit ApiKeyStore(std::optional<std::string> fromEnvironment,
                       KeyringOpener openKeyring = {},
                       QString service = QStringLiteral("brevantor"),
                       std::chrono::milliseconds keyringWait = kDefaultKeyringWait);
  ApiKeyStore(const ApiKeyStore&) = delete;
  ApiKeyStore& operator=(const ApiKeyStore&) = delete;

  // Where each wait on the keyring is shown from now on; null: nowhere.
  void ShowWaitsIn(KeyringWaitView* view) { waitView_ = view; }

  // The key to send to `host` (lowered, no port: see AddressHost): the
  // environment's, else the one kept for `host` this session (saved while
  // the keyring was away, so newer than any in the keyring), else the
  // keyring's, else none. A keyring that is missing, refuses or is silent
  // is no error here: it just holds nothing, and keyringAvailable() turns
  // false. (A locked keyring that cannot show its unlock prompt reads as an
  // empty one: QtKeychain tells them apart by nothing. Only a Save then
  // finds it unavailable.) No host: no key.
  Key Load(const std::string& host);

  // Keeps `key` for `host` in the keyring, or for this session only when
  // the keyring does not take it; returns where it went. An empty key
  // deletes the key kept for `host` everywhere and returns kNone. `err` (may
  // be null) gets why the keyring did not do what was asked, and is cleared
  // otherwise; it never holds the key.
  Where Save(const std::string& host, const std::string& key, std::string* err);

  // The password of the team's server at `host` (as ServerStore::HostNamed
  // gives it), kept as a key is, but in a service of its own (`service` and
  // "-server"), so that a password and a key never stand in for each other
  // even for the same host. The environment's key is never a password.
  Key LoadServerPassword(const std::string& host);
  Where SaveServerPassword(const std::string& host, const std::string& password,
                           std::string* err);

  // Whether the keyring answered the last time it was asked; false until
  // the first Load or Save asks it.
  bool keyringAvailable() const { return keyringAvailable_; }

  // Whether the keyring's last question has had no answer: it may be
  // waiting for the user to unlock it.
  bool keyringWaiting() const { return keyringWaiting_; }

  // Whether the key comes from the environment, for every host.
  bool keyFromEnvironment() const {
    return fromEnvironment_ && !fromEnvironment_->empty();
  }

  // Whether the keyring has been opened (its libraries loaded) yet.
  bool keyringOpened() const { return keyring_ != nullptr; }

 private:
  // The keyring, opened on first use; null when there is none.
  Keyring* keyring();

  // The keyring when it may be asked now: null when there is none or when
  // an earlier question is still unanswered (noted as such).
  Keyring* KeyringToAsk();

  // Load and Save without the environment, for `service`, with
  // `sessionCopies` as the copies kept while no keyring takes them;
  // `what` names the secret in the reasons.
  Key Kept(const QString& service, std::map<std::string, std::string>& sessionCopies,
           const std::string& host);
  Where Keep(const QString& service, std::map<std::string, std::string>& sessionCopies,
             const std::string& host, const std::string& secret, const char* what,
             std::string* err);

  // Asks `question` of the keyring, shown in the wait view, and notes how it
  // was taken: it may not have answered at all, or answered with a refusal.
  template <typename Question>
  Keyring::Answer Ask(const Question& question);

  const std::optional<std::string> fromEnvironment_;
  KeyringOpener openKeyring_;
  std::unique_ptr<Keyring> keyring_;
  bool keyringOpenFailed_ = false;
  std::string keyringOpenError_;
  const QString service_;
  const std::chrono::milliseconds keyringWait_;
  KeyringWaitView* waitView_ = nullptr;
  std::map<std::string, std::string> sessionKeys_;  // by host
  std::map<std::string, std::string> sessionPasswords_;  // by server host
  bool keyringAvailable_ = false;
  bool keyringWaiting_ = false;
};
