#pragma once

#include <cstdio>

#include "store/server_store.h"
#include "terminal/command_line.h"

// `brevantor --history NAME...`: for each NAME, one line per kept answer,
// newest first, on `output`:
//   2026-12-10T14:03:00Z  2340000  serpapi.com  by ana@laptop
// with "????" for an answer without a count and its reason after the
// source, and who asked where the team's store labelled it. With more than
// one NAME each one's lines follow a line "NAME:". A store that does not
// exist is not made. Returns 0 when every NAME has a
// kept answer, 1 when one has none (said on `errors`), 2 when the
// settings cannot be read or the output cannot be written. The team's
// server's password, when its string holds none, comes from `password`
// first, as for --store-status.
int RunHistoryCommand(const CommandLine& line, std::FILE* output, std::FILE* errors,
                      ServerStore::PasswordFor password = {});
