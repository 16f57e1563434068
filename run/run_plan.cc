#include "run/run_plan.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "names/name_key.h"

std::string Thousands(long long number) {
  // The magnitude in unsigned arithmetic, which also holds the lowest number.
  const unsigned long long magnitude =
      number < 0 ? 0ULL - static_cast<unsigned long long>(number)
                 : static_cast<unsigned long long>(number);
  const std::string digits = std::to_string(magnitude);
  // Written forwards rather than by inserting commas, which GCC 12 misreads
  // as overlapping copies and warns about in optimised builds.
  std::string text;
  text.reserve(digits.size() + digits.size() / 3 + 1);
  if (number < 0) text += '-';
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

std::string MoneyText(double amount, const std::string& currency) {
  const long long cents = std::llround(std::fabs(amount) * 100);
  const std::string fraction = std::to_string(cents % 100);
  const std::string number =
      Thousands(cents / 100) + "." + (fraction.size() < 2 ? "0" : "") + fraction;
  const std::string sign = amount < 0 && cents != 0 ? "-" : "";
  if (currency == "USD") return sign + "$" + number;
  return sign + number + (currency.empty() ? "" : " " + currency);
}

std::string TallyText(const RunTally& tally) {
  if (tally.kept == 0) return {};
  std::string text = Thousands(tally.asked) + " asked, " + Thousands(tally.kept) + " kept";
  if (tally.fromTeam > 0) text += " (" + Thousands(tally.fromTeam) + " from the team)";
  return text;
}

namespace {

std::string NoCount(long long without) {
  return Thousands(without) +
         (without == 1 ? " name would get no count" : " names would get no count");
}

std::string SearchesLeft(const RunPlan& plan) {
  if (!plan.searchesLeft) return {};
  const long long left = *plan.searchesLeft;
  const std::string searches = Thousands(left) + (left == 1 ? " search" : " searches");
  // Fewer than the run needs: say plainly what that costs the list.
  if (left < plan.questions) {
    const long long without = plan.questions - std::max(left, 0LL);
    return "; your account has only " + searches + " left: " + NoCount(without);
  }
  return "; your account has " + searches + " left";
}

// ", about $2.40": what the run's questions cost, where the price is known.
std::string Cost(const RunPlan& plan) {
  if (!plan.price) return {};
  const double cost = CostOf(plan.questions, *plan.price);
  // A few questions at a small price cost less than a cent, not nothing.
  if (cost > 0 && std::llround(cost * 100) == 0)
    return ", under " + MoneyText(0.01, plan.price->currency);
  return ", about " + MoneyText(cost, plan.price->currency);
}

// "; your balance is $43.10, enough for about 21,550 questions", saying
// plainly what a balance too small costs the list.
std::string Balance(const RunPlan& plan) {
  if (!plan.balance) return {};
  std::string text =
      "; your balance is " + MoneyText(*plan.balance, plan.price ? plan.price->currency : "");
  const std::optional<long long> buys =
      plan.price ? QuestionsFor(*plan.balance, *plan.price) : std::nullopt;
  if (!buys) return text;
  text += ", enough for about " + Thousands(*buys) +
          (*buys == 1 ? " question" : " questions");
  if (*buys < plan.questions) text += ": " + NoCount(plan.questions - *buys);
  return text;
}

}  // namespace

std::string AskingLine(const RunPlan& plan) {
  return "asking " + Thousands(plan.questions) +
         (plan.questions == 1 ? " name (" : " names (") + Thousands(plan.kept) +
         " kept)" + Cost(plan) + SearchesLeft(plan) + Balance(plan);
}

std::string ConfirmText(const RunPlan& plan, const std::string& sourceLabel) {
  const std::string kept =
      plan.regardless ? "every line is asked again, whatever it holds"
                      : Thousands(plan.kept) +
                            (plan.kept == 1 ? " name has a kept count" : " names have kept counts");
  return "This run asks " + sourceLabel + " " + Thousands(plan.questions) +
         (plan.questions == 1 ? " question" : " questions") + Cost(plan) + " (" + kept +
         ")" + SearchesLeft(plan) + Balance(plan) + ". Go on?";
}

PlannedRun::PlannedRun(KeptCounts* kept, const NameList& names)
    : kept_(kept), names_(names) {
  Plan();
}

PlannedRun::PlannedRun(KeptCounts* kept, const std::vector<std::string>& names)
    : kept_(kept), own_(names), names_(own_) {
  Plan();
}

void PlannedRun::Plan() {
  const NameList& names = names_;
  // A name pasted twice, or a domain spelt two ways, is asked once, under
  // its first spelling, as the run asks it.
  const NameKeys keys;
  std::unordered_set<std::string> seen;
  std::vector<std::string> distinct;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string_view name = names.At(i);
    if (seen.insert(keys.KeyOf(name)).second) distinct.emplace_back(name);
  }
  if (kept_) found_ = kept_->KeptOf(distinct);
  plan_.kept = static_cast<int>(found_.size());
  plan_.questions = static_cast<int>(distinct.size()) - plan_.kept;
}

void PlannedRun::AlreadyWaiting(const std::vector<std::string>& waiting) {
  if (waiting.empty()) return;
  const NameKeys keys;
  std::unordered_set<std::string> waits;
  for (const std::string& name : waiting) waits.insert(keys.KeyOf(name));
  std::unordered_set<std::string> counted;
  for (std::size_t i = 0; i < names_.size(); ++i) {
    const std::string name(names_.At(i));
    std::string key = keys.KeyOf(name);
    if (waits.contains(key) && !found_.contains(name) && counted.insert(std::move(key)).second)
      --plan_.questions;
  }
}

std::optional<LookupResult> PlannedRun::Kept(const std::string& name) {
  const auto found = found_.find(name);
  if (found == found_.end()) return std::nullopt;
  return found->second;
}

void PlannedRun::Keep(const LookupResult& answer) {
  if (kept_) kept_->Keep(answer);
}
