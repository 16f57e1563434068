// The keyring half of the key store, built as a plugin of its own so that
// QtKeychain and what it pulls in (QtDBus, libsecret) are loaded only when a
// key is first needed. It answers through QtKeychain's asynchronous jobs,
// each run to its end in a local event loop.
#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <memory>
#include <utility>

#include "setup/keyring.h"

namespace {

// How often a wait that may be stopped looks whether it is.
constexpr std::chrono::milliseconds kStopPoll{50};

// Runs `job` to its end, or until `wait` has passed or `stopped` says so. A
// job still under way then cannot be deleted: the keyring's late answer
// would reach freed memory. It is let go to delete itself whenever it ends,
// counted in `late` until then, and `job` is left empty.
template <typename Job>
Keyring::Answer RunToEnd(std::unique_ptr<Job>& job, const QString& entry,
                         std::chrono::milliseconds wait,
                         const Keyring::StopCheck& stopped,
                         const std::shared_ptr<int>& late) {
  job->setAutoDelete(false);
  // Some builds keep the secret in a plain settings file when no keyring
  // answers; a key must never land in a file.
  job->setInsecureFallback(false);
  job->setKey(entry);

  bool ended = false;
  bool wasStopped = false;
  {
    QEventLoop loop;
    QObject::connect(job.get(), &QKeychain::Job::finished, &loop, [&] {
      ended = true;
      loop.quit();
    });
    QTimer::singleShot(wait, &loop, &QEventLoop::quit);
    QTimer poll;
    if (stopped) {
      QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!stopped()) return;
        wasStopped = true;
        loop.quit();
      });
      poll.start(kStopPoll);
    }
    job->start();
    // Without a stop check nobody guards the window's input: it waits
    // meanwhile, so that nothing starts from inside this wait.
    loop.exec(stopped ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
  }

  Keyring::Answer answer;
  if (!ended) {
    ++*late;
    QObject::connect(job.get(), &QKeychain::Job::finished, [late] { --*late; });
    job->setAutoDelete(true);
    (void)job.release();
    answer.refused = true;
    answer.reason = wasStopped
                        ? "the wait for the keyring was stopped"
                        : "the keyring did not answer within " +
                              QString::number(wait.count() / 1000.0).toStdString() + " s";
    return answer;
  }
  answer.answered = true;
  const QKeychain::Error error = job->error();
  answer.done = error == QKeychain::NoError;
  answer.refused = error != QKeychain::NoError && error != QKeychain::EntryNotFound;
  if (!answer.done) answer.reason = job->errorString().toStdString();
  return answer;
}

class QtKeychainKeyring : public Keyring {
 public:
  Answer Read(const QString& service, const QString& entry,
              std::chrono::milliseconds wait, const StopCheck& stopped) override {
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(service);
    Answer answer = RunToEnd(job, entry, wait, stopped, late_);
    if (answer.done) answer.value = job->textData().toStdString();
    return answer;
  }
  Answer Write(const QString& service, const QString& entry, const std::string& value,
               std::chrono::milliseconds wait, const StopCheck& stopped) override {
    auto job = std::make_unique<QKeychain::WritePasswordJob>(service);
    job->setTextData(QString::fromStdString(value));
    return RunToEnd(job, entry, wait, stopped, late_);
  }
  Answer Remove(const QString& service, const QString& entry,
                std::chrono::milliseconds wait, const StopCheck& stopped) override {
    auto job = std::make_unique<QKeychain::DeletePasswordJob>(service);
    return RunToEnd(job, entry, wait, stopped, late_);
  }
  bool StillAnswering() const override { return *late_ > 0; }

 private:
  // The questions given up on and not ended yet; shared with their jobs,
  // which may end after this keyring is gone.
  std::shared_ptr<int> late_ = std::make_shared<int>(0);
};

}  // namespace

extern "C" __attribute__((visibility("default"))) Keyring* brevantor_make_keyring() {
  return new QtKeychainKeyring;
}
