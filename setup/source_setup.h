#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "lookup/count_source.h"
#include "lookup/search_address.h"
#include "setup/api_key_store.h"
#include "setup/source_settings.h"

// What the window and the command line need to know to make the count
// source of a run.
struct SourceSetup {
  // The engine of the described result page, and of the page a person sees
  // on a double-click whatever the source.
  std::string pageEngine = kGoogleEngine;
  // The settings file that chooses the source; empty: none is read, and the
  // described page is the source.
  QString settingsFile;
  // Where the key for a keyed source is kept; none: no key is known.
  ApiKeyStore* keys = nullptr;
};

// The maker of the source `choice` names.
SourceMaker MakerFor(const SourceChoice& choice, const std::string& key,
                     const std::string& pageEngine);

// Why the settings give no source to ask.
struct SourceProblem {
  enum class Kind {
    kSetting,  // a setting is unusable: `what` names it in one sentence
    kNoKey,    // the source needs a key and none is known; the window and
               // the command line each say where one is set
  };
  Kind kind = Kind::kSetting;
  std::string what;
  // With kNoKey: the host the key is for, and whether the keyring was
  // still waiting (for the user to unlock it, say) when it was asked.
  std::string host;
  bool keyringWaiting = false;
};

// The source the settings choose now, read afresh so that a change in the
// dialog counts at the next run. Nothing, with what is missing or wrong in
// *problem, before anything is asked of anyone.
std::optional<SourceMaker> ChosenSource(const SourceSetup& setup, SourceProblem* problem);
