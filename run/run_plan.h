#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "lookup/price.h"
#include "run/kept_counts.h"
#include "run/name_list.h"

// What a run is about to cost, known before its first question: the user
// may be asked whether to go on, or told on a terminal.
struct RunPlan {
  int questions = 0;  // names the source will be asked about, each once
  int kept = 0;       // names whose kept count stands in for a question
  // How many searches the source's account has left, where the source can
  // tell; none when it cannot.
  std::optional<long long> searchesLeft;
  // Every line is asked again whatever it holds: no kept count stands in,
  // so there is none to count.
  bool regardless = false;
  // What a question costs, where the source's settings say; none: nothing
  // is said of money.
  std::optional<Price> price;
  // The money left on the source's account, in the price's currency, where
  // the account tells.
  std::optional<double> balance;
};

// What a run did: the questions answered, the names whose kept count stood
// in, and the lines that got no count.
struct RunTally {
  int asked = 0;
  int kept = 0;
  int failed = 0;
  int fromTeam = 0;  // of the kept: those the team's server had, and this computer not
};

// 1234567 as "1,234,567".
std::string Thousands(long long number);

// 1234.5 "USD" as "$1,234.50", and in any other currency with its code
// after the amount: "1,234.50 EUR"; always two decimals.
std::string MoneyText(double amount, const std::string& currency);

// "18 asked, 12 kept", with "(5 from the team)" when some came from the
// team's server; empty when nothing was kept, as there is then nothing to
// say beyond what the list shows.
std::string TallyText(const RunTally& tally);

// "asking 1,234 names (66 kept)", with ", about $2.47" where the plan knows
// the price, and "; your account has 958 searches left" or "; your balance
// is $43.10, enough for about 21,550 questions" where it knows them: the
// line a terminal shows before a run.
std::string AskingLine(const RunPlan& plan);

// "This run asks serpapi.com 1,234 questions (66 names have kept counts).
// Go on?", saying the cost, the searches left and the balance where the
// plan knows them, as AskingLine does: the question before a costly run.
std::string ConfirmText(const RunPlan& plan, const std::string& sourceLabel);

// The kept counts of a run's names, looked up once before the run so that
// its plan is known, and handed to the run from memory. Answers are passed
// on to `kept`. With no `kept` every name is a question.
class PlannedRun : public KeptCounts {
 public:
  PlannedRun(KeptCounts* kept, const NameList& names);
  PlannedRun(KeptCounts* kept, const std::vector<std::string>& names);
  const RunPlan& plan() const { return plan_; }
  RunPlan& plan() { return plan_; }

  // Names whose task waits at a queued service already: they are no
  // question of this run, which collects their answers instead.
  void AlreadyWaiting(const std::vector<std::string>& waiting);

  std::optional<LookupResult> Kept(const std::string& name) override;
  void Keep(const LookupResult& answer) override;
  void Flush() override {
    if (kept_) kept_->Flush();
  }
  PendingTasks* Pending() override { return kept_ ? kept_->Pending() : nullptr; }

 private:
  // Finds the kept counts of the names, and how many questions are left.
  void Plan();

  KeptCounts* kept_;
  NameList own_;  // the names, when they came as strings of their own
  const NameList& names_;
  RunPlan plan_;
  std::unordered_map<std::string, LookupResult> found_;
};
