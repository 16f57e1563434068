#include "window/result_record.h"

#include <QDateTime>

namespace {

// A failure that says nothing but how often the source was asked, which a
// counted lookup carries.
bool SaysOnlyTries(const LookupFailure& failure) {
  return failure.kind == LookupFailure::Kind::kNone && !failure.answerBlocks &&
         failure.download == DownloadOutcome::Kind::kOk && failure.status == 0 &&
         failure.limitMs == 0 && failure.maxBytes == 0 && failure.detail.empty() &&
         !failure.waitAskedSeconds && failure.problem == 0 && failure.words.empty() &&
         !failure.wall;
}

// The count text a line needs not keep: the count's own digits, or
// kFailedCount for a line without one.
std::string UsualCountText(const std::optional<std::uint64_t>& count) {
  return count ? std::to_string(*count) : std::string(kFailedCount);
}

}  // namespace

struct ResultRecord::Rare {
  std::optional<std::string> countText;
  std::optional<LookupFailure> failure;
  std::string keptBy;  // who asked for a kept count, where known
};

ResultRecord::ResultRecord(const LookupResult& result)
    : name_(result.name),
      count_(result.count.value_or(0)),
      askedAt_(result.askedAt ? result.askedAt->time_since_epoch().count() : 0),
      order_(result.countText, result.name),
      tries_(result.failure.tries),
      hasCount_(result.count.has_value()),
      hasAskedAt_(result.askedAt.has_value()),
      kept_(result.kept) {
  Rare rare;
  if (result.countText != UsualCountText(result.count)) rare.countText = result.countText;
  if (!SaysOnlyTries(result.failure)) rare.failure = result.failure;
  if (result.kept) rare.keptBy = result.keptBy;
  if (rare.countText || rare.failure || !rare.keptBy.empty())
    rare_ = std::make_unique<const Rare>(std::move(rare));
}

ResultRecord::ResultRecord(ResultRecord&&) noexcept = default;
ResultRecord& ResultRecord::operator=(ResultRecord&&) noexcept = default;
ResultRecord::~ResultRecord() = default;

std::string ResultRecord::countText() const {
  if (rare_ && rare_->countText) return *rare_->countText;
  return UsualCountText(hasCount_ ? std::optional<std::uint64_t>(count_) : std::nullopt);
}

LookupResult ResultRecord::result() const {
  LookupResult result;
  result.name = name_;
  result.countText = countText();
  if (hasCount_) result.count = count_;
  if (rare_ && rare_->failure) result.failure = *rare_->failure;
  result.failure.tries = tries_;
  if (hasAskedAt_) result.askedAt = std::chrono::sys_seconds(std::chrono::seconds(askedAt_));
  result.kept = kept_;
  if (rare_) result.keptBy = rare_->keptBy;
  return result;
}

QString ResultRecord::Note() const {
  // A kept count looks like any other; only its note says it was not asked
  // for now, and how to ask again.
  // Who asked for it, where known: on a team, the one who bought it.
  if (kept_ && hasAskedAt_)
    return "counted " +
           QDateTime::fromSecsSinceEpoch(askedAt_).toString("yyyy-MM-dd HH:mm") +
           (rare_ && !rare_->keptBy.empty()
                ? " by " + QString::fromStdString(rare_->keptBy)
                : QString()) +
           ", kept (Ctrl+F5 asks again)";
  if (!rare_ || !rare_->failure) return QString();
  return QString::fromStdString(Describe(*rare_->failure));
}

bool ResultRecord::Before(const ResultRecord& a, const ResultRecord& b) {
  return ResultLineOrder::Before(a.order_, a.countText(), a.name_, b.order_,
                                 b.countText(), b.name_);
}
