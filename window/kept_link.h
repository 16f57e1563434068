#pragma once

#include <memory>
#include <optional>
#include <string>

#include "run/run_plan.h"
#include "setup/source_setup.h"
#include "setup/store_settings.h"
#include "store/count_store.h"
#include "store/month_spend.h"
#include "store/store_kept_counts.h"

// The window's side of the counts kept between sittings: what each run
// uses of the store, as the settings say when the run starts, and whether a
// run must be confirmed before it spends.
class KeptLink {
 public:
  // `storePath` empty: no store is ever read, written or made. Nothing is
  // opened before a run needs it; the store's troubles go to `tell`.
  KeptLink(std::string storePath, CountStore::Tell tell);

  // Reads the settings for a run about to start. With
  // `askAgainRegardless` no kept count stands in, but every answer is kept.
  // False, with one sentence in *problem, when the settings are unusable.
  bool Prepare(const SourceSetup& setup, bool askAgainRegardless, std::string* problem);
  // The kept counts the prepared run uses; none when counts are not kept.
  KeptCounts* kept() { return kept_ ? &*kept_ : nullptr; }
  // The question to ask before the prepared run goes on with `plan`: only
  // for a keyed source, and only above the settings' confirm-above.
  std::optional<std::string> ConfirmQuestion(const RunPlan& plan) const;
  // The store for a name's history, as the settings say now; none when
  // counts are not kept.
  CountStore* StoreFor(const SourceSetup& setup);
  // "this month: 7,000 questions, about $4.20" for the source the settings
  // choose now; empty when it has no price, or counts are not kept.
  std::string MonthSpend(const SourceSetup& setup);
  // The team's server for a name's history, as the settings say now; none
  // when counts are not shared.
  ServerStore* ServerFor(const SourceSetup& setup);

 private:
  CountStore& Store();
  // The server `connection` names: the one a run before used, unless it
  // could not be reached then, when it is tried afresh. Its password, when
  // the string holds none, comes from `keys` first (none: from where libpq
  // finds one).
  ServerStore& Server(const std::string& connection, ApiKeyStore* keys);

  const std::string path_;
  const CountStore::Tell tell_;
  std::unique_ptr<CountStore> store_;
  std::unique_ptr<ServerStore> server_;
  std::string serverConnection_;  // what server_ was made with
  std::optional<KeptSetup> setup_;
  std::optional<StoreKeptCounts> kept_;
  bool regardless_ = false;  // the prepared run asks again regardless
};
