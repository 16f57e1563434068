#pragma once

#include <QCoreApplication>
#include <memory>
#include <string>

#include "setup/api_key_store.h"

// The passwords the desktop's keyring keeps for a team's server, as the
// window's Count source… saved them, for a command that runs without a
// window. The keyring answers through a core application's event loop: one
// is made (no display needed) when the first password is asked for, so a
// command that needs none never touches the keyring.
class KeyringPasswords {
 public:
  // `argc` and `argv` are the program's, for the application; they must
  // outlive this.
  KeyringPasswords(int& argc, char** argv) : argc_(argc), argv_(argv) {}
  KeyringPasswords(const KeyringPasswords&) = delete;
  KeyringPasswords& operator=(const KeyringPasswords&) = delete;

  // The password kept for `host`; empty: none (~/.pgpass and PGPASSWORD
  // are libpq's to read then).
  std::string For(const std::string& host);

 private:
  int& argc_;
  char** argv_;
  std::unique_ptr<QCoreApplication> app_;  // before keys_, which needs it
  std::unique_ptr<ApiKeyStore> keys_;
};
