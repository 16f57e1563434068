#include "app/api_key_store.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <memory>
#include <utility>

namespace {

// The keyring entry's name within the service.
constexpr char kEntryName[] = "api-key";

// How a keyring job ended.
struct JobEnd {
  // False when the keyring gave no answer within the bound.
  bool answered = false;
  QKeychain::Error error = QKeychain::NoError;
  // Why the keyring did not do what was asked, for the user; empty when it did.
  std::string reason;

  bool done() const { return answered && error == QKeychain::NoError; }
  // A keyring that looked and found nothing did answer.
  bool refused() const {
    return error != QKeychain::NoError && error != QKeychain::EntryNotFound;
  }
};

// Runs `job` to its end, or until `wait` has passed. A job still under way
// then cannot be deleted: the keyring's late answer would reach freed
// memory. It is let go to delete itself whenever it ends, and `job` is left
// empty.
template <typename Job>
JobEnd RunToEnd(std::unique_ptr<Job>& job, std::chrono::milliseconds wait) {
  job->setAutoDelete(false);
  // Some builds keep the secret in a plain settings file when no keyring
  // answers; a key must never land in a file.
  job->setInsecureFallback(false);
  job->setKey(QString::fromLatin1(kEntryName));

  bool ended = false;
  {
    QEventLoop loop;
    QObject::connect(job.get(), &QKeychain::Job::finished, &loop, [&] {
      ended = true;
      loop.quit();
    });
    QTimer::singleShot(wait, &loop, &QEventLoop::quit);
    job->start();
    // The window's own input waits meanwhile: it must not start anything
    // from inside this wait.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  }

  JobEnd end;
  if (!ended) {
    job->setAutoDelete(true);
    (void)job.release();
    end.error = QKeychain::OtherError;
    end.reason = "the keyring did not answer within " +
                 QString::number(wait.count() / 1000.0).toStdString() + " s";
    return end;
  }
  end.answered = true;
  end.error = job->error();
  if (end.error != QKeychain::NoError) end.reason = job->errorString().toStdString();
  return end;
}

}  // namespace

ApiKeyStore::ApiKeyStore(std::optional<std::string> fromEnvironment, QString service,
                         std::chrono::milliseconds keyringWait)
    : fromEnvironment_(std::move(fromEnvironment)),
      service_(std::move(service)),
      keyringWait_(keyringWait) {}

void ApiKeyStore::NoteKeyring(bool answered, bool refused) {
  if (!answered) keyringSilent_ = true;
  keyringAvailable_ = answered && !refused;
}

ApiKeyStore::Key ApiKeyStore::Load() {
  if (fromEnvironment_ && !fromEnvironment_->empty()) {
    return {*fromEnvironment_, Where::kEnvironment};
  }
  if (!sessionKey_.empty()) return {sessionKey_, Where::kThisSession};
  if (keyringSilent_) return {};

  auto job = std::make_unique<QKeychain::ReadPasswordJob>(service_);
  const JobEnd end = RunToEnd(job, keyringWait_);
  NoteKeyring(end.answered, end.refused());
  if (!end.done()) return {};
  std::string value = job->textData().toStdString();
  if (value.empty()) return {};
  return {std::move(value), Where::kKeyring};
}

ApiKeyStore::Where ApiKeyStore::Save(const std::string& key, std::string* err) {
  std::string reason;
  Where where = Where::kNone;

  if (key.empty()) {
    sessionKey_.clear();
    if (keyringSilent_) {
      reason = "the keyring did not answer before, so a key kept in it stays there";
    } else {
      auto job = std::make_unique<QKeychain::DeletePasswordJob>(service_);
      const JobEnd end = RunToEnd(job, keyringWait_);
      NoteKeyring(end.answered, end.refused());
      // Nothing to delete is as good as deleted.
      if (end.refused()) reason = end.reason;
    }
  } else {
    bool kept = false;
    if (keyringSilent_) {
      reason = "the keyring did not answer before";
    } else {
      auto job = std::make_unique<QKeychain::WritePasswordJob>(service_);
      job->setTextData(QString::fromStdString(key));
      const JobEnd end = RunToEnd(job, keyringWait_);
      NoteKeyring(end.answered, end.refused());
      kept = end.done();
      if (!kept) reason = end.reason;
    }
    if (kept) {
      // The keyring holds the newest key now; an older session copy would
      // shadow it.
      sessionKey_.clear();
      where = Where::kKeyring;
    } else {
      sessionKey_ = key;
      where = Where::kThisSession;
    }
  }

  if (err) *err = std::move(reason);
  return where;
}
