/*
 * Makes the key store at the first call and keeps it, so later hosts are asked for through the
 * same one.
 */
#include "terminal/keyring_passwords.h"

#include "setup/keyring.h"

std::string KeyringPasswords::For(const std::string& host) {
  if (!keys_) {
    // An application the program already has is used, under its own names.
    if (!QCoreApplication::instance()) {
      app_ = std::make_unique<QCoreApplication>(argc_, argv_);
      QCoreApplication::setApplicationName("brevantor");
      QCoreApplication::setOrganizationName("brevantor");
    }
    // The environment's key is a service's, never a server's password.
    keys_ = std::make_unique<ApiKeyStore>(std::nullopt, KeyringPluginAt(DefaultKeyringPlugin()));
  }
  return keys_->LoadServerPassword(host).value;
}
