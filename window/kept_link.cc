#include "window/kept_link.h"

KeptLink::KeptLink(std::string storePath, CountStore::Tell tell)
    : path_(std::move(storePath)), tell_(std::move(tell)) {}

CountStore& KeptLink::Store() {
  // One store a sitting: it says its troubles once.
  if (!store_) store_ = std::make_unique<CountStore>(path_, tell_);
  return *store_;
}

bool KeptLink::Prepare(const SourceSetup& setup, bool askAgainRegardless,
                       std::string* problem) {
  kept_.reset();
  regardless_ = askAgainRegardless;
  setup_ = ReadKeptSetup(setup, problem);
  if (!setup_) return false;
  if (!path_.empty() && setup_->store.enabled) {
    ServerStore* server =
        setup_->store.server.empty() ? nullptr : &Server(setup_->store.server, setup.keys);
    kept_.emplace(Store(), setup_->source,
                  askAgainRegardless ? 0 : setup_->store.keepDays);
    if (server)
      kept_->ShareWith(*server, setup_->store.name.empty() ? DefaultAskerLabel()
                                                           : setup_->store.name);
  }
  return true;
}

ServerStore& KeptLink::Server(const std::string& connection, ApiKeyStore* keys) {
  // A server that could not be reached is tried again by the next run, and
  // says again why if it still cannot be (a password saved since is read
  // then).
  if (!server_ || serverConnection_ != connection || !server_->problem().empty()) {
    // The kept counts of the run before share with the server replaced:
    // they end first, while it is there to hear the last of them.
    kept_.reset();
    ServerStore::PasswordFor password;
    if (keys)
      password = [keys](const std::string& host) {
        return keys->LoadServerPassword(host).value;
      };
    server_ = std::make_unique<ServerStore>(connection, tell_, std::move(password));
    serverConnection_ = connection;
  }
  return *server_;
}

ServerStore* KeptLink::ServerFor(const SourceSetup& setup) {
  std::string problem;
  const std::optional<KeptSetup> now = ReadKeptSetup(setup, &problem);
  if (path_.empty() || !now || !now->store.enabled || now->store.server.empty())
    return nullptr;
  return &Server(now->store.server, setup.keys);
}

std::optional<std::string> KeptLink::ConfirmQuestion(const RunPlan& plan) const {
  if (!setup_ || !setup_->keyed || setup_->store.confirmAbove == 0 ||
      plan.questions <= setup_->store.confirmAbove)
    return std::nullopt;
  RunPlan said = plan;
  said.regardless = regardless_;
  return ConfirmText(said, setup_->source.Label());
}

std::string KeptLink::MonthSpend(const SourceSetup& setup) {
  std::string problem;
  const std::optional<KeptSetup> now = ReadKeptSetup(setup, &problem);
  if (path_.empty() || !now || !now->store.enabled || !now->price) return {};
  return MonthSpendText(Store(), now->source, *now->price,
                        std::chrono::system_clock::now());
}

CountStore* KeptLink::StoreFor(const SourceSetup& setup) {
  std::string problem;
  const std::optional<KeptSetup> now = ReadKeptSetup(setup, &problem);
  if (path_.empty() || (now && !now->store.enabled)) return nullptr;
  return &Store();
}
