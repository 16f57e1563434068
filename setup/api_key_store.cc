#include "setup/api_key_store.h"

#include <utility>

namespace {

// The keyring entry's name within the service.
const QString kEntryName = QStringLiteral("api-key");

}  // namespace

ApiKeyStore::ApiKeyStore(std::optional<std::string> fromEnvironment,
                         KeyringOpener openKeyring, QString service,
                         std::chrono::milliseconds keyringWait)
    : fromEnvironment_(std::move(fromEnvironment)),
      openKeyring_(std::move(openKeyring)),
      service_(std::move(service)),
      keyringWait_(keyringWait) {}

Keyring* ApiKeyStore::keyring() {
  if (!keyring_ && !keyringOpenFailed_) {
    if (openKeyring_) keyring_ = openKeyring_(&keyringOpenError_);
    if (!keyring_) {
      keyringOpenFailed_ = true;
      if (keyringOpenError_.empty()) keyringOpenError_ = "there is no keyring";
    }
  }
  return keyring_.get();
}

void ApiKeyStore::NoteKeyring(bool answered, bool refused) {
  if (!answered) keyringSilent_ = true;
  keyringAvailable_ = answered && !refused;
}

ApiKeyStore::Key ApiKeyStore::Load() {
  if (fromEnvironment_ && !fromEnvironment_->empty()) {
    return {*fromEnvironment_, Where::kEnvironment};
  }
  if (!sessionKey_.empty()) return {sessionKey_, Where::kThisSession};
  if (keyringSilent_) return {};
  Keyring* ring = keyring();
  if (!ring) {
    keyringAvailable_ = false;
    return {};
  }

  Keyring::Answer answer = ring->Read(service_, kEntryName, keyringWait_);
  NoteKeyring(answer.answered, answer.refused);
  if (!answer.done || answer.value.empty()) return {};
  return {std::move(answer.value), Where::kKeyring};
}

ApiKeyStore::Where ApiKeyStore::Save(const std::string& key, std::string* err) {
  std::string reason;
  Where where = Where::kNone;
  Keyring* ring = keyringSilent_ ? nullptr : keyring();
  if (!ring && !keyringSilent_) keyringAvailable_ = false;

  if (key.empty()) {
    sessionKey_.clear();
    if (keyringSilent_) {
      reason = "the keyring did not answer before, so a key kept in it stays there";
    } else if (ring) {
      const Keyring::Answer answer = ring->Remove(service_, kEntryName, keyringWait_);
      NoteKeyring(answer.answered, answer.refused);
      // Nothing to delete is as good as deleted.
      if (answer.refused) reason = answer.reason;
    }
  } else {
    bool kept = false;
    if (keyringSilent_) {
      reason = "the keyring did not answer before";
    } else if (!ring) {
      reason = keyringOpenError_;
    } else {
      const Keyring::Answer answer = ring->Write(service_, kEntryName, key, keyringWait_);
      NoteKeyring(answer.answered, answer.refused);
      kept = answer.done;
      if (!kept) reason = answer.reason;
    }
    if (kept) {
      // The keyring holds the newest key now; an older session copy would
      // shadow it.
      sessionKey_.clear();
      where = Where::kKeyring;
    } else {
      sessionKey_ = key;
      where = Where::kThisSession;
    }
  }

  if (err) *err = std::move(reason);
  return where;
}
