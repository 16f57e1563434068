#include "run/run_plan.h"

#include <algorithm>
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

std::string TallyText(const RunTally& tally) {
  if (tally.kept == 0) return {};
  std::string text = Thousands(tally.asked) + " asked, " + Thousands(tally.kept) + " kept";
  if (tally.fromTeam > 0) text += " (" + Thousands(tally.fromTeam) + " from the team)";
  return text;
}

namespace {

std::string SearchesLeft(const RunPlan& plan) {
  if (!plan.searchesLeft) return {};
  const long long left = *plan.searchesLeft;
  const std::string searches = Thousands(left) + (left == 1 ? " search" : " searches");
  // Fewer than the run needs: say plainly what that costs the list.
  if (left < plan.questions) {
    const long long without = plan.questions - std::max(left, 0LL);
    return "; your account has only " + searches + " left: " + Thousands(without) +
           (without == 1 ? " name would get no count" : " names would get no count");
  }
  return "; your account has " + searches + " left";
}

}  // namespace

std::string AskingLine(const RunPlan& plan) {
  return "asking " + Thousands(plan.questions) +
         (plan.questions == 1 ? " name (" : " names (") + Thousands(plan.kept) +
         " kept)" + SearchesLeft(plan);
}

std::string ConfirmText(const RunPlan& plan, const std::string& sourceLabel) {
  const std::string kept =
      plan.regardless ? "every line is asked again, whatever it holds"
                      : Thousands(plan.kept) +
                            (plan.kept == 1 ? " name has a kept count" : " names have kept counts");
  return "This run asks " + sourceLabel + " " + Thousands(plan.questions) +
         (plan.questions == 1 ? " question (" : " questions (") + kept + ")" +
         SearchesLeft(plan) + ". Go on?";
}

PlannedRun::PlannedRun(KeptCounts* kept, const NameList& names) : kept_(kept) {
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

std::optional<LookupResult> PlannedRun::Kept(const std::string& name) {
  const auto found = found_.find(name);
  if (found == found_.end()) return std::nullopt;
  return found->second;
}

void PlannedRun::Keep(const LookupResult& answer) {
  if (kept_) kept_->Keep(answer);
}
