#pragma once

#include <QString>
#include <optional>
#include <string>

#include "setup/source_setup.h"
#include "store/count_store.h"

class QSettings;

// The settings group "store": whether answers are kept between sittings,
// how young a kept count must be to stand in for a question, and above how
// many questions a window run to a keyed source asks first.
struct StoreSettings {
  bool enabled = true;     // false: nothing is read, written or created
  int keepDays = 7;        // 0: every name is asked
  int confirmAbove = 100;  // 0: never asks
  // The team's server, as a libpq connection string written by hand
  // ("postgresql://ana@db.example/counts?sslmode=verify-full", or
  // "service=team"); empty: counts are kept on this computer only. Its
  // password comes from where libpq finds one (~/.pgpass, PGPASSWORD), never
  // from here.
  std::string server;
  // Who asks, as the team sees it; empty: "user@host".
  std::string name;
};

// Reads the group "store" of `settings`: `enabled` (true or false),
// `keep-days`, `confirm-above` (whole numbers from 0), `server` and `name`
// (texts, as written by hand); a missing setting
// keeps its default. Nothing, with one sentence naming the setting in
// *problem, when one is there but unusable.
std::optional<StoreSettings> ReadStoreSettings(QSettings& settings, std::string* problem);

// What a run needs to use the store: its settings and which source its
// answers come from, as the settings file says now.
struct KeptSetup {
  StoreSettings store;
  SourceIdentity source;
  bool keyed = false;  // the source is a keyed service that charges per question
  std::optional<Price> price;  // what a question costs, where the settings say
};

// Reads the settings file of `setup` afresh (defaults without one). Nothing,
// with one sentence in *problem, when the store's or the source's settings
// cannot be used.
std::optional<KeptSetup> ReadKeptSetup(const SourceSetup& setup, std::string* problem);

// The source as the store tells it apart: never its key.
SourceIdentity IdentityOf(const SourceChoice& choice, const std::string& pageEngine);
