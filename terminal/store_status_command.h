#pragma once

#include <cstdio>

#include "store/server_store.h"

// `brevantor --store-status`: where counts are kept, on standard output:
//   Counts are kept in /home/ana/.local/share/brevantor/counts.sqlite.
//   They are shared with the team on db.example:5432/counts (its schema 1), as ana@laptop.
//   3 answers wait to be shared.
// Nothing is sent, and no file is made. Returns 0, or 2 when the settings
// cannot be read or the team's server cannot be reached (why, on standard
// error). The server's password, when its string holds none, comes from
// `password` first (as the window keeps it in the keyring), else from where
// libpq looks.
int RunStoreStatusCommand(std::FILE* out, std::FILE* err,
                          ServerStore::PasswordFor password = {});
