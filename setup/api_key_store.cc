/*
 * Finds, stores and deletes one secret per host, in the keyring where possible and otherwise in a
 * map in memory. Keys and server passwords share the same two paths, Kept and Keep, and differ by
 * the service name and session map passed in; only Load looks at the environment first. Both paths
 * call KeyringToAsk before Ask, and these two set keyringAvailable_ and keyringWaiting_, from
 * which Keep then picks its reason.
 */
#include "setup/api_key_store.h"

#include <utility>

ApiKeyStore::ApiKeyStore(std::optional<std::string> fromEnvironment,
                         KeyringOpener openKeyring, QString service,
                         std::chrono::milliseconds keyringWait)
    : fromEnvironment_(std::move(fromEnvironment)),
      openKeyring_(std::move(openKeyring)),
      service_(std::move(service)),
      keyringWait_(keyringWait) {}

Keyring* ApiKeyStore::keyring() {
  // A failed opening is remembered, so the opener runs at most once and its error stays for later
  // Keep calls to report.
  if (!keyring_ && !keyringOpenFailed_) {
    if (openKeyring_) keyring_ = openKeyring_(&keyringOpenError_);
    if (!keyring_) {
      keyringOpenFailed_ = true;
      if (keyringOpenError_.empty()) keyringOpenError_ = "there is no keyring";
    }
  }
  return keyring_.get();
}

Keyring* ApiKeyStore::KeyringToAsk() {
  Keyring* ring = keyring();
  if (ring && ring->StillAnswering()) {
    keyringWaiting_ = true;
    ring = nullptr;
  } else if (!ring) {
    // With no keyring nothing can be pending, so Keep reports the opening error instead of a
    // missing answer.
    keyringWaiting_ = false;
  }
  if (!ring) keyringAvailable_ = false;
  return ring;
}

template <typename Question>
Keyring::Answer ApiKeyStore::Ask(const Question& question) {
  Keyring::StopCheck stopped;
  if (waitView_) {
    waitView_->KeyringWaitStarts();
    // Without a view `stopped` stays an empty function, which tells the keyring that nobody guards
    // the user's input.
    stopped = [view = waitView_] { return view->KeyringWaitStopped(); };
  }
  Keyring::Answer answer = question(stopped);
  if (waitView_) waitView_->KeyringWaitEnds();
  keyringWaiting_ = !answer.answered;
  // A read that finds no entry is answered and not refused, so the keyring still counts as
  // available.
  keyringAvailable_ = answer.answered && !answer.refused;
  return answer;
}

ApiKeyStore::Key ApiKeyStore::Load(const std::string& host) {
  if (keyFromEnvironment()) return {*fromEnvironment_, Where::kEnvironment};
  return Kept(service_, sessionKeys_, host);
}

ApiKeyStore::Where ApiKeyStore::Save(const std::string& host, const std::string& key,
                                     std::string* err) {
  return Keep(service_, sessionKeys_, host, key, "key", err);
}

ApiKeyStore::Key ApiKeyStore::LoadServerPassword(const std::string& host) {
  return Kept(service_ + "-server", sessionPasswords_, host);
}

ApiKeyStore::Where ApiKeyStore::SaveServerPassword(const std::string& host,
                                                   const std::string& password,
                                                   std::string* err) {
  return Keep(service_ + "-server", sessionPasswords_, host, password, "password", err);
}

ApiKeyStore::Key ApiKeyStore::Kept(const QString& service,
                                   std::map<std::string, std::string>& sessionCopies,
                                   const std::string& host) {
  if (host.empty()) return {};
  // A hit here returns without asking the keyring, so keyringAvailable_ keeps its earlier value.
  if (const auto kept = sessionCopies.find(host); kept != sessionCopies.end())
    return {kept->second, Where::kThisSession};
  Keyring* ring = KeyringToAsk();
  if (!ring) return {};

  Keyring::Answer answer = Ask([&](const Keyring::StopCheck& stopped) {
    return ring->Read(service, QString::fromStdString(host), keyringWait_, stopped);
  });
  if (!answer.done || answer.value.empty()) return {};
  return {std::move(answer.value), Where::kKeyring};
}

ApiKeyStore::Where ApiKeyStore::Keep(const QString& service,
                                     std::map<std::string, std::string>& sessionCopies,
                                     const std::string& host, const std::string& secret,
                                     const char* what, std::string* err) {
  std::string reason;
  Where where = Where::kNone;
  const QString entry = QString::fromStdString(host);
  if (host.empty()) {
    reason = std::string("the address names no host to keep the ") + what + " for";
  } else if (secret.empty()) {
    // Erased before the keyring is asked, so the copy in memory goes even if the keyring refuses
    // or stays silent.
    sessionCopies.erase(host);
    if (Keyring* ring = KeyringToAsk()) {
      const Keyring::Answer answer = Ask([&](const Keyring::StopCheck& stopped) {
        return ring->Remove(service, entry, keyringWait_, stopped);
      });
      // Nothing to delete is as good as deleted.
      if (answer.refused) reason = answer.reason;
    } else if (keyringWaiting_) {
      reason = std::string("the keyring has not answered yet, so a ") + what +
               " kept in it stays there";
    }
  } else {
    bool kept = false;
    if (Keyring* ring = KeyringToAsk()) {
      const Keyring::Answer answer = Ask([&](const Keyring::StopCheck& stopped) {
        return ring->Write(service, entry, secret, keyringWait_, stopped);
      });
      kept = answer.done;
      if (!kept) reason = answer.reason;
    } else {
      reason = keyringWaiting_ ? "the keyring has not answered yet" : keyringOpenError_;
    }
    if (kept) {
      // The keyring holds the newest one now; an older session copy would
      // shadow it.
      sessionCopies.erase(host);
      where = Where::kKeyring;
    } else {
      // Kept looks here first, so if the keyring holds "A" and refuses "B", the next load gives
      // "B" until a later write succeeds.
      sessionCopies[host] = secret;
      where = Where::kThisSession;
    }
  }

  // Assigned on every path, so success clears any text the caller's string held before.
  if (err) *err = std::move(reason);
  return where;
}
